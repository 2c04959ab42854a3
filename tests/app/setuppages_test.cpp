// The setup bytes and the page values that show them: the RS-232, sound and
// mode bytes, the key rate, the enable rules by firmware, and the tab masks.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/SetupPages.h"
#include "app/core/TabMask.h"
#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"

namespace {

// Each test starts from an all-zero ConfigImage with firmware 0x0420. At that firmware the RS-232
// default box and the LED, sound and send-alt controls are all enabled, so a case that needs older
// firmware calls SetFirmware itself.
class SetupPagesTest : public ::testing::Test {
protected:
    SetupPagesTest() {
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SetFirmware(0x0420);
    }
    static void SetFirmware(unsigned firmware) { SetConfigWord(kCfgFirmwareVersion, firmware); }
    // Runs the bytes-to-page direction on fresh page values; the tests pair it with CollectSetup,
    // which goes from page to bytes.
    static TPageValues Applied() {
        TPageValues pages;
        ApplySetup(pages);
        return pages;
    }
};

// The low nibble picks the baud entry at nibble minus 4, so 0x27 gives index 3, 0x6A gives 6 and
// 0x84 gives 0. Nibbles 3 and 11, and the parity value 10, have no entry: such a byte shows the
// default box checked with both lists at -1 and collects as 0, as does any byte under firmware
// 0x0410.
TEST_F(SetupPagesTest, V24ByteShownAndCollected) {
    const struct {
        unsigned firmware;
        unsigned char stored;
        int useDefault, baudIndex, parityIndex;
        bool boxEnabled;
        unsigned char collected;
    } cases[] = {
        {0x0420, 0x27, 0, 3, 1, true, 0x27},  // 9600, Even
        {0x0420, 0x6A, 0, 6, 2, true, 0x6A},  // 57600, Odd
        {0x0420, 0x84, 0, 0, 0, true, 0x04},  // bit 7 ignored
        {0x0420, 0x4B, 1, -1, -1, true, 0},   // code 11
        {0x0420, 0x47, 1, -1, -1, true, 0},   // parity bits 10
        {0x0420, 0x03, 1, -1, -1, true, 0},   // code 3
        {0x0420, 0x00, 1, -1, -1, true, 0},
        {0x0410, 0x27, 1, -1, -1, false, 0},  // before V4.20 the page is fixed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " " << int(c.stored));
        SetFirmware(c.firmware);
        ConfigImage[kCfgV24Byte] = c.stored;
        TPageValues pages = Applied();
        EXPECT_EQ(pages.useDefault, c.useDefault);
        EXPECT_EQ(pages.baudIndex, c.baudIndex);
        EXPECT_EQ(pages.parityIndex, c.parityIndex);
        EXPECT_EQ(pages.v24DefaultEnabled, c.boxEnabled);
        // Collecting rebuilds the byte from the shown indexes, so bit 7 of 0x84 is lost and 0x04
        // is stored.
        CollectSetup(pages);
        EXPECT_EQ(ConfigImage[kCfgV24Byte], c.collected);
    }
}

// Unchecking the box preselects indexes 3 and 0, which GetV24Settings packs as 0x07; checking it
// again clears both lists to -1 and the packed byte to 0.
TEST_F(SetupPagesTest, DefaultSettingsBoxPreselects9600None) {
    TPageValues pages;
    pages.useDefault = 0;  // unchecked by the click
    V24DefaultClicked(pages);
    EXPECT_EQ(pages.baudIndex, 3);
    EXPECT_EQ(pages.parityIndex, 0);
    EXPECT_EQ(GetV24Settings(pages), 0x07);
    pages.useDefault = 1;  // checked again
    V24DefaultClicked(pages);
    EXPECT_EQ(pages.baudIndex, -1);
    EXPECT_EQ(pages.parityIndex, -1);
    EXPECT_EQ(GetV24Settings(pages), 0);
}

// Code 3 in the mode's low two bits shows as 2 and is written back as 2. The key rate 300 has no
// entry, so it shows as the next larger one, 500, and is collected as 500. The sound byte keeps
// 0x22 although its beep code shows as index 0.
TEST_F(SetupPagesTest, SoundModeAndRate) {
    ConfigImage[kCfgSoundByte] = 0x22;  // beep code 4, volume 2
    ConfigImage[kCfgModeByte] = 0x03;
    SetConfigWord(kCfgKeyRate, 300);
    TPageValues pages = Applied();
    EXPECT_EQ(pages.volumeIndex, 2);  // "50%"
    EXPECT_EQ(pages.beepIndex, 0);    // "None"
    EXPECT_EQ(pages.mode, 2);
    EXPECT_EQ(pages.rateIndex, 6);  // 500
    CollectSetup(pages);
    EXPECT_EQ(ConfigImage[kCfgSoundByte], 0x22);
    EXPECT_EQ(ConfigImage[kCfgModeByte] & 0x03, 2);
    EXPECT_EQ(ConfigWord(kCfgKeyRate), 500u);
    // Collecting also rewrites the setup checksum word so that it matches the new bytes.
    EXPECT_EQ(ConfigWord(kCfgSetupChecksum), ConfigChecksum());
}

// RateIndexOf rounds up to the list 0, 10, 20, 50, 100, 200, 500, 1000: 11 gives index 2 and back
// 20, 201 gives 6 and 500, and anything above 500 up to 65535 gives 7. KeyRateOfIndex(-1) falls
// back to 1000.
TEST_F(SetupPagesTest, KeyRatesMapBothWays) {
    const struct {
        unsigned ms;
        int index;
        unsigned back;
    } cases[] = {{0, 0, 0},     {1, 1, 10},     {10, 1, 10},    {11, 2, 20},      {50, 3, 50},
                 {51, 4, 100},  {200, 5, 200},  {201, 6, 500},  {500, 6, 500},    {501, 7, 1000},
                 {65535, 7, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(RateIndexOf(c.ms), c.index) << c.ms;
        EXPECT_EQ(KeyRateOfIndex(c.index), c.back) << c.ms;
    }
    EXPECT_EQ(KeyRateOfIndex(-1), 1000u);
}

// Reading a reader and writing it back never changes a field the user did
// not touch, also for codes that have no list entry (shown without selection).
TEST_F(SetupPagesTest, UntouchedFieldsSurviveApplyAndCollect) {
    // Every mode byte whose low bits are not 3 must come back unchanged, including LED codes in
    // the upper bits that have no list entry.
    for (unsigned mode = 0; mode < 256; ++mode) {
        if ((mode & 0x03) == 3) continue;  // mode 3 is shown as 2
        ConfigImage[kCfgModeByte] = static_cast<unsigned char>(mode);
        TPageValues pages = Applied();
        CollectSetup(pages);
        EXPECT_EQ(ConfigImage[kCfgModeByte], mode) << mode;
    }
    for (unsigned sound = 0; sound < 0x40; ++sound) {
        ConfigImage[kCfgSoundByte] = static_cast<unsigned char>(sound);
        TPageValues pages = Applied();
        CollectSetup(pages);
        EXPECT_EQ(ConfigImage[kCfgSoundByte], sound) << sound;
    }
    // Setting only the green index rewrites only its field, here clearing bit 3 (0x3C to 0x34);
    // the red code and the sound byte stay as read.
    ConfigImage[kCfgModeByte] = 0x3C;  // both LEDs code 3
    ConfigImage[kCfgSoundByte] = 0x3F;  // volume 7, beep 7
    TPageValues pages = Applied();
    EXPECT_EQ(pages.greenIndex, -1);
    EXPECT_EQ(pages.redIndex, -1);
    EXPECT_EQ(pages.volumeIndex, -1);
    EXPECT_EQ(pages.beepIndex, -1);
    pages.greenIndex = 1;  // the user changes only the green LED
    CollectSetup(pages);
    EXPECT_EQ(ConfigImage[kCfgModeByte], 0x34);
    EXPECT_EQ(ConfigImage[kCfgSoundByte], 0x3F);
}

// Firmware 0x0402 enables none of the three, 0x0403 only send-alt, and 0x0420 all three.
TEST_F(SetupPagesTest, EnableRulesByFirmware) {
    const struct {
        unsigned firmware;
        bool leds, sound, sendAlt;
    } cases[] = {{0x0402, false, false, false}, {0x0403, false, false, true}, {0x0420, true, true, true}};
    for (const auto& c : cases) {
        SetFirmware(c.firmware);
        TPageValues pages = Applied();
        EXPECT_EQ(pages.ledsEnabled, c.leds) << std::hex << c.firmware;
        EXPECT_EQ(pages.soundEnabled, c.sound) << std::hex << c.firmware;
        EXPECT_EQ(pages.sendAltEnabled, c.sendAlt) << std::hex << c.firmware;
    }
}

// Without a connection the mask is 0x40 whatever the firmware. Connected, it depends on firmware
// and variant: 0x0420 gives 0x7F for variant 1 but 0x6C for variant 5.
TEST(TabMaskTest, TabsByConnectionFirmwareAndVariant) {
    const struct {
        bool connected;
        unsigned firmware, variant, mask;
    } cases[] = {
        {false, 0x0420, 1, 0x40}, {true, 0x0312, 1, 0x60}, {true, 0x0410, 2, 0x6C}, {true, 0x0410, 6, 0x6F},
        {true, 0x0420, 1, 0x7F},  {true, 0x0420, 5, 0x6C}, {true, 0x0419, 7, 0x6F}, {true, 0x0400, 3, 0x6F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceTabMask(c.connected, c.firmware, c.variant), c.mask)
            << std::hex << c.firmware << " variant " << c.variant;
    }
}

}  // namespace
