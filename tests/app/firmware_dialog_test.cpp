// Programming from the Firmware page of the main dialog, against the
// simulated reader on a pseudo-terminal linked as COM5: connect lists the
// image, the question, the success and failure lines, the restart and the
// state of the dialog afterwards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/CZYNConfigDlg.h"
#include "objlib/ProgramDir.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "tests/app/AppFixture.h"
#include "tests/reader/BixWriter.h"
#include "tests/sim/SimComPort.h"

namespace {

// Keeps each beep kind in call order, so a test can check that a command ended with exactly one
// beep of the expected kind.
class RecordingBeeper : public platform::Beeper {
public:
    void Beep(platform::BeepKind kind) override { kinds.push_back(kind); }
    std::vector<platform::BeepKind> kinds;
};

// Code of 0x400 bytes from address 0: eight flash pages; with far, two more
// bytes at 0x4000, which need the large flash.
std::string Image(bool far = false) {
    // Value i is (i * 5 + 1) & 0xFF; for the last address 0x3FF that is 5116 & 0xFF = 0xFC, the
    // byte the success test reads back from the simulated flash.
    std::vector<std::uint32_t> code(0x400);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = (i * 5 + 1) & 0xFF;
    BixWriter w;
    std::vector<std::uint32_t> info;
    // Sixteen info values, 0x30 to 0x3F, go to FlashInfo with the description that the list item
    // shows.
    for (std::uint32_t i = 0; i < 16; ++i) info.push_back(0x30 + i);
    w.FlashInfo(2, 31, "Test firmware", info);
    w.Segment("code").Block(0, code);
    if (far) w.Block(0x4000, {0xAA, 0xBB});
    return w.Bytes();
}

class FirmwareDialogTest : public AppFixture {
protected:
    // The simulated reader is filled and set to Normal mode before the pseudo-terminal opens as
    // COM5; the program folder is given with a trailing slash, so an image path is that folder
    // followed by the file name.
    void SetUp() override {
        sim.core.FillValidSetup(3);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        ASSERT_TRUE(port.Open(5));
        dialog = std::make_unique<CZYNConfigDlg>();
        std::filesystem::create_directories(home.Path("program"));
        SetProgramDir((home.Path("program") + "/").c_str());
    }
    // The dialog goes first, then any connection it left, then the port; the program folder is
    // reset to "" so no later fixture sees this temporary folder.
    void TearDown() override {
        dialog.reset();
        delete CurrentProg;
        CurrentProg = nullptr;
        port.Close();
        SetProgramDir("");
    }

    // Writes the image, connects on COM5 and selects the listed image.
    void ConnectWith(const std::string& image) {
        home.Write("program/test.bix", image);
        // Index 5 of the port list is COM5, the name port.Open(5) linked.
        dialog->ui.portList->setCurrentIndex(5);
        dialog->ui.connectButton->click();
        ASSERT_NE(CurrentProg, nullptr) << Protocol();
        ASSERT_EQ(dialog->firmware->ui.imageList->count(), 1) << Protocol();
        EXPECT_EQ(dialog->firmware->ui.imageList->item(0)->text().toStdString(), "Test firmware (test.bix)");
        EXPECT_NE(Protocol().find("Searching compatible flash images: 1 image found\n"), std::string::npos);
        dialog->firmware->ui.imageList->setCurrentRow(0);
        // Protocol() starts at this line, so the next message, which lands on it, is part of the
        // text the tests compare.
        mark = dialog->ui.protocolList->count() - 1;  // the open last line
    }
    // The protocol since the connect.
    std::string Protocol() const {
        // Lines from mark on, joined by "\n"; a message ending in a newline leaves an empty open
        // line after it, so "Programming have be canceled.\n" is that line plus the empty one.
        std::string text;
        for (int i = mark; i < dialog->ui.protocolList->count(); ++i) {
            if (i > mark) text += '\n';
            text += dialog->ui.protocolList->item(i)->text().toStdString();
        }
        return text;
    }
    // Polls every 5 ms for up to 5000 ms of platform time and returns on timeout without failing,
    // leaving the verdict to the next check of the mode.
    void WaitForNormalMode() {
        const auto until = platform::NowMs() + 5000;
        while (sim.Mode() != SimV24Link::Mode::Normal && platform::NowMs() < until) platform::SleepMs(5);
    }

