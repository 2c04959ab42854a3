// Which tab pages are shown: a 7-bit mask, one bit per page in tab order,
// chosen from the connection state and the reader's firmware and variant.
#pragma once

enum TTabBit : unsigned {
    TabMode = 0x01,
    TabKeyboard = 0x02,
    TabScripting = 0x04,
    TabV24 = 0x08,
    TabTransparent = 0x10,
    TabFirmware = 0x20,
    TabPrefs = 0x40,
};

constexpr int kTabPageCount = 7;

// The tab text of page i (0..6, bit 1 << i).
const char* TabText(int i);

// 0x40 when not connected; otherwise by firmware version word and variant byte.
unsigned DeviceTabMask(bool connected, unsigned firmware, unsigned variant);
