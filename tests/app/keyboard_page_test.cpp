// The keyboard page and the key dialog driven through their widgets: the key
// list, Default, Add, edit by double click, Delete, the firmware rules, and
// stored counts above the 48 entries that the table holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/core/KeyTable.h"
#include "app/core/KeyTables.h"
#include "app/core/SetupPages.h"
#include "app/ui/CDlgKeyboardKeys.h"
#include "app/ui/CTabKeyboard.h"
#include "reader/ConfigMemory.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ListClicks.h"
#include "tests/reader/LogCapture.h"

namespace {

// Shows a sized keyboard page with the firmware word set to 0x0420. Every key dialog the page
// opens goes through runner, which counts it, shows it, runs the test's script on it and hands the
// dialog's result() back to the page.
class KeyboardPageTest : public AppFixture {
protected:
    KeyboardPageTest() {
        SetConfigWord(kCfgFirmwareVersion, 0x0420);
        page.resize(560, 380);
        page.show();
        QApplication::processEvents();
        // The runner takes the place of the dialog's own run. The script drives the widgets while
        // the dialog is visible, and whatever result() holds after the script is what the page
        // acts on.
        CDlgKeyboardKeys::runner = [this](CDlgKeyboardKeys& dialog) {
            ++opened;
            dialog.show();
            QApplication::processEvents();
            // With no script set, the dialog is shown and hidden untouched.
            if (script) script(dialog);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
    }
    // Cleared so that no later test calls a runner that still captures this destroyed fixture.
    ~KeyboardPageTest() override { CDlgKeyboardKeys::runner = nullptr; }

    // Writes the entries straight into the image, three bytes each (ascii, modifiers, usage) from
    // kCfgKeyCodes, then sets the count byte to the number given and rebuilds the list. For
    // example, two entries fill bytes 0..5 after kCfgKeyCodes and set the count to 2.
    void SetEntries(std::initializer_list<TKeyCodeEntry> entries) {
        int i = 0;
        for (const TKeyCodeEntry& e : entries) {
            ConfigImage[kCfgKeyCodes + 3 * i] = e.ascii;
            ConfigImage[kCfgKeyCodes + 3 * i + 1] = e.modifiers;
            ConfigImage[kCfgKeyCodes + 3 * i + 2] = e.usage;
            ++i;
        }
        ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(i);
        page.FillKeyList();
    }

    // Text of each list row in order, exactly as the page rendered it.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < page.ui.keyList->count(); ++i) lines.push_back(page.ui.keyList->item(i)->text().toStdString());
        return lines;
    }

    // Reads entry i's three stored bytes back from the image, so they can be compared with a
    // vector literal.
    static std::vector<unsigned char> Entry(int i) {
        return {ConfigImage[kCfgKeyCodes + 3 * i], ConfigImage[kCfgKeyCodes + 3 * i + 1], ConfigImage[kCfgKeyCodes + 3 * i + 2]};
    }

    TPageValues values;
    CTabKeyboard page{values};
    int opened = 0;
    // Optional per-test steps, run on each dialog the page opens.
    std::function<void(CDlgKeyboardKeys&)> script;
};

// Lines read as tab, character name, tab, modifier names joined by " + ", then the key name. Row
// 10 is 'A' because the ten digits come first.
TEST_F(KeyboardPageTest, DefaultOnEmptyTable) {
    page.ui.defaultButton->click();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines.front(), "\t0\tKeyboard 0 and )");
    EXPECT_EQ(lines[10], "\tA\tShift Left + Keyboard a and A");
    EXPECT_EQ(lines.back(), "\tReturn\tKeyboard ENTER");
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 17);
    EXPECT_EQ(std::memcmp(ConfigImage + kCfgKeyCodes, DefaultKeySet, sizeof DefaultKeySet), 0);
}

TEST_F(KeyboardPageTest, ModifierNamesInTableOrder) {
    SetEntries({{'A', 0x03, 4}, {'B', 0x82, 5}, {0x01, 0x00, 4}});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\tA\tCtrl Left + Shift Left + Keyboard a and A", "\tB\tSend ALT Code",
                                                 "\t???\tKeyboard a and A"}));
}

