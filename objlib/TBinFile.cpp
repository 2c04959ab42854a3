/*
 * Reads and writes a binary file through one FILE handle, feeding every byte moved into an MD5
 * context that Open restarts. The constructor opens the file and checks a two-byte signature and a
 * 16-bit version before any other read. Multi-byte integers are little-endian.
 */
#include "objlib/TBinFile.h"

#include "objlib/Errors.h"
#include "objlib/OpenRegularFile.h"

TBinFile::TBinFile(TString filePath) : TObj("TBinFile"), path(std::move(filePath)) {
    Open();
    try {
        unsigned char header[2];
        ReadItem(header, 2);
        // These header bytes are hashed too, since ReadItem hashes everything it reads.
        if (header[0] != 0xFE || header[1] != 0xAF) ThrowText("invalid file");
        readVersion = ReadWord();
        if (readVersion != 0x0300 && readVersion != 0x0400) ThrowText("file version is not valid or not supported");
    } catch (...) {
        Close();  // the destructor does not run for a constructor that throws
        throw;
    }
}

TBinFile::~TBinFile() { Close(); }

void TBinFile::Close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void TBinFile::Open() {
    Close();
    if (path.length == 0) ThrowText("no file name given");
    file = OpenRegularFile(path.c_str(), "rb");
    if (!file) ThrowText("unable to open file '%s'", path.c_str());
    MD5Init(md5);
}

void TBinFile::ReadItem(void* buffer, unsigned count) {
    if (count == 0) return;
    // A short read throws before anything is hashed, and a zero count neither reads nor hashes.
    if (!file || std::fread(buffer, 1, count, file) != count) ThrowText("read error in file '%s'", path.c_str());
    MD5Update(md5, buffer, count);
}

void TBinFile::WriteItem(const void* buffer, unsigned count) {
    if (count == 0) return;
    if (!file || std::fwrite(buffer, 1, count, file) != count) ThrowText("write error in file '%s'", path.c_str());
    MD5Update(md5, buffer, count);
}

std::uint16_t TBinFile::ReadWord() {
    unsigned char b[2];
    ReadItem(b, 2);
    // Example: bytes 00 03 give 0x0300.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::int32_t TBinFile::ReadInt() {
    unsigned char b[4];
    ReadItem(b, 4);
    // The bytes are assembled as uint32_t so the shift into the top byte cannot overflow a signed
    // int before the final cast.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                     static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}
