// A text file read line by line. A CR LF line end reads as LF; a line of up
// to 1000 characters comes back whole, a longer one in pieces of 1001. A
// UTF-8 byte order mark at the start of the file is skipped.
#pragma once

#include <cstdio>

#include "objlib/OpenRegularFile.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

class TFile : public TObj {
public:
    static constexpr int kPieceLength = 1001;
    // The UTF-8 byte order mark, as some editors write it in front of a text.
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
    static constexpr int kByteOrderMarkLength = 3;

    std::FILE* file = nullptr;
    TString path;
    std::int32_t lineNo = 0;
    bool eof = false;
    bool cut = false;            // the last ReadLine stopped after kPieceLength characters, inside a line
    std::int64_t bytesRead = 0;  // bytes taken from the file, line ends and a byte order mark included

    explicit TFile(TString filePath);
    // A copy gets its own path and counters but never shares an open handle.
    TFile(const TFile& other);
    TFile& operator=(const TFile&) = delete;
    ~TFile();

    // A file that cannot be opened because the process or the system has no
    // file handle left gives "unable to open file '%s': too many open files".
    void OpenRead();
    // The same, but false when the file cannot be opened.
    bool TryOpenRead();
    TString ReadLine();
    // Whether filePath can be opened for reading; running out of file handles
    // is an error, not an answer.
    static bool Exists(TString filePath);

private:
    void Close();
};