// Entry 1 is stored with 0x20, Shift Right, which has no box in the dialog. It opens with Shift
// unchecked, and OK writes it back as 0x00.
TEST_F(KeyboardPageTest, EditStoresOnlyTheDialogsBits) {
    SetEntries({{'0', 0x00, 39}, {'A', 0x20, 4}});
    script = [](CDlgKeyboardKeys& d) {
        EXPECT_EQ(d.ui.asciiList->currentText(), "A");
        EXPECT_EQ(d.ui.keyList->currentText(), "Keyboard a and A");
        EXPECT_FALSE(d.ui.shiftCheck->isChecked());
        d.ui.okButton->click();
    };
    DoubleClickRow(page.ui.keyList, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Entry(1), (std::vector<unsigned char>{'A', 0x00, 4}));
    EXPECT_EQ(Lines().back(), "\tA\tKeyboard a and A");

    // Shift and Alt Gr chosen on another character and key; Abbrechen leaves the entry.
    script = [](CDlgKeyboardKeys& d) {
        // Shift plus Alt Gr give 0x02 | 0x40 = 0x42, stored together with usage 52 from the chosen
        // key row.
        d.ui.asciiList->setCurrentIndex(AsciiRowOf('"'));
        d.ui.keyList->setCurrentIndex(KeyUsageRowOf(52));
        d.ui.shiftCheck->click();
        d.ui.altGrCheck->click();
        d.ui.okButton->click();
    };
    DoubleClickRow(page.ui.keyList, 0);
    EXPECT_EQ(Entry(0), (std::vector<unsigned char>{'"', 0x42, 52}));
    EXPECT_EQ(Lines().front(), "\t\"\tShift Left + Alt Right + Keyboard ' and \"");
    // Cancelling after ticking Ctrl leaves entry 0 and the count unchanged.
    script = [](CDlgKeyboardKeys& d) {
        d.ui.ctrlCheck->click();
        d.ui.cancelButton->click();
    };
    DoubleClickRow(page.ui.keyList, 0);
    EXPECT_EQ(Entry(0), (std::vector<unsigned char>{'"', 0x42, 52}));
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 2);
}

// Each case sets the firmware word, reapplies the setup and refreshes the page. In these cases the
// page box is on from 0x0403 upward, and the dialog box only for 0x0404 and 0x0999. So 0x0A00
// enables the page box but not the dialog's.
TEST_F(KeyboardPageTest, FirmwareRules) {
    const struct {
        unsigned firmware;
        bool pageBox;
        bool dialogBox;
    } cases[] = {
        {0x0402, false, false}, {0x0403, true, false}, {0x0404, true, true}, {0x0999, true, true}, {0x0A00, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        SetConfigWord(kCfgFirmwareVersion, c.firmware);
        ApplySetup(values);
        page.UpdateData(false);
        EXPECT_EQ(page.ui.sendAltCodesCheck->isEnabled(), c.pageBox);
        // The script captures c by reference, which is fine because it only runs during the Add
        // click in the same iteration.
        script = [&c](CDlgKeyboardKeys& d) {
            EXPECT_EQ(d.ui.sendAltCheck->isEnabled(), c.dialogBox);
            if (c.dialogBox) {
                // "Send ALT code" takes the key and its modifiers out of play.
                d.ui.sendAltCheck->click();
                EXPECT_FALSE(d.ui.keyList->isEnabled());
                EXPECT_FALSE(d.ui.altGrCheck->isEnabled());
                d.ui.sendAltCheck->click();
            }
            EXPECT_TRUE(d.ui.keyList->isEnabled());
            EXPECT_TRUE(d.ui.shiftCheck->isEnabled());
            // Every Add is cancelled, so all five dialogs open yet the count stays 0.
            d.ui.cancelButton->click();
        };
        page.ui.addButton->click();
    }
    EXPECT_EQ(opened, 5);
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 0);
}

