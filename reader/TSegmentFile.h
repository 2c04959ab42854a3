// Firmware image files ("*.bix"): a TBinFile stream holding a count of named
// segments; each segment holds blocks of consecutive values, value k of a
// block belonging to address start + k. A file may end with a "fileinfo"
// segment carrying the MD5 digest of everything before it.
#pragma once

#include <cstdint>

#include "objlib/TBinFile.h"
#include "objlib/TList.h"
#include "objlib/TString.h"
#include "objlib/TValList.h"

class TBlock : public TObj, public TStreamable {
public:
    std::uint32_t start = 0;
    TValList<unsigned int> values;

    TBlock() : TObj("Block") {}
    TBlock(const TBlock& other);
    TBlock& operator=(const TBlock& other);
    virtual ~TBlock() = default;

    using TStreamable::Load;
    using TStreamable::Save;
    // Start address, then the values, each in width bytes (4 in a 0x0300 file).
    virtual void Load(TBinFile& file, int width);
    virtual void Save(TBinFile& file, int width);

    // True when the block holds a value for address. Never computes
    // start + count, which can wrap around 32 bits.
    bool Holds(std::uint32_t address) const {
        return address >= start && address - start < static_cast<std::uint32_t>(values.count);
    }
    // One past the last address held, without wrapping.
    std::uint64_t End() const { return static_cast<std::uint64_t>(start) + static_cast<std::uint32_t>(values.count); }
};

// The block list's stream form: a 4-byte count, then each block; the blocks
// read are appended.
void LoadBlocks(TList<TBlock>& blocks, TBinFile& file, int width);
void SaveBlocks(const TList<TBlock>& blocks, TBinFile& file, int width);

class TSegment : public TObj, public TStreamable {
public:
    TString name;
    std::uint32_t firstAddress = 0;
    std::uint32_t lastAddress = 0;
    std::int32_t wordSize = 0;  // bits, 1 to 32
    TList<TBlock> blocks;       // in file order
    std::int32_t bytesPerWord = 0;

    TSegment() : TObj("Segment") {}
    TSegment(const TSegment& other);
    TSegment& operator=(const TSegment& other) { return Assign(other); }
    virtual ~TSegment() = default;

    // Copies everything from other; throws like UpdateFormat.
    TSegment& Assign(const TSegment& other);
    // "word size must be between 1 and 32 bits", else derives bytesPerWord.
    void UpdateFormat();

    // Looks address up in list order; a block starting above it ends the search.
    bool GetValue(std::uint32_t address, unsigned int& value) const;
    // The text stored one character per address from 256 up to a value 0;
    // "invalid segment" when an address before it holds no value.
    TString ReadText() const;

    void Load(TBinFile& file) override;
    void Save(TBinFile& file) override;
};

class TSegmentFile {
public:
    TList<TSegment> segments;  // in file order
    TString findName;
    std::int32_t findPos = 0;

    TSegmentFile() = default;
    TSegmentFile(const TSegmentFile&) = delete;
    TSegmentFile& operator=(const TSegmentFile&) = delete;
    virtual ~TSegmentFile() = default;

    // Appends the file's segments; with verify the last segment must be a
    // "fileinfo" trailer holding the MD5 of everything before it. Every
    // "fileinfo" segment is dropped. Throws the text errors of the stream and
    // the format; the file is closed on every way out.
    void Load(const TString& fileName, bool verify);

    // Index of the first segment named name (exact, case-sensitive), or -1.
    int Find(TString name);
    void SetFindName(TString name);
    // Index of the next segment named findName, or -1.
    int FindNext();
};
