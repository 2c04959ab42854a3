// The main dialog through its real widgets: start-up with its settings, the
// quit question, Enter, and the whole job against the simulated reader on a
// pseudo-terminal: connect, edit, write, reconnect, lose the reader.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QListWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <stdexcept>

#include "app/ui/CZYNConfigDlg.h"
#include "objlib/ProgramDir.h"
#include "reader/ConfigMemory.h"
#include "tests/app/AppFixture.h"
#include "tests/reader/BixWriter.h"
#include "tests/sim/SimComPort.h"

namespace {

// A programmer whose every request fails with something other than the
// reader link's errors.
class BrokenProg : public TProg {
public:
    // Every Send throws, and the test below expects the text in the protocol as "Error: broken
    // transport".
    void Send(TByteList) override { throw std::runtime_error("broken transport"); }
    TByteList Receive() override { return TByteList(); }
};

// A programmer whose requests fail with a communication error. Each request
// notes whether the wait cursor showed and whether the main window had been
// painted since the command began.
class WatchingProg : public TProg {
public:
    // Keeps a reference to a counter owned by the test, so each Send reads the count at that
    // moment. The counter must outlive this programmer.
    explicit WatchingProg(const int& paints) : paints_(paints) {}
    void Send(TByteList) override {
        const QCursor* cursor = QApplication::overrideCursor();
        // Notes whether the application-wide override cursor is the wait cursor at the moment of
        // sending.
        busy.push_back(cursor && cursor->shape() == Qt::WaitCursor);
        // The test zeroes the counter just before the click, so true here means a paint came after
        // the command began and before its first request.
        painted.push_back(paints_ > 0);
        ThrowCommError("no answer");
    }
    TByteList Receive() override { return TByteList(); }

