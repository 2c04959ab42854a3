// Import and Export through the main dialog: the file dialogs, the protocol,
// the pages after an import; and against the simulated reader, Import, Write
// Config, read back and Export give the same file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ui/CZYNConfigDlg.h"
#include "reader/ConfigMemory.h"
#include "tests/app/AppFixture.h"
#include "tests/sim/SimComPort.h"
#include "tests/support/Bounded.h"
#include "tests/support/ReadAll.h"

namespace {

const char* const kSetupText =
    "DODUZAVIZERAZ // a setup\n"
    "OperationMode=2 V24AppendLF=1\n"
    "V24Baudrate=38400 V24Parity=EVEN\n"
    "StartupLEDGreen=BLINK StartupLEDRed=OFF StartupVolume=3 StartupBeep=SUCCESS\n"
    "KeyRate=100 SendALTCodes=1\n"
    "KeyCodes='a' 0 4; 'B' 2 5;\n"
    "Script=24 1 0\n"
    "Secrets=5 6 7\n";

class SetupFileDialogTest : public AppFixture {
protected:
    SetupFileDialogTest() { SetConfigWord(kCfgFirmwareVersion, 0x0430); }

    static void Click(QPushButton* button) {
        button->setEnabled(true);  // Import and Export are offered while a reader is connected
        button->click();
    }

    TempDir dir;
};

TEST_F(SetupFileDialogTest, ImportShowsTheValuesOnThePages) {
    CZYNConfigDlg dialog;
    const std::string path = dir.Write("setup.zyn.cfg", kSetupText);
    prompts.paths.push_back(path);
    Click(dialog.ui.importButton);

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "open");
    EXPECT_EQ(prompts.asked[0].text, "ZYN Configuration Files (*.zyn.cfg)|All Files (*)");
    EXPECT_NE(ListText(dialog.ui.protocolList).find(AsLogged({"\nImporting setup from '" + path + "'\n", "Ready.\n"})),
              std::string::npos)
        << ListText(dialog.ui.protocolList);

    EXPECT_TRUE(dialog.opMode->ui.transparentComRadio->isChecked());
    EXPECT_FALSE(dialog.v24->ui.defaultSettingsCheck->isChecked());
    EXPECT_EQ(dialog.v24->ui.baudList->currentText().toStdString(), "38400");
    EXPECT_EQ(dialog.v24->ui.parityList->currentText().toStdString(), "Even");
    EXPECT_TRUE(dialog.v24->ui.appendLineFeedCheck->isChecked());
    EXPECT_EQ(dialog.transparent->ui.greenList->currentText().toStdString(), "Blink");
    EXPECT_EQ(dialog.transparent->ui.redList->currentText().toStdString(), "Off");
    EXPECT_EQ(dialog.transparent->ui.volumeList->currentText().toStdString(), "75%");
    EXPECT_EQ(dialog.transparent->ui.beepList->currentText().toStdString(), "Success");
    EXPECT_TRUE(dialog.keyboard->ui.sendAltCodesCheck->isChecked());
    EXPECT_EQ(dialog.keyboard->ui.keyList->count(), 2);
    EXPECT_EQ(SecretCount, 3);
}

TEST_F(SetupFileDialogTest, FailedImportKeepsImageAndPages) {
    CZYNConfigDlg dialog;
    const std::string path = dir.Write("bad.zyn.cfg", "DODUZAVIZERAZ\nOperationMode=1 Secrets=1\nStartupBeep=low\n");
    unsigned char before[kConfigSize];
    std::memcpy(before, ConfigImage, kConfigSize);
    prompts.paths.push_back(path);
    Click(dialog.ui.importButton);

    const std::string log = ListText(dialog.ui.protocolList);
    // However long the folder, the line shows the file's own name, the line
    // number and the whole reason.
    const auto error = log.find("\nError: ");
    ASSERT_NE(error, std::string::npos) << log;
    const std::string line = log.substr(error + 1, log.find('\n', error + 1) - error - 1);
    EXPECT_TRUE(line.ends_with("/bad.zyn.cfg(3): 'low' is not supported")) << line;
    EXPECT_EQ(log.find("Ready."), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(before, ConfigImage, kConfigSize), 0);
    EXPECT_EQ(SecretCount, 0);
    EXPECT_TRUE(dialog.opMode->ui.intelligentComRadio->isChecked());
}

TEST_F(SetupFileDialogTest, ExportToAFolderThatCannotBeWritten) {
    CZYNConfigDlg dialog;
    const std::string path = dir.Write("plain", "x") + "/setup.zyn.cfg";
    prompts.paths.push_back(path);
    Click(dialog.ui.exportButton);

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "save");
    EXPECT_EQ(prompts.asked[0].text, "ZYN Configuration Files (*.zyn.cfg)|All Files (*)");
    const std::string log = ListText(dialog.ui.protocolList);
    EXPECT_NE(log.find(AsLogged({"\nExporting setup to '" + path + "'\n", "Unable to open file '" + path + "'\n"})),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Ready."), std::string::npos) << log;
}

