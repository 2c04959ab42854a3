/*
 * Builds a programming image from a segment file. The constructor loads all segments, then copies
 * the ones it needs into its own fields by name: a firmware header with its code and EEPROM data,
 * an application header with its code, or both. ReadFlashInfo decodes the firmware header and
 * requires its code segment directly after it.
 */
#include "reader/TFlashImage.h"

#include "objlib/Errors.h"

TFlashImage::TFlashImage(bool verify, TString fileName) {
    Load(fileName, verify);

    // Find restarts its search on each call, so only the first segment of each name counts, and
    // "eeprom" is looked for only when "flashinfo" exists.
    const int flashInfo = Find("flashinfo");
    if (flashInfo >= 0) {
        ReadFlashInfo(flashInfo);
        const int eeprom = Find("eeprom");
        if (eeprom >= 0) eepromSegment.Assign(*segments.At(eeprom));
    }

    const int appInfo = Find("appinfo");
    if (appInfo >= 0) {
        const TSegment& info = *segments.At(appInfo);
        unsigned int value = 0;
        // Address 16 must hold exactly 0x80; a missing value there or any other value refuses the
        // whole image.
        if (!info.GetValue(16, value)) ThrowText("No compatibility info found");
        if (value != 0x80) ThrowText("App is not compatible");
        // When both info segments are present, this text replaces the one ReadFlashInfo stored.
        description = info.ReadText();
        const int appCode = Find("appcode");
        if (appCode >= 0) appcodeSegment.Assign(*segments.At(appCode));
    }

    if (flashInfo < 0 && appInfo < 0) ThrowText("No programming information was found");
}

void TFlashImage::ReadFlashInfo(int index) {
    if (index + 1 >= segments.Count()) ThrowText("Missing data");
    codeSegment.Assign(*segments.At(index + 1));
    if (codeSegment.name != "code") ThrowText("Unexpected file structure");

    const TSegment& info = *segments.At(index);
    unsigned int value = 0;
    if (!info.GetValue(0, value)) ThrowText("No version info found");
    infoFormat = static_cast<std::uint8_t>(value);
    switch (infoFormat) {
        // The format byte fixes how many progInfo bytes are read from address 512 on; format 3,
        // for example, reads addresses 512 to 519.
        case 1: progInfoLength = 0; break;
        case 2: progInfoLength = 16; break;
        case 3: progInfoLength = 8; break;
        default: ThrowText("Unable to handle this file version");
    }
    if (!info.GetValue(1, value)) ThrowText("No version info found");
    info1 = static_cast<std::uint8_t>(value);
    if (!info.GetValue(2, value)) ThrowText("No version info found");
    info2 = static_cast<std::uint8_t>(value);
    if (!info.GetValue(16, value)) ThrowText("No compatibility info found");
    compatibility = static_cast<std::uint8_t>(value);
    description = info.ReadText();
    for (int i = 0; i < progInfoLength; ++i) {
        if (!info.GetValue(512 + static_cast<std::uint32_t>(i), value)) ThrowText("Invalid content");
        progInfo[i] = static_cast<std::uint8_t>(value);
    }
}