    std::vector<bool> busy;
    std::vector<bool> painted;

private:
    const int& paints_;
};

// Counts the paint events reaching the filtered object and lets each one through.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

class MainDialogTest : public AppFixture {
protected:
    // Closes the settings, rewrites the file under [General] with the given lines, then reopens
    // them so the next dialog reads the new values.
    void StoreSettings(const std::string& text) {
        CloseRegistrySettings();
        std::filesystem::create_directories(std::filesystem::path(SettingsFilePath()).parent_path());
        std::ofstream(SettingsFilePath()) << "[General]\n" << text;
        InitRegistrySettings();
    }
    // Reads a value straight from the settings file, to see what the dialog stored back.
    static std::string Stored(const char* name) {
        QSettings file(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
        return file.value(name).toString().toStdString();
    }
    static std::vector<std::string> Tabs(CZYNConfigDlg& dialog) {
        std::vector<std::string> texts;
        for (int i = 0; i < dialog.ui.tabs->count(); ++i) texts.push_back(dialog.ui.tabs->tabText(i).toStdString());
        return texts;
    }
    static std::string Protocol(CZYNConfigDlg& dialog) { return ListText(dialog.ui.protocolList); }
    // Connected means a programmer exists, Connect is disabled and Write Config is enabled.
    static bool Connected(CZYNConfigDlg& dialog) {
        return CurrentProg != nullptr && !dialog.ui.connectButton->isEnabled() && dialog.ui.writeConfigButton->isEnabled();
    }
};

// Port 300 is outside the 257-entry list and falls back to 0, and LogToFile 2 becomes 0.
// HIDBootSpeed 10001 becomes 200, while 10000 and 201 stay. Missing keys give 0. In every case the
// clamped values are written back to the file, and the slowBox box is checked for speeds above
// 200.
TEST_F(MainDialogTest, StartClampsSettingsAndShowsOnlyPrefs) {
    const struct {
        const char* stored;
        int port;
        unsigned logToFile, bootSpeed;
        bool logBox, slowBox;
    } cases[] = {
        {"Port=300\nLogToFile=2\nHIDBootSpeed=10001\n", 0, 0, 200, false, false},
        {"Port=256\nLogToFile=1\nHIDBootSpeed=10000\n", 256, 1, 10000, true, true},
        {"Port=5\nHIDBootSpeed=201\n", 5, 0, 201, false, true},
        {"HIDBootSpeed=200\n", 0, 0, 200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreSettings(c.stored);
        CZYNConfigDlg dialog;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "ZYNConfig V1.25");
        EXPECT_EQ(dialog.ui.portList->count(), 257);
        EXPECT_EQ(dialog.ui.portList->itemText(0).toStdString(), "USB");
        EXPECT_EQ(dialog.ui.portList->itemText(256).toStdString(), "COM256");
        EXPECT_EQ(dialog.ui.portList->currentIndex(), c.port);
        EXPECT_EQ(Stored("Port"), std::to_string(c.port));
        EXPECT_EQ(Stored("LogToFile"), std::to_string(c.logToFile));
        EXPECT_EQ(Stored("HIDBootSpeed"), std::to_string(c.bootSpeed));
        EXPECT_EQ(Control<QCheckBox>(dialog.prefs, 1051)->isChecked(), c.logBox);
        EXPECT_EQ(Control<QCheckBox>(dialog.prefs, 1052)->isChecked(), c.slowBox);
        EXPECT_EQ(Tabs(dialog), std::vector<std::string>{"Prefs"});
        for (int id : {1029, 1030, 1032, 1033}) EXPECT_FALSE(Control<QPushButton>(&dialog, id)->isEnabled()) << id;
        EXPECT_TRUE(Control<QPushButton>(&dialog, 1002)->isEnabled());
        // The one-second timer runs from start-up, with no reader connected.
        EXPECT_TRUE(dialog.Timer().isActive());
        EXPECT_EQ(dialog.Timer().interval(), 1000);
    }
}

TEST_F(MainDialogTest, PortChoiceAndPrefsActAtOnce) {
    CZYNConfigDlg dialog;
    dialog.ui.portList->setCurrentIndex(12);
    // activated is emitted by hand because setCurrentIndex does not emit it; the port is stored at
    // once.
    emit dialog.ui.portList->activated(12);
    EXPECT_EQ(Stored("Port"), "12");
    QTest::mouseClick(Control<QCheckBox>(dialog.prefs, 1052), Qt::LeftButton);
    EXPECT_EQ(HIDBootSpeed.value, 600u);
    QTest::mouseClick(Control<QCheckBox>(dialog.prefs, 1052), Qt::LeftButton);
    EXPECT_EQ(Stored("HIDBootSpeed"), "200");
    // The log file beside the program, time-stamped, only while the box is checked.
    const std::string logFile = LogSinks.file.path;
    EXPECT_EQ(logFile, std::string(ProgramPath("ZYNConfig.log").c_str()));
    std::filesystem::remove(logFile);
    QTest::mouseClick(Control<QCheckBox>(dialog.prefs, 1051), Qt::LeftButton);
    EXPECT_EQ(Stored("LogToFile"), "1");
    LogInfo(&ProtocolLog, "into the file\n");
    QTest::mouseClick(Control<QCheckBox>(dialog.prefs, 1051), Qt::LeftButton);
    EXPECT_EQ(Stored("LogToFile"), "0");
    LogInfo(&ProtocolLog, "not into the file\n");
    std::ifstream in(logFile);
    std::string line, all;
    while (std::getline(in, line)) all += line + "\n";
    std::filesystem::remove(logFile);
    // "dd.mm.yy hh:mm:ss " before the text.
    const std::string shape = "00.00.00 00:00:00 into the file\n";
    // Compares character by character against the shape: each '0' must be a digit in the file,
    // every other character must match, and the sizes must agree, so the second line must be
    // absent.
    bool stamped = all.size() == shape.size();
    for (size_t i = 0; stamped && i < shape.size(); ++i) {
        stamped = shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(all[i])) != 0 : all[i] == shape[i];
    }
    EXPECT_TRUE(stamped) << all;
}

TEST_F(MainDialogTest, ProtocolKeepsItsLast300LinesSelected) {
    CZYNConfigDlg dialog;
    for (int i = 0; i < 350; ++i) LogInfo(&ProtocolLog, "line %d\n", i);
    QListWidget* list = dialog.ui.protocolList;
    EXPECT_EQ(list->count(), 300);
    EXPECT_EQ(list->item(298)->text().toStdString(), "line 349");
    EXPECT_EQ(list->currentRow(), 299);
}

// Tabs depend on the firmware word and the variant byte. After each update the current tab is back
// at 0, even though tab 1 was selected beforehand.
TEST_F(MainDialogTest, TabsFollowTheReadersFirmware) {
    CZYNConfigDlg dialog;
    const struct {
        unsigned firmware, variant;
        std::vector<std::string> tabs;
    } cases[] = {
        {0x0312, 1, {"Firmware", "Prefs"}},
        {0x0410, 2, {"Scripting", "RS232", "Firmware", "Prefs"}},
        {0x0410, 6, {"Mode", "Keyboard Emu", "Scripting", "RS232", "Firmware", "Prefs"}},
        {0x0420, 1, {"Mode", "Keyboard Emu", "Scripting", "RS232", "Transparent", "Firmware", "Prefs"}},
    };
    CurrentProg = new BrokenProg;
    for (const auto& c : cases) {
        SetConfigWord(kCfgFirmwareVersion, c.firmware);
        ConfigImage[kCfgFirmwareVariant] = static_cast<unsigned char>(c.variant);
        dialog.ui.tabs->setCurrentIndex(1);
        dialog.UpdateDeviceControls();
        EXPECT_EQ(Tabs(dialog), c.tabs) << std::hex << c.firmware;
        EXPECT_EQ(dialog.ui.tabs->currentIndex(), 0);
    }
}

// Return leaves the dialog open with no prompt. Escape asks first, and the answer false keeps the
// dialog and its timer. close() asks again, and true hides the dialog and stops the timer.
TEST_F(MainDialogTest, EnterDoesNothingAndQuitAsksFirst) {
    CZYNConfigDlg dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompts.asked.empty());

