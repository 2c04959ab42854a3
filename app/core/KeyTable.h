// The key table of keyboard emulation as it lives in ConfigImage: its list
// lines, the default set, and the edits of the keyboard page. Everything here
// reads at most 48 entries, whatever the stored count says. An edit here and
// Write Config (CollectSetup) rewrite the stored count as the number of
// entries listed; a read from the reader or an import stores what it finds.
#pragma once

#include <string>
#include <vector>

// One entry of the key table.
struct TKeyCodeEntry {
    unsigned char ascii = 0;
    unsigned char modifiers = 0;
    unsigned char usage = 0;
};

// Modifier bits of an entry that the key dialog has boxes for.
constexpr unsigned char kModCtrl = 0x01;
constexpr unsigned char kModShift = 0x02;
constexpr unsigned char kModAlt = 0x04;
constexpr unsigned char kModAltGr = 0x40;
constexpr unsigned char kModSendAlt = 0x80;  // the character goes as an ALT code

// What the key dialog shows and returns: list rows (-1 for none) and boxes.
struct TKeyChoice {
    int asciiIndex = -1;
    int keyIndex = -1;
    int shift = 0;
    int ctrl = 0;
    int alt = 0;
    int altGr = 0;
    int sendAlt = 0;
};

// The row of a character in AsciiTable, or of a usage in KeyUsageTable; -1 when absent.
int AsciiRowOf(unsigned char character);
int KeyUsageRowOf(unsigned char usage);

// The list line of one entry: "\t<char>\t<modifiers><key>", "\t<char>\tSend ALT Code",
// with "???" for what the tables do not name.
std::string KeyLineText(const TKeyCodeEntry& entry);
// The lines of the table in ConfigImage.
std::vector<std::string> KeyListLines();

// Entry index of ConfigImage's table (0..47).
TKeyCodeEntry KeyEntry(int index);

// The dialog's presets for an entry; rows absent from the tables preset row 0.
TKeyChoice KeyChoiceOf(const TKeyCodeEntry& entry);
// The modifier byte of a choice (bits 0x08, 0x10, 0x20 have no box and come out clear).
unsigned char ModifiersOf(const TKeyChoice& choice);
// The entry of a choice; no key chosen gives usage 0.
TKeyCodeEntry KeyEntryOf(const TKeyChoice& choice);

// The dialog's "Send ALT code" is offered from V4.04 to 0x0999.
bool SendAltCodeOffered(unsigned firmware);

// True when the table holds 48 entries and Add must refuse.
bool KeyTableFull();

// The edits. Each rewrites keyCount as the number of entries shown (at most
// 48) and returns false, changing nothing, when the index is not listed or
// the table is full.
void LoadDefaultKeys();
bool EditKeyEntry(int index, const TKeyChoice& choice);
bool AddKeyEntry(const TKeyChoice& choice);
bool DeleteKeyEntry(int index);
