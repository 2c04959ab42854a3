/*
 * Reads and writes segment files: a count, then segments, each with a name, an address range, a
 * word size and blocks of consecutive values. TSegmentFile::Load reads every segment. With verify,
 * it checks the last segment's 16 values against the file's MD5 digest. Load then removes every
 * "fileinfo" segment. GetValue and ReadText look up values by address through the blocks. Find,
 * SetFindName and FindNext share one name and one cursor across calls.
 */
#include "reader/TSegmentFile.h"

#include <memory>
#include <string>

#include "objlib/Errors.h"

namespace {

// Least significant byte first: 0x12345678 is written as 78 56 34 12.
void WriteInt(TBinFile& file, std::uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    file.WriteItem(b, 4);
}

// The block holding address in the look-up order of a segment, or null.
const TBlock* FindBlock(const TList<TBlock>& blocks, std::uint32_t address) {
    // The blocks must be in ascending start order, because the scan gives up at the first block
    // that starts after address.
    for (const TBlock* block : blocks) {
        if (block->start > address) return nullptr;
        if (block->Holds(address)) return block;
    }
    return nullptr;
}

}  // namespace

// Only start and values are taken from other; the base parts are built afresh.
TBlock::TBlock(const TBlock& other) : TObj("Block"), TStreamable(), start(other.start), values(other.values) {}

TBlock& TBlock::operator=(const TBlock& other) {
    start = other.start;
    values.Assign(other.values);
    return *this;
}

// The start is a 4-byte integer, and each value then takes width bytes.
void TBlock::Load(TBinFile& file, int width) {
    start = static_cast<std::uint32_t>(file.ReadInt());
    values.Load(file, width);
}

void TBlock::Save(TBinFile& file, int width) {
    WriteInt(file, start);
    values.Save(file, width);
}

void LoadBlocks(TList<TBlock>& blocks, TBinFile& file, int width) {
    const std::int32_t count = file.ReadInt();
    // One block is reused as the read buffer, and a copy of it goes into the list for each block
    // read.
    TBlock block;
    for (std::int32_t i = 0; i < count; ++i) {
        block.Load(file, width);
        // The copy holds exactly the values read, not the load's spare room.
        blocks.InsertAt(blocks.Count(), std::make_unique<TBlock>(block));
    }
}

void SaveBlocks(const TList<TBlock>& blocks, TBinFile& file, int width) {
    WriteInt(file, static_cast<std::uint32_t>(blocks.Count()));
    for (TBlock* block : blocks) block->Save(file, width);
}

TSegment::TSegment(const TSegment& other) : TObj("Segment"), TStreamable() { Assign(other); }

TSegment& TSegment::Assign(const TSegment& other) {
    // Self-assignment keeps the name; everything else is written again, and UpdateFormat validates
    // the word size before any blocks are copied.
    if (&other != this) name = other.name;
    firstAddress = other.firstAddress;
    lastAddress = other.lastAddress;
    wordSize = other.wordSize;
    UpdateFormat();
    blocks.Assign(other.blocks);
    return *this;
}

void TSegment::UpdateFormat() {
    if (wordSize < 1 || wordSize > 32) ThrowText("word size must be between 1 and 32 bits");
    // Rounds up to whole bytes: 8 bits give 1, 12 give 2, 32 give 4.
    bytesPerWord = (wordSize + 7) / 8;
}

bool TSegment::GetValue(std::uint32_t address, unsigned int& value) const {
    const TBlock* block = FindBlock(blocks, address);
    if (!block) return false;
    // The index is counted from the block's start: a block starting at 256 answers address 260
    // with values[4].
    value = block->values[static_cast<int>(address - block->start)];
    return true;
}

TString TSegment::ReadText() const {
    std::string text;
    // Text starts at address 256 and takes one character per value, the low 8 bits, until a value
    // of 0. A gap before that 0 throws.
    for (std::uint32_t address = 256;; ++address) {
        unsigned int value = 0;
        if (!GetValue(address, value)) ThrowText("invalid segment");
        if (value == 0) break;
        text += static_cast<char>(value & 0xFF);
    }
    return TString(text.c_str());
}

void TSegment::Load(TBinFile& file) {
    name.Load(file);
    firstAddress = static_cast<std::uint32_t>(file.ReadInt());
    lastAddress = static_cast<std::uint32_t>(file.ReadInt());
    wordSize = file.ReadInt();
    UpdateFormat();
    // Block values are read with bytesPerWord bytes each, so UpdateFormat must come first.
    LoadBlocks(blocks, file, bytesPerWord);
}

void TSegment::Save(TBinFile& file) {
    name.Save(file);
    WriteInt(file, firstAddress);
    WriteInt(file, lastAddress);
    WriteInt(file, static_cast<std::uint32_t>(wordSize));
    SaveBlocks(blocks, file, bytesPerWord);
}

void TSegmentFile::Load(const TString& fileName, bool verify) {
    TBinFile file(fileName);  // closes the file on every way out
    const std::int32_t count = file.ReadInt();

    auto readSegment = [&] {
        auto segment = std::make_unique<TSegment>();
        segment->Load(file);
        segments.InsertAt(segments.Count(), std::move(segment));
    };

    if (!verify) {
        for (std::int32_t i = 0; i < count; ++i) readSegment();
    } else {
        // verify needs at least one segment, because the last one is the MD5 trailer.
        if (count <= 0) ThrowText("file contains no segments");
        for (std::int32_t i = 0; i < count - 1; ++i) readSegment();
        unsigned char digest[16];
        // The digest is finalized before the last segment is read, which keeps the trailer's own
        // bytes out of whatever file.md5 has gathered.
        MD5Final(digest, file.md5);
        readSegment();
        const TSegment& trailer = *segments.At(segments.Count() - 1);
        if (trailer.name != "fileinfo") ThrowText("no file info found");
        // The trailer must hold exactly 16 eight-bit values at addresses 0 to 15.
        if (trailer.firstAddress != 0 || trailer.lastAddress != 15 || trailer.wordSize != 8)
            ThrowText("file info has unexpected format");
        unsigned char stored[16];
        for (std::uint32_t i = 0; i < 16; ++i) {
            unsigned int value = 0;
            if (!trailer.GetValue(i, value)) ThrowText("MD5 missing value");
            stored[i] = static_cast<unsigned char>(value & 0xFF);
        }
        for (int i = 0; i < 16; ++i) {
            if (stored[i] != digest[i]) ThrowText("MD5 value is not valid");
        }
    }

    // Find restarts at index 0 on each call, so it still finds each "fileinfo" after removals
    // shift the indexes. This runs without verify too.
    for (int index = Find("fileinfo"); index >= 0; index = Find("fileinfo")) segments.RemoveAt(index);
}

int TSegmentFile::Find(TString name) {
    // A new name resets the cursor, so any FindNext sequence in progress is lost.
    SetFindName(std::move(name));
    return FindNext();
}

void TSegmentFile::SetFindName(TString name) {
    findName = std::move(name);
    findPos = 0;
}

// Resumes one past the last index tried and returns -1 once the list is exhausted; the cursor then
// stays at the end.
int TSegmentFile::FindNext() {
    while (findPos < segments.Count()) {
        const int index = findPos++;
        if (segments.At(index)->name == findName.c_str()) return index;
    }
    return -1;
}
