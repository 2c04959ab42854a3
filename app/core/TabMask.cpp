/*
 * Names the tab pages and picks the visible ones as a bit mask from the firmware version and
 * variant.
 */
#include "app/core/TabMask.h"

const char* TabText(int i) {
    static const char* const kTexts[kTabPageCount] = {"Mode",        "Keyboard Emu", "Scripting", "RS232",
                                                      "Transparent", "Firmware",     "Prefs"};
    return i >= 0 && i < kTabPageCount ? kTexts[i] : "";
}

unsigned DeviceTabMask(bool connected, unsigned firmware, unsigned variant) {
    if (!connected) return TabPrefs;
    // Before 0x0400 only Firmware and Prefs show (0x60). Other variants add Scripting and RS232
    // (0x6C). Keyboard variants add Mode and Keyboard (0x6F), and from 0x0420 on also Transparent
    // (0x7F).
    if (firmware < 0x0400) return 0x60;
    const bool keyboardVariant = variant == 1 || variant == 3 || variant == 6 || variant == 7;
    if (!keyboardVariant) return 0x6C;
    return firmware < 0x0420 ? 0x6F : 0x7F;
}
