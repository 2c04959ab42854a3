// Binary file stream: a header word 0xAFFE and a version word (0x0300 or
// 0x0400), then the owner's items. Every byte that passes through it is fed
// to a running MD5 digest, in file order.
#pragma once

#include <cstdio>

#include "objlib/Md5.h"
#include "objlib/TObj.h"
#include "objlib/TString.h"

class TBinFile : public TObj {
public:
    TString path;
    std::int32_t readVersion = 0;
    std::int32_t writeVersion = 0;
    MD5Context md5{};
    std::FILE* file = nullptr;

    // Opens the file and checks its header; throws the text errors.
    explicit TBinFile(TString filePath);
    ~TBinFile();
    TBinFile(const TBinFile&) = delete;
    TBinFile& operator=(const TBinFile&) = delete;

    void Open();
    std::uint16_t ReadWord();
    std::int32_t ReadInt();

    // One item of a streamed type: read exactly count bytes in one read and
    // feed them to the digest, or throw "read error in file '%s'".
    void ReadItem(void* buffer, unsigned count);
    // Write count bytes and feed them to the digest, or throw "write error in file '%s'".
    void WriteItem(const void* buffer, unsigned count);

private:
    void Close();
};