    SimReader sim;
    SimComPort port{sim, "zyn_fwdlg"};
    RecordingBeeper beeper;
    platform::ScopedBeeper beeperScope{beeper};
    std::unique_ptr<CZYNConfigDlg> dialog;
    int mark = 0;
};

// True when text ends in "Time: <seconds>.<three digits> seconds\n".
bool EndsWithTimeLine(const std::string& text) {
    // rfind takes the last "Time: "; for "Time: 61.005 seconds\n" line is "61.005 seconds\n", dot
    // is 2, and substr(6) is " seconds\n", so at least one digit before the dot, three after it
    // and nothing more are required.
    const auto at = text.rfind("Time: ");
    if (at == std::string::npos) return false;
    const std::string line = text.substr(at + 6);
    const auto dot = line.find('.');
    if (dot == 0 || dot == std::string::npos || line.substr(dot + 4) != " seconds\n") return false;
    // Indices 0 to dot + 3, all but the dot itself, must be digits.
    for (std::size_t i = 0; i < dot + 4; ++i) {
        if (i != dot && (line[i] < '0' || line[i] > '9')) return false;
    }
    return true;
}

TEST_F(FirmwareDialogTest, QuestionNoThenYesProgramsAndRestarts) {
    ConnectWith(Image());
    CTabFirmware& page = *dialog->firmware;

    // The first click is answered No: only the canceled line appears and no request with code 0x02
    // reaches the reader.
    prompts.answers = {false};
    page.ui.programButton->click();
    EXPECT_EQ(Protocol(), "Programming have be canceled.\n");
    EXPECT_TRUE(sim.RequestsOf(0x02).empty());

    prompts.answers = {true};
    page.ui.programButton->click();
    // One question per click; the second one, answered Yes, carries the Warning caption.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, "Warning");
    const std::string text = Protocol();
    const auto success = text.find("\n\n*** Programming successful ***\n");
    ASSERT_NE(success, std::string::npos) << text;
    EXPECT_NE(text.find("Disconnecting: OK\n", success), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTimeLine(text)) << text;
    EXPECT_EQ(text.find("Error: "), std::string::npos) << text;
    EXPECT_EQ(beeper.kinds, std::vector<platform::BeepKind>{platform::BeepKind::Plain});

    // Eight 0x02 requests, one for each flash page of the 0x400-byte image, and the last code byte
    // arrived as 0xFC.
    EXPECT_EQ(sim.RequestsOf(0x02).size(), 8u);
    EXPECT_EQ(sim.core.flash[0x3FF], (0x3FF * 5 + 1) & 0xFF);
    EXPECT_EQ(sim.core.restarts, 1);
    WaitForNormalMode();
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
    EXPECT_TRUE(sim.Violations().empty());

    // After success the dialog has disconnected: no program object, Connect usable again, Restart
    // not, and the Firmware page taken out of the tabs.
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_TRUE(dialog->ui.connectButton->isEnabled());
    EXPECT_FALSE(dialog->ui.restartButton->isEnabled());
    EXPECT_EQ(dialog->ui.tabs->indexOf(&page), -1);
}

TEST_F(FirmwareDialogTest, FailingPageGivesTheFailureLines) {
    // The far block is only accepted because the flash check is suppressed; suppressing the
    // confirmation means no question is asked.
    ConnectWith(Image(true));
    CTabFirmware& page = *dialog->firmware;
    page.ui.suppressConfirmation->click();
    page.ui.suppressFlashCheck->click();
    sim.core.flashRun.failPage = 2;
    // Counted before the click, so only the page requests of this command are compared with 2, the
    // failing page included.
    const int pagesBefore = static_cast<int>(sim.RequestsOf(0x02).size());

    page.ui.programButton->click();
    const std::string text = Protocol();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_NE(text.find("No check for flash size is performed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: Failed!\n\n*** Programming failed ***\nTime: "), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTimeLine(text)) << text;
    EXPECT_EQ(text.find("successful"), std::string::npos) << text;
    EXPECT_EQ(beeper.kinds, std::vector<platform::BeepKind>{platform::BeepKind::Error});
    EXPECT_EQ(static_cast<int>(sim.RequestsOf(0x02).size()) - pagesBefore, 2);

    // The reader stays connected in its bootloader, its firmware marked invalid.
    EXPECT_NE(CurrentProg, nullptr);
    EXPECT_EQ(sim.Config()[1016], 0x00);
    EXPECT_EQ(sim.core.restarts, 0);
    // Still connected, so Connect stays disabled and the Firmware page stays in the tabs.
    EXPECT_FALSE(dialog->ui.connectButton->isEnabled());
    EXPECT_NE(dialog->ui.tabs->indexOf(&page), -1);
}

}  // namespace
