// Builds the bytes of a firmware image file for tests: header, segments,
// blocks and an optional MD5 trailer, with every count and header word open
// to override so that a test can make exactly the file it needs. It also
// records where each field lies, for cutting a file inside any field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "objlib/Md5.h"

class BixWriter {
public:
    struct Field {
        std::string name;  // "magic", "version", "segment count", "name", ...
        std::size_t offset;
        std::size_t size;
    };

    explicit BixWriter(std::uint16_t version = 0x0400) : version_(version) {}

    BixWriter& Magic(std::uint16_t magic) {
        magic_ = magic;
        return *this;
    }
    BixWriter& SegmentCount(std::int32_t count) {
        segmentCount_ = count;
        return *this;
    }

    // Starts a segment; the blocks that follow belong to it.
    BixWriter& Segment(const std::string& name, std::int32_t wordSize = 8, std::uint32_t first = 0,
                       std::uint32_t last = 0xFFFF) {
        segments_.push_back({name, first, last, wordSize, {}, std::nullopt, false, false});
        return *this;
    }
    // Overrides the block count of the current segment.
    BixWriter& BlockCount(std::int32_t count) {
        segments_.back().blockCount = count;
        return *this;
    }
    BixWriter& Block(std::uint32_t start, std::vector<std::uint32_t> values) {
        segments_.back().blocks.push_back({start, std::move(values), std::nullopt});
        return *this;
    }
    // Overrides the value count of the current block.
    BixWriter& ValueCount(std::int32_t count) {
        segments_.back().blocks.back().valueCount = count;
        return *this;
    }
    // A block holding text one character per address, ended by a 0 unless
    // terminate is false.
    BixWriter& Text(std::uint32_t start, const std::string& text, bool terminate = true) {
        std::vector<std::uint32_t> values(text.begin(), text.end());
        for (auto& v : values) v &= 0xFF;
        if (terminate) values.push_back(0);
        return Block(start, std::move(values));
    }
    // The "fileinfo" trailer with the digest of every byte before it; with
    // valid false one digest byte is wrong.
    BixWriter& Md5Trailer(bool valid = true) {
        segments_.push_back({"fileinfo", 0, 15, 8, {}, std::nullopt, true, !valid});
        return *this;
    }

    // A firmware image: "flashinfo" (format, version bytes, compatibility,
    // description, programming info), then "code" with the given blocks.
    BixWriter& FlashInfo(std::uint8_t format, std::uint8_t compatibility, const std::string& description,
                         const std::vector<std::uint32_t>& progInfo = {}) {
        Segment("flashinfo").Block(0, {format, 4, 20}).Block(16, {compatibility}).Text(256, description);
        if (!progInfo.empty()) Block(512, progInfo);
        return *this;
    }

    std::string Bytes() const { return Build(nullptr); }
    std::vector<Field> Fields() const {
        std::vector<Field> fields;
        Build(&fields);
        return fields;
    }

private:
    struct BlockSpec {
        std::uint32_t start;
        std::vector<std::uint32_t> values;
        std::optional<std::int32_t> valueCount;
    };
    struct SegmentSpec {
        std::string name;
        std::uint32_t first;
        std::uint32_t last;
        std::int32_t wordSize;
        std::vector<BlockSpec> blocks;
        std::optional<std::int32_t> blockCount;
        bool md5Trailer;
        bool md5Wrong;
    };

    int Width(const SegmentSpec& s) const {
        if (version_ == 0x0300) return 4;
        const int w = (s.wordSize + 7) / 8;
        return w < 1 ? 1 : w > 4 ? 4 : w;
    }

    static void Put(std::string& out, std::vector<Field>* fields, const char* name, std::uint64_t value, int size) {
        if (fields) fields->push_back({name, out.size(), static_cast<std::size_t>(size)});
        for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    std::string Build(std::vector<Field>* fields) const {
        std::string out;
        Put(out, fields, "magic", magic_, 2);
        Put(out, fields, "version", version_, 2);
        const auto count = segmentCount_.value_or(static_cast<std::int32_t>(segments_.size()));
        Put(out, fields, "segment count", static_cast<std::uint32_t>(count), 4);
        for (const SegmentSpec& s : segments_) {
            std::vector<BlockSpec> blocks = s.blocks;
            if (s.md5Trailer) {
                MD5Context ctx;
                MD5Init(ctx);
                MD5Update(ctx, out.data(), static_cast<unsigned>(out.size()));
                unsigned char digest[16];
                MD5Final(digest, ctx);
                if (s.md5Wrong) digest[7] ^= 0x01;
                blocks = {{0, std::vector<std::uint32_t>(digest, digest + 16), std::nullopt}};
            }
            if (fields) fields->push_back({"name", out.size(), s.name.size() + 1});
            out += s.name;
            out += '\0';
            Put(out, fields, "first address", s.first, 4);
            Put(out, fields, "last address", s.last, 4);
            Put(out, fields, "word size", static_cast<std::uint32_t>(s.wordSize), 4);
            Put(out, fields, "block count", static_cast<std::uint32_t>(s.blockCount.value_or(static_cast<std::int32_t>(blocks.size()))), 4);
            for (const BlockSpec& b : blocks) {
                Put(out, fields, "start", b.start, 4);
                Put(out, fields, "value count", static_cast<std::uint32_t>(b.valueCount.value_or(static_cast<std::int32_t>(b.values.size()))), 4);
                for (std::uint32_t v : b.values) Put(out, fields, "value", v, Width(s));
            }
        }
        return out;
    }

    std::uint16_t magic_ = 0xAFFE;
    std::uint16_t version_;
    std::optional<std::int32_t> segmentCount_;
    std::vector<SegmentSpec> segments_;
};
