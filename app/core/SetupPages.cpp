/*
 * Translates between the setup bytes of ConfigImage and the page values. ApplySetup decodes the
 * mode, sound and RS-232 bytes and the key rate into list positions and enable flags. CollectSetup
 * encodes the pages back into the image and then renews the checksum. Decoding turns a code that
 * has no list entry into -1, and ModeByteOf and SoundByteOf then take those bits from the image's
 * current byte, so a round trip keeps them unchanged. The firmware version word decides which
 * controls are enabled.
 */
#include "app/core/SetupPages.h"

#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"

namespace {

constexpr unsigned kV4_20 = 0x0420;
constexpr unsigned kV4_03 = 0x0403;
// Key rates in ms by list position. Only positions 0..6 are looked up here, so 1000 comes only
// from the fallback of KeyRateOfIndex and from the return of 7 in RateIndexOf.
constexpr unsigned kRates[] = {0, 10, 20, 50, 100, 200, 500, 1000};

bool Listed(int index, int count) { return index >= 0 && index < count; }

}  // namespace

unsigned FirmwareVersion() { return ConfigWord(kCfgFirmwareVersion); }
unsigned FirmwareVariant() { return ConfigImage[kCfgFirmwareVariant]; }

unsigned char GetV24Settings(const TPageValues& pages) {
    if (pages.useDefault != 0) return 0;
    // A position outside its list writes 0, the default byte, rather than a partial code.
    if (!Listed(pages.baudIndex, 7) || !Listed(pages.parityIndex, 3)) return 0;
    static constexpr unsigned char kParity[] = {0x00, 0x20, 0x60};
    // Baud positions 0..6 become codes 4..10 in the low nibble, and parity goes to bits 5 and 6;
    // for example baud 3 with parity 1 gives 7 | 0x20 = 0x27.
    return static_cast<unsigned char>((pages.baudIndex + 4) | kParity[pages.parityIndex]);
}

void SetV24Default(TPageValues& pages) {
    pages.useDefault = 1;
    pages.baudIndex = -1;
    pages.parityIndex = -1;
}

void SetV24Settings(TPageValues& pages, unsigned char v24Byte, unsigned firmware) {
    if (firmware < kV4_20) {
        SetV24Default(pages);
        pages.v24DefaultEnabled = false;
        return;
    }
    pages.v24DefaultEnabled = true;
    const int code = v24Byte & 0x0F;
    const int parity = v24Byte & 0x60;
    // 0 is the default byte, and codes outside 4..10 or parity 0x40 have no list entry, so all of
    // these show the default; 0x27 decodes to baud 3, parity 1.
    if (v24Byte == 0 || code < 4 || code > 10 || parity == 0x40) {
        SetV24Default(pages);
        return;
    }
    pages.baudIndex = code - 4;
    pages.parityIndex = parity == 0x00 ? 0 : parity == 0x20 ? 1 : 2;
    pages.useDefault = 0;
}

void V24DefaultClicked(TPageValues& pages) {
    // Checking the box clears both lists; unchecking it preselects 9600 with no parity, so the
    // fields show a usable choice.
    if (pages.useDefault != 0) {
        pages.baudIndex = -1;
        pages.parityIndex = -1;
    } else {
        pages.baudIndex = 3;    // 9600
        pages.parityIndex = 0;  // None
    }
}

void SetStartupSound(TPageValues& pages, unsigned char soundByte, unsigned firmware) {
    pages.soundEnabled = firmware >= kV4_20;
    const int volume = soundByte & 0x07;
    const int beep = (soundByte >> 3) & 0x07;
    pages.volumeIndex = volume <= 4 ? volume : -1;
    // Beep code 4 is list position 0 and codes 0..3 are positions 1..4; codes 5..7 show nothing.
    // SoundByteOf inverts this mapping.
    pages.beepIndex = beep == 4 ? 0 : beep < 4 ? beep + 1 : -1;
}