// OK with no character chosen gives an error prompt and keeps the dialog open. With a character
// but no key, a second prompt asks for a key. Ticking Send ALT then lets OK through, storing
// modifiers 0x80 and usage 0.
TEST_F(KeyboardPageTest, AddChecksTheInputAndStoresAltCodeWithoutKey) {
    script = [this](CDlgKeyboardKeys& d) {
        d.ui.okButton->click();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "error");
        EXPECT_EQ(prompts.asked[0].caption, "Error");
        EXPECT_EQ(prompts.asked[0].text, "Please specify a ASCII character.");
        EXPECT_TRUE(d.isVisible());
        d.ui.cancelButton->click();
    };
    page.ui.addButton->click();
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 0);
    EXPECT_EQ(page.ui.keyList->count(), 0);

    script = [this](CDlgKeyboardKeys& d) {
        d.ui.asciiList->setCurrentIndex(AsciiRowOf('~'));
        d.ui.okButton->click();
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(prompts.asked[1].text, "Please specify a keyboard key.");
        EXPECT_TRUE(d.isVisible());
        d.ui.sendAltCheck->click();
        d.ui.okButton->click();
    };
    page.ui.addButton->click();
    // No third prompt appears, because the Send ALT entry passed the check.
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 1);
    EXPECT_EQ(Entry(0), (std::vector<unsigned char>{'~', 0x80, 0}));
    EXPECT_EQ(Lines(), std::vector<std::string>{"\t~\tSend ALT Code"});
}

// Deleting row 1 of four moves entries 2 and 3 down one slot and lowers the count to 3.
TEST_F(KeyboardPageTest, DeleteMovesTheFollowingEntriesDown) {
    SetEntries({{'a', 0, 4}, {'b', 0, 5}, {'c', 0, 6}, {'d', 0, 7}});
    ClickRow(page.ui.keyList, 1);
    page.ui.deleteButton->click();
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 3);
    EXPECT_EQ(Entry(1), (std::vector<unsigned char>{'c', 0, 6}));
    EXPECT_EQ(Entry(2), (std::vector<unsigned char>{'d', 0, 7}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\ta\tKeyboard a and A", "\tc\tKeyboard c and C", "\td\tKeyboard d and D"}));
    // Nothing selected after the rebuild: Delete does nothing.
    page.ui.deleteButton->click();
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 3);
}

// Ctrl+click on the selected line clears the selection but keeps the current
// row: Delete and the edit act on the selection only.
TEST_F(KeyboardPageTest, DeleteAndEditNeedASelection) {
    SetEntries({{'a', 0, 4}, {'b', 0, 5}});
    ClickRow(page.ui.keyList, 1);
    const QPoint at = page.ui.keyList->visualItemRect(page.ui.keyList->item(1)).center();
    // Control-click takes the clicked item out of the selection, while it stays the current row.
    QTest::mouseClick(page.ui.keyList->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(page.ui.keyList->currentRow(), 1);
    ASSERT_TRUE(page.ui.keyList->selectedItems().isEmpty());

    page.ui.deleteButton->click();
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 2);
    // Called directly so that no click selects the row again.
    page.OnLbnDblclkKeyList();
    EXPECT_EQ(opened, 0);
}