// Import and Export start where a setup file was last chosen, Select Script
// where a script was; at first both start in the working directory. A
// cancelled dialog changes nothing.
TEST_F(SetupFileDialogTest, FileDialogsStartInTheFolderLastUsed) {
    CZYNConfigDlg dialog;
    const std::string cwd = std::filesystem::current_path().string();
    const std::string setups = dir.Path("setups");
    const std::string scripts = dir.Path("scripts");
    std::filesystem::create_directories(setups);
    std::filesystem::create_directories(scripts);
    const std::string setup = dir.Write("setups/a.zyn.cfg", "DODUZAVIZERAZ\n");

    prompts.paths = {"", setup, setups + "/b.zyn.cfg", scripts + "/s.zyn.c", "", ""};
    Click(dialog.ui.importButton);                                            // cancelled
    Click(dialog.ui.importButton);                                            // setups/a
    Click(dialog.ui.exportButton);                                            // setups/b
    dialog.scripting->ui.selectScriptButton->click();                         // scripts/s
    dialog.scripting->ui.selectScriptButton->click();                         // cancelled
    Click(dialog.ui.importButton);                                            // cancelled

    std::vector<std::string> folders;
    for (const auto& a : prompts.asked) folders.push_back(a.kind + " " + a.folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"open " + cwd, "open " + cwd, "save " + setups, "open " + cwd,
                                                 "open " + scripts, "open " + setups}));
}

// Import a file, Write Config, and the reader holds it; connect again, which
// reads it back, and Export: the same file as exported before the write, but
// for the secrets, which are never read from a reader.
TEST_F(SetupFileDialogTest, ImportWriteReadBackExport) {
    SimReader sim;
    SimComPort port{sim, "zyn_setupfile_e2e"};
    sim.core.FillValidSetup(5);
    sim.v24.SetMode(SimV24Link::Mode::Normal);
    ASSERT_TRUE(port.Open(5));

    {
        CZYNConfigDlg dialog;
        dialog.ui.portList->setCurrentIndex(5);
        dialog.ui.connectButton->click();
        ASSERT_NE(CurrentProg, nullptr) << ListText(dialog.ui.protocolList);

        prompts.paths.push_back(dir.Write("setup.zyn.cfg", kSetupText));
        dialog.ui.importButton->click();
        prompts.paths.push_back(dir.Path("before.zyn.cfg"));
        dialog.ui.exportButton->click();
        dialog.ui.writeConfigButton->click();
        const std::string log = ListText(dialog.ui.protocolList);
        ASSERT_EQ(log.find("Error"), std::string::npos) << log;

        EXPECT_EQ(sim.core.config[kCfgModeByte], 0xCA);  // mode 2, green blink, red off, ALT codes, LF
        EXPECT_EQ(sim.core.config[kCfgV24Byte], 0x29);
        EXPECT_EQ(sim.core.config[kCfgSoundByte], 0x13);
        EXPECT_EQ(sim.core.config[kCfgKeyCount], 2);
        EXPECT_EQ(sim.core.config[kCfgKeyCodes + 3], 'B');
        EXPECT_EQ(sim.core.config[kCfgScript], 24);
        EXPECT_EQ(sim.core.config[kCfgSecretBytes + 2], 7);

        dialog.ui.restartButton->click();
        delete CurrentProg;
        CurrentProg = nullptr;
    }
    std::memset(ConfigImage, 0, sizeof ConfigImage);
    SecretCount = 0;
    sim.v24.SetMode(SimV24Link::Mode::Normal);
    CZYNConfigDlg dialog;
    dialog.ui.portList->setCurrentIndex(5);
    dialog.ui.connectButton->click();
    ASSERT_NE(CurrentProg, nullptr) << ListText(dialog.ui.protocolList);
    prompts.paths.push_back(dir.Path("after.zyn.cfg"));
    dialog.ui.exportButton->click();
    // The reader's secrets are not read back: the files differ in them only.
    const std::string before = ReadAll(dir.Path("before.zyn.cfg"));
    const std::string after = ReadAll(dir.Path("after.zyn.cfg"));
    ASSERT_NE(before.find("Secrets=\n5 6 7\n"), std::string::npos) << before;
    EXPECT_EQ(after.substr(0, after.find("Secrets=")), before.substr(0, before.find("Secrets=")));
    EXPECT_EQ(after.substr(after.find("Secrets=")), "Secrets=\n");
    delete CurrentProg;
    CurrentProg = nullptr;
    port.Close();
}

}  // namespace
