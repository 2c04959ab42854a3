// The fixed tables of keyboard emulation: the characters that can be given a
// key, the HID keyboard usages that can be pressed, the modifier keys, and
// the default key table (hexadecimal digits and Enter on a US keyboard).
#pragma once

struct TAsciiRow {
    unsigned char character;
    const char* name;
};

struct TKeyUsageRow {
    unsigned char usage;
    const char* name;
};

struct TModifierRow {
    unsigned char mask;
    const char* name;
};

constexpr int kAsciiRows = 97;
constexpr int kKeyUsageRows = 70;
constexpr int kModifierRows = 7;
constexpr int kDefaultKeyEntries = 17;

extern const TAsciiRow AsciiTable[kAsciiRows];
extern const TKeyUsageRow KeyUsageTable[kKeyUsageRows];
extern const TModifierRow ModifierTable[kModifierRows];
// 17 key entries of 3 bytes each: ascii, modifiers, usage.
extern const unsigned char DefaultKeySet[kDefaultKeyEntries * 3];