    prompts.answers = {false, true};
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Question");
    EXPECT_EQ(prompts.asked[0].text, "Do you really want to quit the program?");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Timer().isActive());

    dialog.close();  // the window manager's close
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Timer().isActive());
}

// A failure of a type other than the link's shows as Error in the protocol and leaves the dialog
// connected. The next timer tick then drops the programmer, logs the lost contact and cuts the
// tabs down to Prefs.
TEST_F(MainDialogTest, NoFailureLeavesAHandler) {
    CZYNConfigDlg dialog;
    CurrentProg = new BrokenProg;
    dialog.UpdateDeviceControls();
    QTest::mouseClick(dialog.ui.writeConfigButton, Qt::LeftButton);
    EXPECT_NE(Protocol(dialog).find("Error: broken transport"), std::string::npos) << Protocol(dialog);
    EXPECT_TRUE(Connected(dialog));

    dialog.OnTimer();
    EXPECT_NE(Protocol(dialog).find("Lost contact to device."), std::string::npos) << Protocol(dialog);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(Tabs(dialog), std::vector<std::string>{"Prefs"});
}

// Each command that blocks on the reader repaints the window first and
// shows the wait cursor while it runs; a failure restores the cursor.
TEST_F(MainDialogTest, BlockingCommandsShowTheWaitCursor) {
    CZYNConfigDlg dialog;
    dialog.show();
    PaintCounter paints;
    dialog.installEventFilter(&paints);
    // A one-image firmware file in a program folder, so the Program button has a selected entry to
    // act on.
    std::filesystem::create_directories(home.Path("program"));
    home.Write("program/fw.bix", BixWriter().FlashInfo(1, 31, "Fw").Segment("code").Block(0, {1, 2}).Bytes());
    SetProgramDir((home.Path("program") + "/").c_str());
    ConfigImage[0x3F0] = 31;
    dialog.firmware->RefreshImageList();
    dialog.firmware->ui.imageList->setCurrentRow(0);
    dialog.firmware->ui.suppressConfirmation->setChecked(true);

    const struct {
        const char* name;
        QPushButton* button;
    } commands[] = {{"Connect", dialog.ui.connectButton},
                    {"Restart", dialog.ui.restartButton},
                    {"Write Config", dialog.ui.writeConfigButton},
                    {"Program", dialog.firmware->ui.programButton}};
    // Each command gets a fresh WatchingProg. Its button is enabled by hand and pending events are
    // flushed before the count is zeroed, so only paints caused by the click are counted.
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ResetReaderGlobals();
        auto* prog = new WatchingProg(paints.count);
        CurrentProg = prog;
        c.button->setEnabled(true);
        QApplication::processEvents();
        paints.count = 0;
        c.button->click();
        // The programmer must survive the failed command, and no override cursor may remain
        // afterwards.
        ASSERT_EQ(CurrentProg, prog);
        ASSERT_FALSE(prog->busy.empty()) << Protocol(dialog);
        EXPECT_TRUE(prog->busy.front());
        EXPECT_TRUE(prog->painted.front());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_NE(Protocol(dialog).rfind("Error: no answer"), std::string::npos) << Protocol(dialog);
    }
    // Program folder reset so that later tests don't pick up the one set here.
    SetProgramDir("");
}

// The simulated reader, filled with a valid setup, is reached through a pseudo-terminal opened as
// port 5. TearDown resets the reader globals before closing the port.
class MainDialogSimTest : public MainDialogTest {
protected:
    void SetUp() override {
        sim.core.FillValidSetup(3);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        ASSERT_TRUE(port.Open(5));
    }
    void TearDown() override {
        ResetReaderGlobals();
        port.Close();
    }
    // Selects port 5 as a user would, clicks Connect and fails the test if the dialog is not
    // connected.
    void ConnectCom5(CZYNConfigDlg& dialog) {
        dialog.ui.portList->setCurrentIndex(5);
        emit dialog.ui.portList->activated(5);
        QTest::mouseClick(dialog.ui.connectButton, Qt::LeftButton);
        ASSERT_TRUE(Connected(dialog)) << Protocol(dialog);
    }

