/*
 * Reads and edits the key table held in ConfigImage: three bytes per entry (character, modifier
 * bits, usage) starting at kCfgKeyCodes, with the count at kCfgKeyCount. Lookups map entries to
 * rows of the fixed tables for list lines and dialog presets, and map dialog choices back to
 * bytes. Each edit writes its bytes in place and then rewrites the count; reads go through
 * KeyEntryCount and KeyEntry.
 */
#include "app/core/KeyTable.h"

#include <cstring>

#include "app/core/KeyTables.h"
#include "app/core/SetupPages.h"
#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"

namespace {

// Entry index starts 3 * index bytes after kCfgKeyCodes; nothing here checks the index, so the
// callers in this file check it first.
unsigned char* EntryBytes(int index) { return ConfigImage + kCfgKeyCodes + 3 * index; }

const char* AsciiName(unsigned char character) {
    const int row = AsciiRowOf(character);
    return row < 0 ? nullptr : AsciiTable[row].name;
}

void StoreEntry(int index, const TKeyCodeEntry& entry) {
    unsigned char* bytes = EntryBytes(index);
    bytes[0] = entry.ascii;
    bytes[1] = entry.modifiers;
    bytes[2] = entry.usage;
}

}  // namespace

int AsciiRowOf(unsigned char character) {
    for (int i = 0; i < kAsciiRows; ++i) {
        if (AsciiTable[i].character == character) return i;
    }
    return -1;
}

int KeyUsageRowOf(unsigned char usage) {
    for (int i = 0; i < kKeyUsageRows; ++i) {
        if (KeyUsageTable[i].usage == usage) return i;
    }
    return -1;
}

std::string KeyLineText(const TKeyCodeEntry& entry) {
    const char* character = AsciiName(entry.ascii);
    std::string line = "\t";
    line += character ? character : "???";
    line += '\t';
    // An entry sent as an ALT code is listed by its character alone; its usage and its other
    // modifier bits are not shown.
    if (entry.modifiers & kModSendAlt) return line + "Send ALT Code";

    const int keyRow = KeyUsageRowOf(entry.usage);
    if (keyRow < 0) return line + "???";
    // Modifier names come in ModifierTable order, each followed by " + ". For example, bits
    // 0x01|0x02 print two names before the key name.
    for (const TModifierRow& row : ModifierTable) {
        if (entry.modifiers & row.mask) {
            line += row.name;
            line += " + ";
        }
    }
    return line + KeyUsageTable[keyRow].name;
}

std::vector<std::string> KeyListLines() {
    std::vector<std::string> lines;
    const int count = KeyEntryCount();
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) lines.push_back(KeyLineText(KeyEntry(i)));
    return lines;
}

TKeyCodeEntry KeyEntry(int index) {
    if (index < 0 || index >= kMaxKeyEntries) return {};
    const unsigned char* bytes = EntryBytes(index);
    return {bytes[0], bytes[1], bytes[2]};
}

TKeyChoice KeyChoiceOf(const TKeyCodeEntry& entry) {
    TKeyChoice choice;
    const int asciiRow = AsciiRowOf(entry.ascii);
    const int keyRow = KeyUsageRowOf(entry.usage);
    // A character or usage missing from the tables presets row 0 instead of -1, so the dialog
    // always has a selection.
    choice.asciiIndex = asciiRow < 0 ? 0 : asciiRow;
    choice.keyIndex = keyRow < 0 ? 0 : keyRow;
    choice.shift = (entry.modifiers & kModShift) ? 1 : 0;
    choice.ctrl = (entry.modifiers & kModCtrl) ? 1 : 0;
    choice.alt = (entry.modifiers & kModAlt) ? 1 : 0;
    choice.altGr = (entry.modifiers & kModAltGr) ? 1 : 0;
    choice.sendAlt = (entry.modifiers & kModSendAlt) ? 1 : 0;
    return choice;
}

unsigned char ModifiersOf(const TKeyChoice& choice) {
    unsigned char modifiers = 0;
    if (choice.shift) modifiers |= kModShift;
    if (choice.ctrl) modifiers |= kModCtrl;
    if (choice.alt) modifiers |= kModAlt;
    if (choice.altGr) modifiers |= kModAltGr;
    if (choice.sendAlt) modifiers |= kModSendAlt;
    return modifiers;
}

TKeyCodeEntry KeyEntryOf(const TKeyChoice& choice) {
    TKeyCodeEntry entry;
    // An out-of-range index, such as -1 for no selection, leaves the byte at 0.
    if (choice.asciiIndex >= 0 && choice.asciiIndex < kAsciiRows) entry.ascii = AsciiTable[choice.asciiIndex].character;
    entry.modifiers = ModifiersOf(choice);
    if (choice.keyIndex >= 0 && choice.keyIndex < kKeyUsageRows) entry.usage = KeyUsageTable[choice.keyIndex].usage;
    return entry;
}

// The range is inclusive at both ends: 0x0404 and 0x0999 offer it, while 0x0403 and 0x1000 do not.
bool SendAltCodeOffered(unsigned firmware) { return firmware >= 0x0404 && firmware <= 0x0999; }

bool KeyTableFull() { return KeyEntryCount() >= kMaxKeyEntries; }

void LoadDefaultKeys() {
    // Overwrites the first 17 entries and sets the count to 17; entries stored beyond them keep
    // their bytes.
    std::memcpy(EntryBytes(0), DefaultKeySet, sizeof DefaultKeySet);
    ConfigImage[kCfgKeyCount] = kDefaultKeyEntries;
}

bool EditKeyEntry(int index, const TKeyChoice& choice) {
    const int count = KeyEntryCount();
    if (index < 0 || index >= count) return false;
    StoreEntry(index, KeyEntryOf(choice));
    // The count is written back as KeyEntryCount gave it, so a stored count beyond what is listed
    // is replaced.
    ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(count);
    return true;
}

bool AddKeyEntry(const TKeyChoice& choice) {
    if (KeyTableFull()) return false;
    const int count = KeyEntryCount();
    StoreEntry(count, KeyEntryOf(choice));
    ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(count + 1);
    return true;
}

bool DeleteKeyEntry(int index) {
    const int count = KeyEntryCount();
    if (index < 0 || index >= count) return false;
    // memmove is needed because source and target overlap. With count 5 and index 1, entries 2..4
    // (9 bytes) move to 1..3; deleting the last entry moves 0 bytes. The old last entry's bytes
    // stay behind the new count.
    std::memmove(EntryBytes(index), EntryBytes(index + 1), static_cast<std::size_t>(count - 1 - index) * 3);
    ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(count - 1);
    return true;
}
