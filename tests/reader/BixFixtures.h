// One row per image file case: the file's bytes, how it is loaded and what
// must come of it. The image tests run the table; the fuzz target's seed
// corpus is written from it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "BixWriter.h"

// Each row fixes the loading path, whether verification is requested, and the expected outcome,
// where error is matched as a message template.
struct BixCase {
    enum Loader { kSegmentFile, kFlashImage };

    std::string name;  // also the seed file's name
    std::string bytes;
    Loader loader;
    bool verify;
    const char* error;  // null: loads; "%s" stands for the file's path
};

// A firmware image of 0x0400 or 0x0300 form with code, EEPROM contents and
// all three kinds of information.
inline BixWriter GoodFirmware(std::uint16_t version = 0x0400) {
    // Flashinfo carries format 2, compatibility 31 and 16 programming-info values; the
    // flashinfo-format-2-short row shows that eight values are too few for format 2.
    BixWriter w(version);
    w.FlashInfo(2, 31, "Firmware V4.20", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // The code segment holds two separate blocks, at address 0 and at 0x100, and eeprom holds one
    // block at 0x40.
    w.Segment("code").Block(0, {0x0C, 0x94, 0x34, 0x00}).Block(0x100, {0xAA, 0xBB});
    w.Segment("eeprom").Block(0x40, {1, 2, 3});
    return w;
}

// The file cut inside the first field of each kind: every such file ends in a
// read error.
inline std::vector<BixCase> TruncatedCases() {
    // Bytes and the field map come from the same writer, so every recorded offset lines up with
    // these bytes.
    const BixWriter w = GoodFirmware();
    const std::string bytes = w.Bytes();
    std::vector<BixCase> cases;
    std::set<std::string> seen;
    for (const BixWriter::Field& f : w.Fields()) {
        // Fields lists every occurrence, so names such as "start" and "value" repeat; the set
        // keeps only the first field of each name.
        if (!seen.insert(f.name).second) continue;
        std::string name = "truncated-in-" + f.name;
        // Spaces become dashes for the seed file name, e.g. "segment count" gives
        // truncated-in-segment-count.
        for (char& c : name) c = c == ' ' ? '-' : c;
        // The cut falls at half the field's size: the 2-byte magic at offset 0 keeps 1 byte; the
        // 4-byte segment count at offset 4 keeps 6; the first name, "flashinfo" plus its
        // terminator (10 bytes at offset 8), keeps 13.
        cases.push_back({name, bytes.substr(0, f.offset + f.size / 2), BixCase::kFlashImage, false,
                         "read error in file '%s'"});
    }
    return cases;
}

// Rows cover the accepted image forms, MD5 checking, header and count errors, the 1 to 32
// word-size range, checks that apply only under verification, flashinfo and appinfo content, and
// files without programming information, followed by the truncated files.
inline std::vector<BixCase> BixCases() {
    using L = BixCase;
    // Shorthand for rows that build a writer inline and need only its bytes.
    auto flash = [](const BixWriter& w) { return w.Bytes(); };
    // flashinfo without the value at one address.
    auto flashInfoWithout = [](std::uint32_t address) {
        // The flashinfo segment is built by hand rather than through FlashInfo, so that any one
        // value can be left out.
        BixWriter w;
        w.Segment("flashinfo");
        std::vector<std::uint32_t> head = {1, 4, 20};
        // Addresses 0 to 2 split the {format, 4, 20} head around the gap: 1 gives Block(0, {1})
        // and Block(2, {20}), 0 gives only Block(1, {4, 20}), and 2 gives only Block(0, {1, 4}).
        if (address <= 2) {
            if (address > 0) w.Block(0, std::vector<std::uint32_t>(head.begin(), head.begin() + address));
            if (address < 2) w.Block(address + 1, std::vector<std::uint32_t>(head.begin() + address + 1, head.end()));
        } else {
            // Addresses above 2 keep the whole head; of these, only 16 changes the file, because
            // the compatibility block is then dropped.
            w.Block(0, head);
        }
        if (address != 16) w.Block(16, {31});
        // Every variant has the same description and a one-value code segment, so variants differ
        // only in the gap.
        w.Text(256, "x");
        w.Segment("code").Block(0, {1});
        return w.Bytes();
    };

    // md5-bad and md5-bad-unverified share the same bytes, so a wrong digest fails only when
    // verify is set. Likewise, an empty or negative segment count loads unverified but fails with
    // "file contains no segments" once verified.
    std::vector<BixCase> cases = {
        {"firmware-v0400", GoodFirmware(0x0400).Bytes(), L::kFlashImage, false, nullptr},
        {"firmware-v0300", GoodFirmware(0x0300).Bytes(), L::kFlashImage, false, nullptr},
        {"md5-good", GoodFirmware().Md5Trailer().Bytes(), L::kFlashImage, true, nullptr},
        {"md5-bad", GoodFirmware().Md5Trailer(false).Bytes(), L::kFlashImage, true, "MD5 value is not valid"},
        {"md5-bad-unverified", GoodFirmware().Md5Trailer(false).Bytes(), L::kFlashImage, false, nullptr},
        {"md5-good-v0300", GoodFirmware(0x0300).Md5Trailer().Bytes(), L::kFlashImage, true, nullptr},
        {"md5-only-trailer", BixWriter().Md5Trailer().Bytes(), L::kSegmentFile, true, nullptr},

        {"bad-magic", GoodFirmware().Magic(0xFEAF).Bytes(), L::kFlashImage, false, "invalid file"},
        {"version-0500", BixWriter(0x0500).Bytes(), L::kFlashImage, false, "file version is not valid or not supported"},
        {"version-0000", BixWriter(0x0000).Bytes(), L::kFlashImage, false, "file version is not valid or not supported"},
        {"empty-file", "", L::kFlashImage, false, "read error in file '%s'"},
        {"more-segments-than-stored", GoodFirmware().SegmentCount(4).Bytes(), L::kFlashImage, false,
         "read error in file '%s'"},
        {"more-blocks-than-stored", BixWriter().Segment("code").Block(0, {1}).BlockCount(2).Bytes(), L::kSegmentFile,
         false, "read error in file '%s'"},
        {"more-values-than-stored", BixWriter().Segment("code").Block(0, {1}).ValueCount(2).Bytes(), L::kSegmentFile,
         false, "read error in file '%s'"},

        {"word-size-0", BixWriter().Segment("code", 0).Block(0, {1}).Bytes(), L::kSegmentFile, false,
         "word size must be between 1 and 32 bits"},
        {"word-size-33", BixWriter().Segment("code", 33).Block(0, {1}).Bytes(), L::kSegmentFile, false,
         "word size must be between 1 and 32 bits"},
        // Refused before its blocks are read: the block count promises more than the file has.
        {"word-size-33-before-blocks", BixWriter().Segment("code", 33).BlockCount(5).Bytes(), L::kSegmentFile, false,
         "word size must be between 1 and 32 bits"},
        {"word-size-1", BixWriter().Segment("code", 1).Block(0, {1, 0}).Bytes(), L::kSegmentFile, false, nullptr},
        {"word-size-32", BixWriter().Segment("code", 32).Block(0, {0xFFFFFFFF}).Bytes(), L::kSegmentFile, false,
         nullptr},

        {"no-segments", BixWriter().Bytes(), L::kSegmentFile, false, nullptr},
        {"negative-segment-count", BixWriter().SegmentCount(-3).Bytes(), L::kSegmentFile, false, nullptr},
        {"no-segments-verified", BixWriter().Bytes(), L::kSegmentFile, true, "file contains no segments"},
        {"negative-count-verified", BixWriter().SegmentCount(-1).Md5Trailer().Bytes(), L::kSegmentFile, true,
         "file contains no segments"},
        {"no-trailer-verified", GoodFirmware().Bytes(), L::kFlashImage, true, "no file info found"},
        {"trailer-range-verified", BixWriter().Segment("fileinfo", 8, 0, 16).Block(0, {0}).Bytes(), L::kSegmentFile,
         true, "file info has unexpected format"},
        {"trailer-first-verified", BixWriter().Segment("fileinfo", 8, 1, 15).Block(0, {0}).Bytes(), L::kSegmentFile,
         true, "file info has unexpected format"},
        {"trailer-word-size-verified", BixWriter().Segment("fileinfo", 16, 0, 15).Block(0, {0}).Bytes(),
         L::kSegmentFile, true, "file info has unexpected format"},
        {"trailer-missing-value-verified",
         BixWriter().Segment("fileinfo", 8, 0, 15).Block(0, std::vector<std::uint32_t>(15, 0)).Bytes(),
         L::kSegmentFile, true, "MD5 missing value"},

        {"flashinfo-last", BixWriter().FlashInfo(1, 31, "x").Bytes(), L::kFlashImage, false, "Missing data"},
        {"flashinfo-then-Code", BixWriter().FlashInfo(1, 31, "x").Segment("Code").Block(0, {1}).Bytes(),
         L::kFlashImage, false, "Unexpected file structure"},
        {"flashinfo-then-eeprom", BixWriter().FlashInfo(1, 31, "x").Segment("eeprom").Segment("code").Bytes(),
         L::kFlashImage, false, "Unexpected file structure"},
        {"flashinfo-without-format", flashInfoWithout(0), L::kFlashImage, false, "No version info found"},
        {"flashinfo-without-info1", flashInfoWithout(1), L::kFlashImage, false, "No version info found"},
        {"flashinfo-without-info2", flashInfoWithout(2), L::kFlashImage, false, "No version info found"},
        {"flashinfo-without-compatibility", flashInfoWithout(16), L::kFlashImage, false,
         "No compatibility info found"},
        {"flashinfo-format-0", flash(BixWriter().FlashInfo(0, 31, "x").Segment("code")), L::kFlashImage, false,
         "Unable to handle this file version"},
        {"flashinfo-format-4", flash(BixWriter().FlashInfo(4, 31, "x").Segment("code")), L::kFlashImage, false,
         "Unable to handle this file version"},
        {"flashinfo-format-1", flash(BixWriter().FlashInfo(1, 31, "x").Segment("code")), L::kFlashImage, false,
         nullptr},
        {"flashinfo-format-3", flash(BixWriter().FlashInfo(3, 31, "x", {1, 2, 3, 4, 5, 6, 7, 8}).Segment("code")),
         L::kFlashImage, false, nullptr},
        {"flashinfo-format-3-short",
         flash(BixWriter().FlashInfo(3, 31, "x", {1, 2, 3, 4, 5, 6, 7}).Segment("code")), L::kFlashImage, false,
         "Invalid content"},
        {"flashinfo-format-2-short",
         flash(BixWriter().FlashInfo(2, 31, "x", {1, 2, 3, 4, 5, 6, 7, 8}).Segment("code")), L::kFlashImage, false,
         "Invalid content"},
        {"flashinfo-no-description",
         flash(BixWriter().Segment("flashinfo").Block(0, {1, 0, 0}).Block(16, {31}).Segment("code")),
         L::kFlashImage, false, "invalid segment"},
        {"flashinfo-unterminated-description",
         flash(BixWriter().Segment("flashinfo").Block(0, {1, 0, 0}).Block(16, {31}).Text(256, "abc", false)
                   .Segment("code")),
         L::kFlashImage, false, "invalid segment"},

        {"appinfo", BixWriter().Segment("appinfo").Block(16, {0x80}).Text(256, "App").Segment("appcode").Block(0, {1})
                        .Bytes(),
         L::kFlashImage, false, nullptr},
        {"appinfo-without-appcode", BixWriter().Segment("appinfo").Block(16, {0x80}).Text(256, "App").Bytes(),
         L::kFlashImage, false, nullptr},
        {"appinfo-without-compatibility", BixWriter().Segment("appinfo").Text(256, "App").Bytes(), L::kFlashImage,
         false, "No compatibility info found"},
        {"appinfo-0x180-v0300", BixWriter(0x0300).Segment("appinfo").Block(16, {0x180}).Text(256, "App").Bytes(),
         L::kFlashImage, false, "App is not compatible"},
        {"appinfo-without-description", BixWriter().Segment("appinfo").Block(16, {0x80}).Bytes(), L::kFlashImage,
         false, "invalid segment"},

        {"no-marker", BixWriter().Segment("code").Block(0, {1}).Bytes(), L::kFlashImage, false,
         "No programming information was found"},
        {"only-fileinfo", BixWriter().Md5Trailer().Bytes(), L::kFlashImage, false,
         "No programming information was found"},
    };
    // The truncated rows come after the fixed table; each expects a read error from the
    // flash-image path without verification.
    for (BixCase& c : TruncatedCases()) cases.push_back(std::move(c));
    return cases;
}
