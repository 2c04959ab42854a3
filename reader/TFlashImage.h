// A firmware image file read and decoded for programming. A firmware image
// has a "flashinfo" segment followed by its "code" segment, and optionally an
// "eeprom" segment; an application image has an "appinfo" segment and
// optionally an "appcode" segment. Anything else is refused.
#pragma once

#include <cstdint>

#include "reader/TSegmentFile.h"

class TFlashImage : public TSegmentFile {
public:
    std::uint8_t infoFormat = 0;  // 1, 2 or 3
    std::uint8_t info1 = 0;
    std::uint8_t info2 = 0;
    std::uint8_t compatibility = 0;  // product type code of the readers it is made for
    TString description;
    std::int32_t progInfoLength = 0;  // 0, 16 or 8
    std::uint8_t progInfo[16] = {};
    TSegment codeSegment;
    TSegment eepromSegment;
    TSegment appcodeSegment;

    // Loads and decodes the file; throws the text errors of the file and of
    // the decoding. verify tests the MD5 trailer.
    TFlashImage(bool verify, TString fileName);

    // Decodes the "flashinfo" segment at index and takes the segment after it
    // as the code.
    void ReadFlashInfo(int index);
};
