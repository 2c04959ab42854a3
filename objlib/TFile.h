// A text file read line by line. A CR LF line end reads as LF; a line of up
// to 1000 characters comes back whole, a longer one in pieces of 1001.
#pragma once

#include <cstdio>

#include "objlib/OpenRegularFile.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

class TFile : public TObj {
public:
    std::FILE* file = nullptr;
    TString path;
    std::int32_t lineNo = 0;
    bool eof = false;

    explicit TFile(TString filePath);
    // A copy gets its own path and counters but never shares an open handle.
    TFile(const TFile& other);
    TFile& operator=(const TFile&) = delete;
    ~TFile();

    void OpenRead();
    TString ReadLine();
    static bool Exists(TString filePath);

private:
    void Close();
};
