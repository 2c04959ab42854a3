// The keyboard page in the main dialog against the simulated reader on a
// pseudo-terminal: connect, edit the key table, the rate and the ALT-codes
// flag, Write Config; the reader's memory holds what the page shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/KeyTable.h"
#include "app/ui/CDlgKeyboardKeys.h"
#include "app/ui/CZYNConfigDlg.h"
#include "reader/ConfigMemory.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ListClicks.h"
#include "tests/support/TempDir.h"
#include "tests/sim/SimComPort.h"

namespace {

class KeyboardEndToEndTest : public AppFixture {
protected:
    // The static runner is cleared so no later test runs this test's lambda, and the connection is
    // deleted before its port closes.
    ~KeyboardEndToEndTest() override {
        CDlgKeyboardKeys::runner = nullptr;
        delete CurrentProg;
        CurrentProg = nullptr;
        port.Close();
    }

    SimReader sim;
    SimComPort port{sim, "zyn_keyboard_e2e"};
};

TEST_F(KeyboardEndToEndTest, EditKeyAndWriteConfig) {
    sim.core.FillValidSetup(7);
    // Two three-byte entries: character, modifier byte, key usage; the second one, 'A' with 0x02
    // and usage 4, is shown as "Shift Left + Keyboard a and A".
    const unsigned char keys[] = {'1', 0x00, 30, 'A', 0x02, 4};
    sim.core.config[kCfgKeyCount] = 2;
    std::memcpy(sim.core.config + kCfgKeyCodes, keys, sizeof keys);
    // Bit 0x40 of the mode byte starts clear so the ALT-codes click must set it; the setup
    // checksum is renewed because the memory changed.
    sim.core.config[kCfgModeByte] &= 0xBF;
    sim.core.RenewSetupChecksum();
    sim.v24.SetMode(SimV24Link::Mode::Normal);
    ASSERT_TRUE(port.Open(5));

    CZYNConfigDlg dialog;
    dialog.show();
    dialog.ui.portList->setCurrentIndex(5);
    dialog.ui.connectButton->click();
    ASSERT_NE(CurrentProg, nullptr) << ListText(dialog.ui.protocolList);
    dialog.ui.tabs->setCurrentWidget(dialog.keyboard);
    QApplication::processEvents();

    CTabKeyboard& page = *dialog.keyboard;
    ASSERT_EQ(page.ui.keyList->count(), 2);
    EXPECT_EQ(page.ui.keyList->item(1)->text().toStdString(), "\tA\tShift Left + Keyboard a and A");

    // The runner takes the place of the key dialog's modal run: it picks 'z' and usage 29, ticks
    // Ctrl and presses OK, so the modifier byte becomes 0x02 | 0x01 = 0x03.
    CDlgKeyboardKeys::runner = [](CDlgKeyboardKeys& d) {
        d.show();
        d.ui.asciiList->setCurrentIndex(AsciiRowOf('z'));
        d.ui.keyList->setCurrentIndex(KeyUsageRowOf(29));
        d.ui.ctrlCheck->click();
        d.ui.okButton->click();
        return d.result();
    };
    // The double click on row 1 opens the key dialog through the runner.
    DoubleClickRow(page.ui.keyList, 1);
    EXPECT_EQ(page.ui.keyList->item(1)->text().toStdString(), "\tz\tCtrl Left + Shift Left + Keyboard z and Z");
    page.ui.rateList->setCurrentIndex(5);  // 200 ms
    ASSERT_TRUE(page.ui.sendAltCodesCheck->isEnabled());
    page.ui.sendAltCodesCheck->click();

    dialog.ui.writeConfigButton->click();
    const auto memory = sim.Config();
    EXPECT_EQ(memory[kCfgKeyCount], 2);
    EXPECT_EQ(std::vector<unsigned char>(memory.begin() + kCfgKeyCodes, memory.begin() + kCfgKeyCodes + 6),
              (std::vector<unsigned char>{'1', 0x00, 30, 'z', 0x03, 29}));
    // The rate is stored as two bytes, low byte first.
    EXPECT_EQ(memory[kCfgKeyRate] | memory[kCfgKeyRate + 1] << 8, 200);
    EXPECT_EQ(memory[kCfgModeByte] & 0x40, 0x40);
    // The two-byte checksum, low byte first, must equal the simulator's own checksum over the
    // written memory.
    EXPECT_EQ(memory[kCfgSetupChecksum] | memory[kCfgSetupChecksum + 1] << 8, SimBootloader::SetupChecksum(memory.data()));
    EXPECT_TRUE(sim.Violations().empty());
}

// The key list shows exactly the table that Write Config stores, after any
// read of the configuration: one whose product type is unknown, blank
// memory (a stored count of 255 reads and is written as 48), and a reconnect
// after an import whose keys the list showed until then.
TEST_F(KeyboardEndToEndTest, KeyListShowsTheTableThatIsWrittenAfterAnyRead) {
    const struct {
        const char* name;
        int product;
        bool blank;
        bool importFirst;
    } cases[] = {{"unknown product type", 66, false, false},
                 {"blank memory", 31, true, false},
                 {"reconnect after an import", 66, false, true}};
    TempDir dir;
    // An importable setup holding three key entries.
    const std::string setup = dir.Write("three.zyn.cfg", "DODUZAVIZERAZ KeyCodes=49 0 30; 50 0 31; 51 0 32;\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimReader reader;
        SimDeviceInfo info;
        info.productType = c.product;
        reader.core.SetDeviceInfo(info);
        if (!c.blank) reader.core.FillValidSetup();
        // The key count the list must show: the stored count, capped at 48, so blank memory's 255
        // becomes 48.
        const int stored = std::min<int>(reader.core.config[kCfgKeyCount], 48);
        SimComPort com{reader, "zyn_keyboard_reads"};
        reader.v24.SetMode(SimV24Link::Mode::Normal);
        ASSERT_TRUE(com.Open(5));

        CZYNConfigDlg dialog;
        CTabKeyboard& page = *dialog.keyboard;
        // The import fills the list with its three keys first; the connect must then replace them
        // with the reader's table.
        if (c.importFirst) {
            prompts.paths.push_back(setup);
            dialog.OnBnClickedImport();
            ASSERT_EQ(page.ui.keyList->count(), 3) << ListText(dialog.ui.protocolList);
        }
        dialog.ui.portList->setCurrentIndex(5);
        dialog.ui.connectButton->click();
        ASSERT_NE(CurrentProg, nullptr) << ListText(dialog.ui.protocolList);
        EXPECT_EQ(page.ui.keyList->count(), stored);

        dialog.ui.writeConfigButton->click();
        const auto memory = reader.Config();
        EXPECT_EQ(memory[kCfgKeyCount], stored);
        EXPECT_EQ(memory[kCfgSetupChecksum] | memory[kCfgSetupChecksum + 1] << 8,
                  SimBootloader::SetupChecksum(memory.data()));
        // The connection is deleted while this case's port and reader still exist.
        delete CurrentProg;
        CurrentProg = nullptr;
    }
}

}  // namespace
