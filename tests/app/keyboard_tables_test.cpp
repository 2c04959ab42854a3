// The fixed tables of keyboard emulation and the list lines made from them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/core/KeyTable.h"
#include "app/core/KeyTables.h"

namespace {

// Each character appears once, and each row above Space is named by its own character. Those rows
// run digits, capitals, lower case, then punctuation, after the three leading rows Return, Tab and
// Space.
TEST(KeyboardTablesTest, AsciiTableOrderAndNames) {
    std::string order;
    std::set<int> seen;
    for (const TAsciiRow& row : AsciiTable) {
        EXPECT_TRUE(seen.insert(row.character).second) << row.name;
        if (row.character > 32) {
            EXPECT_EQ(std::string(row.name), std::string(1, static_cast<char>(row.character)));
            order += static_cast<char>(row.character);
        }
    }
    EXPECT_STREQ(AsciiTable[0].name, "Return");
    EXPECT_EQ(AsciiTable[0].character, 13);
    EXPECT_STREQ(AsciiTable[1].name, "Tab");
    EXPECT_EQ(AsciiTable[1].character, 9);
    EXPECT_STREQ(AsciiTable[2].name, "Space");
    EXPECT_EQ(AsciiTable[2].character, 32);
    EXPECT_EQ(order,
              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
              "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
}

// Usages are unique, and rows 0..25 map a..z to usages 4..29. The spot checks show the rows are
// not sorted by usage: ENTER (40) comes before SPACE (44), SPACE before ESCAPE (41), and Keypad
// A..F from 188 follow Keypad 0 and Insert (98).
TEST(KeyboardTablesTest, KeyUsageTableOrderAndSpelling) {
    std::set<int> usages;
    for (const TKeyUsageRow& row : KeyUsageTable) EXPECT_TRUE(usages.insert(row.usage).second) << row.name;
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(KeyUsageTable[i].usage, 4 + i);
        EXPECT_EQ(std::string(KeyUsageTable[i].name), std::string("Keyboard ") + char('a' + i) + " and " + char('A' + i));
    }
    const struct {
        int row;
        int usage;
        const char* name;
    } rows[] = {
        {26, 30, "Keyboard 1 and !"},  {31, 35, "Keyboard 6 and ^"},
        {35, 39, "Keyboard 0 and )"},  {36, 40, "Keyboard ENTER"},
        {37, 44, "Keyboard SPACE"},    {38, 41, "Keyboard ESCAPE"},
        {39, 42, "Keyboard DELETE"},   {40, 43, "Keyboard TAB"},
        {41, 45, "Keyboard - and _"},  {45, 49, "Keyboard \\ and |"},
        {46, 50, "Keyboard # and ~ (None US)"}, {47, 51, "Keyboard ; and :"},
        {48, 52, "Keyboard ' and \""}, {49, 53, "Keyboard ` and ~"},
        {52, 56, "Keyboard / and ?"},  {53, 88, "Keypad ENTER"},
        {54, 89, "Keypad 1 and End"},  {55, 90, "Keypad 2 and Down Arrow"},
        {56, 91, "Keypad 3 and PageDn"}, {58, 93, "Keypad 5"},
        {59, 94, "Keypad 6 and Right Arrow"}, {63, 98, "Keypad 0 and Insert"},
        {64, 188, "Keypad A"},         {69, 193, "Keypad F"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(KeyUsageTable[r.row].usage, r.usage);
        EXPECT_STREQ(KeyUsageTable[r.row].name, r.name);
    }
}

// Modifier row i has mask 1 << i, so row 6, Alt Right, is 0x40. The default set is 17 three-byte
// entries: digits with no modifier, A..F with 2 (Shift Left), then Return with usage 40.
TEST(KeyboardTablesTest, ModifiersAndDefaultSet) {
    const char* const names[] = {"Ctrl Left", "Shift Left", "Alt Left", "GUI Left", "Ctrl Right", "Shift Right", "Alt Right"};
    for (int i = 0; i < kModifierRows; ++i) {
        EXPECT_EQ(ModifierTable[i].mask, 1 << i);
        EXPECT_STREQ(ModifierTable[i].name, names[i]);
    }
    const unsigned char expected[] = {'0', 0, 39, '1', 0, 30, '2', 0, 31, '3', 0, 32, '4', 0, 33, '5', 0, 34,
                                      '6', 0, 35, '7', 0, 36, '8', 0, 37, '9', 0, 38, 'A', 2, 4,  'B', 2, 5,
                                      'C', 2, 6,  'D', 2, 7,  'E', 2, 8,  'F', 2, 9,  13,  0, 40};
    ASSERT_EQ(sizeof expected, sizeof DefaultKeySet);
    EXPECT_EQ(std::memcmp(expected, DefaultKeySet, sizeof expected), 0);
}

TEST(KeyboardTablesTest, LineTexts) {
    const struct {
        TKeyCodeEntry entry;
        const char* line;
    } cases[] = {
        {{'A', 0x02, 4}, "\tA\tShift Left + Keyboard a and A"},
        {{13, 0x00, 40}, "\tReturn\tKeyboard ENTER"},
        {{'A', 0x03, 4}, "\tA\tCtrl Left + Shift Left + Keyboard a and A"},
        {{'~', 0x7F, 53}, "\t~\tCtrl Left + Shift Left + Alt Left + GUI Left + Ctrl Right + Shift Right + Alt Right + Keyboard ` and ~"},
        {{'A', 0x82, 4}, "\tA\tSend ALT Code"},
        {{0x01, 0x80, 0}, "\t???\tSend ALT Code"},
        {{'A', 0x02, 0}, "\tA\t???"},
        {{'A', 0x02, 99}, "\tA\t???"},
        {{0xFF, 0x01, 4}, "\t???\tCtrl Left + Keyboard a and A"},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyLineText(c.entry), c.line);
}

TEST(KeyboardTablesTest, ChoiceRoundTrip) {
    // Bits without a box in the dialog come back clear; unknown rows preset row 0.
    const TKeyChoice choice = KeyChoiceOf({0x7F, 0xFF, 200});
    // 0x7F is not in the ASCII table and usage 200 is not in the key table, so both land on row 0.
    // Of 0xFF, the bits 0x08, 0x10 and 0x20 are dropped.
    EXPECT_EQ(choice.asciiIndex, 0);
    EXPECT_EQ(choice.keyIndex, 0);
    EXPECT_EQ(ModifiersOf(choice), 0x02 | 0x01 | 0x04 | 0x40 | 0x80);
    // 'z' with 0x41 (Ctrl Left plus Alt Right) and usage 29 survives the round trip unchanged.
    const TKeyCodeEntry entry = KeyEntryOf(KeyChoiceOf({'z', 0x41, 29}));
    EXPECT_EQ(entry.ascii, 'z');
    EXPECT_EQ(entry.modifiers, 0x41);
    EXPECT_EQ(entry.usage, 29);
    TKeyChoice noKey;
    noKey.asciiIndex = 2;
    noKey.sendAlt = 1;
    // With sendAlt set and no key chosen, usage 0 is stored; ASCII row 2 is Space.
    EXPECT_EQ(KeyEntryOf(noKey).usage, 0);
    EXPECT_EQ(KeyEntryOf(noKey).ascii, ' ');
}

}  // namespace