unsigned KeyRateOfIndex(int rateIndex) { return Listed(rateIndex, 7) ? kRates[rateIndex] : 1000; }

// Rounds up to the first rate at least ms: 30 ms gives 3 (50 ms), and anything above 500 gives 7.
int RateIndexOf(unsigned ms) {
    for (int i = 0; i < 7; ++i) {
        if (ms <= kRates[i]) return i;
    }
    return 7;
}

unsigned char ModeByteOf(const TPageValues& pages, unsigned char imageModeByte) {
    // Any mode other than 1 or 2 is stored as 0.
    unsigned mode = pages.mode == 1 ? 1 : pages.mode == 2 ? 2 : 0;
    if (pages.appendLF != 0) mode |= 0x80;
    // Green sits in bits 2-3 and red in bits 4-5, with bit 7 for LF and bit 6 for ALT codes; mode
    // 1, green 2, red 0 with LF gives 1 | 0x80 | 8 = 0x89.
    mode |= static_cast<unsigned>(Listed(pages.greenIndex, 3) ? pages.greenIndex : (imageModeByte >> 2) & 3) << 2;
    mode |= static_cast<unsigned>(Listed(pages.redIndex, 3) ? pages.redIndex : (imageModeByte >> 4) & 3) << 4;
    if (pages.sendAltCodes != 0) mode |= 0x40;
    return static_cast<unsigned char>(mode);
}

unsigned char SoundByteOf(const TPageValues& pages, unsigned char imageSoundByte) {
    const unsigned volume = Listed(pages.volumeIndex, 5) ? static_cast<unsigned>(pages.volumeIndex) : imageSoundByte & 0x07u;
    unsigned beep;
    if (Listed(pages.beepIndex, 5)) {
        beep = pages.beepIndex == 0 ? 4 : static_cast<unsigned>(pages.beepIndex - 1);
    } else {
        beep = (imageSoundByte >> 3) & 0x07u;
    }
    return static_cast<unsigned char>(volume | beep << 3);
}

void CollectSetup(const TPageValues& pages) {
    ConfigImage[kCfgModeByte] = ModeByteOf(pages, ConfigImage[kCfgModeByte]);
    ConfigImage[kCfgSoundByte] = SoundByteOf(pages, ConfigImage[kCfgSoundByte]);
    ConfigImage[kCfgV24Byte] = GetV24Settings(pages);
    SetConfigWord(kCfgKeyRate, KeyRateOfIndex(pages.rateIndex));
    // The table holds what the key list shows: a count above 48 stores 48.
    ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(KeyEntryCount());
    // Written last, after every other setup field has been set.
    SetConfigWord(kCfgSetupChecksum, ConfigChecksum());
}

void ApplySetup(TPageValues& pages) {
    const unsigned firmware = FirmwareVersion();
    const unsigned char mode = ConfigImage[kCfgModeByte];
    // Bit 1 wins over bit 0, so a mode byte of 3 shows mode 2.
    pages.mode = (mode & 0x02) ? 2 : (mode & 0x01);
    pages.appendLF = (mode >> 7) & 1;
    pages.ledsEnabled = firmware >= kV4_20;
    const int green = (mode >> 2) & 3;
    const int red = (mode >> 4) & 3;
    pages.greenIndex = green < 3 ? green : -1;
    pages.redIndex = red < 3 ? red : -1;
    pages.sendAltEnabled = firmware >= kV4_03;
    pages.sendAltCodes = (mode >> 6) & 1;
    SetStartupSound(pages, ConfigImage[kCfgSoundByte], firmware);
    SetV24Settings(pages, ConfigImage[kCfgV24Byte], firmware);
    pages.rateIndex = RateIndexOf(ConfigWord(kCfgKeyRate));
}

int KeyEntryCount() {
    const int count = ConfigImage[kCfgKeyCount];
    // The clamp keeps callers from indexing past the 48 table entries.
    return count < kMaxKeyEntries ? count : kMaxKeyEntries;
}