// A stored count above 48 lists the 48 entries and leaves the byte alone;
// reading never goes past the table, and the first edit stores what is shown.
TEST_F(KeyboardPageTest, CountAboveTheTable) {
    // Fills all 48 slots with letters cycling A..Z and usages 4..29 in step. Slot 47 gets 'A' + 47
    // % 26 = 'V' and usage 4 + 21 = 25, the v key, which is the last line checked below.
    for (int i = 0; i < kMaxKeyEntries; ++i) {
        ConfigImage[kCfgKeyCodes + 3 * i] = static_cast<unsigned char>('A' + i % 26);
        ConfigImage[kCfgKeyCodes + 3 * i + 2] = static_cast<unsigned char>(4 + i % 26);
    }
    // Marks the bytes after the table so the test can tell whether reading or writing strays past
    // it.
    for (int i = kCfgScript; i < kCfgSetupEnd; ++i) ConfigImage[i] = 0xEE;  // script bytes, no valid entries
    // A count just above 48, a mid-range count and the byte's maximum all list exactly 48 lines
    // and leave the stored byte untouched. Add refuses with a log line and opens no dialog.
    for (int count : {49, 200, 255}) {
        SCOPED_TRACE(count);
        ConfigImage[kCfgKeyCount] = static_cast<unsigned char>(count);
        ApplySetup(values);
        page.FillKeyList();
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 48u);
        EXPECT_EQ(lines.back(), "\tV\tKeyboard v and V");
        EXPECT_EQ(ConfigImage[kCfgKeyCount], count);

        LogCapture log(ProtocolLog, LogLevelInfo);
        page.ui.addButton->click();
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(log.Contains("Key table is full (48 entries).")) << log.Text();
        EXPECT_EQ(ConfigImage[kCfgKeyCount], count);
    }

    // Accepting an edit of row 47 rewrites the count to the 48 entries shown.
    script = [](CDlgKeyboardKeys& d) { d.ui.okButton->click(); };
    DoubleClickRow(page.ui.keyList, 47);
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 48);
    // The count is pushed back to 255 to check Delete against the clamped 48. Deleting the last
    // row leaves 47, and the marked bytes after the table stay intact.
    ConfigImage[kCfgKeyCount] = 255;
    page.FillKeyList();
    ClickRow(page.ui.keyList, 47);
    page.ui.deleteButton->click();
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 47);
    EXPECT_EQ(page.ui.keyList->count(), 47);
    for (int i = kCfgScript; i < kCfgSetupEnd; ++i) ASSERT_EQ(ConfigImage[i], 0xEE) << i;
}

// Default gives 17 entries, and 31 Adds then fill the table to 48. The last Add picks ASCII row
// 47, 'i' after Return, Tab, Space, the ten digits, 26 capitals and a..h, and key row 47, the ;
// and : key.
TEST_F(KeyboardPageTest, AddOnAFullTableWritesNothing) {
    page.ui.defaultButton->click();
    for (int i = 17; i < kMaxKeyEntries; ++i) {
        script = [i](CDlgKeyboardKeys& d) {
            d.ui.asciiList->setCurrentIndex(i);
            d.ui.keyList->setCurrentIndex(i);
            d.ui.okButton->click();
        };
        page.ui.addButton->click();
    }
    ASSERT_EQ(ConfigImage[kCfgKeyCount], 48);
    EXPECT_EQ(Lines().back(), "\ti\tKeyboard ; and :");
    // The whole image is copied so the refused Add can be shown to change no byte anywhere.
    unsigned char before[kConfigSize];
    std::memcpy(before, ConfigImage, sizeof before);
    const int dialogs = opened;

    LogCapture log(ProtocolLog, LogLevelInfo);
    page.ui.addButton->click();
    EXPECT_EQ(opened, dialogs);
    // The log holds exactly the single refusal line.
    EXPECT_EQ(log.Text(), "Key table is full (48 entries).\n");
    EXPECT_EQ(std::memcmp(before, ConfigImage, sizeof before), 0);
    EXPECT_EQ(page.ui.keyList->count(), 48);
}

TEST_F(KeyboardPageTest, RateAndAltCodesAreWired) {
    // A rate of 300 shows as the "500" entry of the list.
    page.SetKeyRate(300);
    EXPECT_EQ(page.ui.rateList->currentText(), "500");
    values.sendAltCodes = 1;
    values.sendAltEnabled = true;
    // UpdateData(false) pushes values to the widgets; UpdateData(true) below reads them back into
    // values.
    page.UpdateData(false);
    EXPECT_TRUE(page.ui.sendAltCodesCheck->isChecked());
    page.ui.rateList->setCurrentIndex(2);
    // Clicking the checked box clears it, so sendAltCodes reads back 0.
    page.ui.sendAltCodesCheck->click();
    page.UpdateData(true);
    EXPECT_EQ(values.rateIndex, 2);
    EXPECT_EQ(values.sendAltCodes, 0);
}

}  // namespace