    SimReader sim;
    SimComPort port{sim, "zyn_app"};
};

TEST_F(MainDialogSimTest, ConnectEditWriteAndReconnect) {
    CZYNConfigDlg dialog;
    ConnectCom5(dialog);
    EXPECT_EQ(Tabs(dialog), (std::vector<std::string>{"Mode", "Keyboard Emu", "Scripting", "RS232", "Transparent",
                                                      "Firmware", "Prefs"}));
    for (int id : {1029, 1030, 1032, 1033}) EXPECT_TRUE(Control<QPushButton>(&dialog, id)->isEnabled()) << id;
    EXPECT_FALSE(dialog.ui.portList->isEnabled());

    // RS232: 19200 and Even; Mode: keyboard emulation.
    auto* useDefault = Control<QCheckBox>(dialog.v24, 1053);
    // Makes sure the box starts checked, so one click clears it; the lists then show 9600 and None
    // before being set to indexes 4 and 1.
    if (!useDefault->isChecked()) QTest::mouseClick(useDefault, Qt::LeftButton);
    QTest::mouseClick(useDefault, Qt::LeftButton);
    EXPECT_EQ(Control<QComboBox>(dialog.v24, 1044)->currentText().toStdString(), "9600");
    EXPECT_EQ(Control<QComboBox>(dialog.v24, 1045)->currentText().toStdString(), "None");
    Control<QComboBox>(dialog.v24, 1044)->setCurrentIndex(4);
    Control<QComboBox>(dialog.v24, 1045)->setCurrentIndex(1);
    dialog.ui.tabs->setCurrentWidget(dialog.opMode);
    auto* keyboardMode = Control<QRadioButton>(dialog.opMode, 1017);
    QTest::mouseClick(keyboardMode, Qt::LeftButton, {}, QPoint(8, keyboardMode->height() / 2));
    ASSERT_TRUE(keyboardMode->isChecked());
    const auto before = sim.Config();

    QTest::mouseClick(dialog.ui.writeConfigButton, Qt::LeftButton);
    const auto after = sim.Config();
    // After the write, the V24 byte is 0x28 and the mode byte keeps its upper six bits with 01 in
    // the low two. The two checksum bytes, low byte first, match the bootloader's checksum over
    // the image.
    EXPECT_EQ(after[kCfgV24Byte], 0x28);
    EXPECT_EQ(after[kCfgModeByte], (before[kCfgModeByte] & 0xFC) | 0x01);
    EXPECT_EQ(after[kCfgSetupChecksum] | after[kCfgSetupChecksum + 1] << 8, SimBootloader::SetupChecksum(after.data()));
    EXPECT_NE(Protocol(dialog).find("Writing configuration: 100%"), std::string::npos) << Protocol(dialog);

    // Connect while connected restarts the first reader, then connects anew.
    dialog.OnBnClickedConnect();
    EXPECT_TRUE(Connected(dialog)) << Protocol(dialog);
    EXPECT_EQ(sim.core.restarts, 1);
    EXPECT_NE(Protocol(dialog).find("Disconnecting: OK"), std::string::npos) << Protocol(dialog);
    EXPECT_EQ(Control<QComboBox>(dialog.v24, 1044)->currentText().toStdString(), "19200");

    QTest::mouseClick(dialog.ui.restartButton, Qt::LeftButton);
    // Restart ends the connection and leaves only the Prefs tab.
    EXPECT_FALSE(Connected(dialog));
    EXPECT_EQ(Tabs(dialog), std::vector<std::string>{"Prefs"});
}

TEST_F(MainDialogSimTest, SilentReaderIsDroppedByTheTimer) {
    CZYNConfigDlg dialog;
    ConnectCom5(dialog);
    // From the next request onward the simulated reader stays silent. The timer must notice within
    // 3 seconds, drop the programmer and log the lost contact, without restarting the reader.
    sim.faults.From(static_cast<int>(sim.Requests().size()) + 1, SimFault::Silence);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentProg == nullptr; }, 5000));
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_NE(Protocol(dialog).find("Lost contact to device."), std::string::npos) << Protocol(dialog);
    EXPECT_EQ(Tabs(dialog), std::vector<std::string>{"Prefs"});
    EXPECT_TRUE(dialog.ui.connectButton->isEnabled());
    EXPECT_EQ(sim.core.restarts, 0);
}

TEST_F(MainDialogSimTest, QuitRestartsTheReader) {
    CZYNConfigDlg dialog;
    ConnectCom5(dialog);
    dialog.show();
    // Answering yes while connected restarts the reader once and drops the programmer.
    prompts.answers = {true};
    dialog.close();
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(sim.core.restarts, 1);
}

}  // namespace
