// The configuration-mode entry of each kind of reader against the simulated
// reader: what the starter sends, with its timing, and whether the reader
// takes it and switches to its bootloader.
#include <gtest/gtest.h>

#include <cerrno>

#include "UsbFixture.h"
#include "reader/ConfigModeStart.h"

namespace {

class ConfigModeTest : public UsbFixture {
protected:
    // Turns each send the reader recorded into its text, in the order received.
    static std::vector<std::string> Texts(const SimUsbReader& reader) {
        std::vector<std::string> texts;
        for (const auto& sent : reader.texts) texts.push_back(sent.Text());
        return texts;
    }
    // The pauses between consecutive sends.
    static std::vector<std::uint64_t> Gaps(const std::vector<SimSent>& sent) {
        std::vector<std::uint64_t> gaps;
        // For n sends this gives n - 1 gaps, each being a send's time minus the time of the send
        // before it; zero or one send gives none.
        for (size_t i = 1; i < sent.size(); ++i) gaps.push_back(sent[i].atMs - sent[i - 1].atMs);
        return gaps;
    }
};

TEST_F(ConfigModeTest, SerialReaderGetsTheTextsAtTheirPace) {
    for (int delay : {200, 600}) {
        SCOPED_TRACE(delay);
        // Each delay gets a bus of its own, installed over the fixture's for this pass only, so it
        // starts with a fresh reader and fresh counts.
        SimUsbBus serialBus;
        SimUsbInstall install(serialBus);
        SimUsbReader& reader = serialBus.Add(SimUsbKind::Cp2102);
        const std::string port = reader.PortPath();
        const std::uint64_t start = clock.TotalSleptMs();
        LogCapture serialLog(ProtocolLog, LogLevelInfo);
        StartConfigModeSerial(port.c_str(), delay);
        EXPECT_EQ(serialLog.Text(), "Open port " + port + " OK\nStarting configuration mode: OK\n");
        // Three single "!" texts and a lone "\r" come before the two command lines; the reader
        // joins the "!" texts into the one line "!!!", as the last check shows.
        EXPECT_EQ(Texts(reader), (std::vector<std::string>{"!", "!", "!", "\r", "KpWd\r", "YEil\r"}));
        const auto d = static_cast<std::uint64_t>(delay);
        EXPECT_EQ(Gaps(reader.texts), (std::vector<std::uint64_t>{d, d, d, d, d}));
        // With delay 200 this is 300 + 1000 + 500 = 1800 ms; with 600 it is 300 + 3000 + 500 =
        // 3800 ms.
        EXPECT_EQ(clock.TotalSleptMs() - start, 300 + 5 * d + 500);  // opening, pauses, the last 500 ms
        EXPECT_EQ(reader.ports.lastSettings.baud, 9600);
        EXPECT_EQ(reader.ports.lastSettings.stopBits, 2);
        // The port is closed again once the texts are sent.
        EXPECT_FALSE(reader.ports.portOpen);
        EXPECT_EQ(reader.entries, 1);
        EXPECT_EQ(reader.sim.TextLines(), (std::vector<std::string>{"!!!", "KpWd", "YEil"}));
    }
}

TEST_F(ConfigModeTest, SerialPortThatWontOpen) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Cdc);
    reader.ports.refuseOpen = true;
    const std::string port = reader.PortPath();
    // The same refusing port is tried with each errno; only EACCES and EPERM add the README hint.
    for (int error : {ENOENT, EBUSY, EACCES, EPERM}) {
        SCOPED_TRACE(error);
        LogCapture caseLog(ProtocolLog, LogLevelInfo);
        reader.ports.refusalError = error;
        StartConfigModeSerial(port.c_str(), 200);
        // The refusal text follows "Open port" on the same line.
        std::string expected = "Open port " + port + " Unable to open port " + port + "\n";
        if (error == EACCES || error == EPERM) {
            expected += "No permission to open " + port + "; see the README on device access.\n";
        }
        EXPECT_EQ(caseLog.Text(), expected);
    }
    // No attempt got as far as sending any text.
    EXPECT_TRUE(reader.texts.empty());
}

TEST_F(ConfigModeTest, SfReaderGetsTheTextsInOutputReports) {
    SimUsbReader& reader = bus.Add(SimUsbKind::HidSF);
    StartConfigModeSF(200);
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    EXPECT_EQ(Texts(reader), (std::vector<std::string>{"!", "!", "!", "\r", "KpWd\r", "YEil\r"}));
    // The three "!" texts are paced by the delay, and the last three sends follow with no pause.
    // 800 ms slept against 600 ms of gaps leaves 200 ms spent outside the sends.
    EXPECT_EQ(Gaps(reader.texts), (std::vector<std::uint64_t>{200, 200, 200, 0, 0}));
    EXPECT_EQ(clock.TotalSleptMs(), 800u);
    EXPECT_EQ(reader.entries, 1);
    // Every HID handle is closed afterwards. The first open is for writing and the second for
    // asynchronous reading.
    EXPECT_EQ(bus.liveHidHandles, 0);
    ASSERT_FALSE(bus.hidOpens.empty());
    EXPECT_EQ(bus.hidOpens[0].access, platform::kHidWrite);
    EXPECT_EQ(bus.hidOpens[1].access, platform::kHidReadAsync);
}

TEST_F(ConfigModeTest, SfReaderFailures) {
    StartConfigModeSF(200);
    EXPECT_EQ(Log(), "Starting configuration mode: Device not found!\n");

    SimUsbReader& reader = bus.Add(SimUsbKind::HidSF);
    reader.refuseOutput = true;
    StartConfigModeSF(200);
    EXPECT_EQ(reader.entries, 0);
    // Contains is used rather than equality because the log still holds the first call's line.
    EXPECT_TRUE(log.Contains("Starting configuration mode: Failed!\n"));

    // Output reports too short for "KpWd\r": refused, not cut.
    reader.refuseOutput = false;
    reader.normalCaps.outputReportByteLength = 7;
    // With delay 0, only the four one-character texts reach the reader. The five-character lines
    // are not sent in parts, so the reader never enters its bootloader.
    StartConfigModeSF(0);
    EXPECT_EQ(Texts(reader), (std::vector<std::string>{"!", "!", "!", "\r"}));
    EXPECT_EQ(reader.entries, 0);
}

TEST_F(ConfigModeTest, RdReaderGetsItsFeatureReport) {
    SimUsbReader& reader = bus.Add(SimUsbKind::HidRD);
    StartConfigModeRD();
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    ASSERT_EQ(reader.features.size(), 1u);
    // The report is a single 9-byte feature report: a zero first byte, the command in the second
    // byte, and zeros after it.
    EXPECT_EQ(reader.features[0].bytes, (SimBytes{0, kSimRDCommand, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reader.entries, 1);
    // The RD start does not sleep at all and opens the device with query access only.
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
    EXPECT_EQ(bus.hidOpens[0].access, platform::kHidQuery);
}

TEST_F(ConfigModeTest, RdReaderFailures) {
    StartConfigModeRD();
    EXPECT_EQ(Log(), "Starting configuration mode: Device not found!\n");
    SimUsbReader& reader = bus.Add(SimUsbKind::HidRD);
    // A refused feature report and one too short to hold the command both log Failed!, and neither
    // is recorded as sent.
    reader.refuseNormalFeature = true;
    StartConfigModeRD();
    reader.refuseNormalFeature = false;
    reader.normalCaps.featureReportByteLength = 1;  // no room for the command
    StartConfigModeRD();
    EXPECT_EQ(Log(), "Starting configuration mode: Device not found!\nStarting configuration mode: Failed!\n"
                     "Starting configuration mode: Failed!\n");
    EXPECT_TRUE(reader.features.empty());
    EXPECT_EQ(reader.entries, 0);
}

TEST_F(ConfigModeTest, JmReaderGetsItsCommand) {
    SimUsbReader& reader = bus.Add(SimUsbKind::HidJM);
    StartConfigModeJM();
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    ASSERT_EQ(reader.features.size(), 1u);
    // The expected report is the first seven bytes of the JM command, padded with zeros to nine.
    SimBytes expected(kSimJMCommand, kSimJMCommand + 7);
    expected.resize(9, 0);
    EXPECT_EQ(reader.features[0].bytes, expected);
    EXPECT_EQ(reader.entries, 1);

    // An empty bus installed over the fixture's hides the JM reader, so the second start finds no
    // device. The log still holds the first line, hence Contains.
    SimUsbBus emptyBus;
    SimUsbInstall install(emptyBus);
    StartConfigModeJM();
    EXPECT_TRUE(log.Contains("Starting configuration mode: Device not found!\n"));
}

TEST_F(ConfigModeTest, KeyboardThatTakesTheFeatureReportGetsNoLedSignal) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    StartConfigModeKeyboard(200);
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    ASSERT_EQ(reader.features.size(), 1u);
    // Byte 1 carries the same command as the RD reader's report, and once the report is taken no
    // LED is touched.
    EXPECT_EQ(reader.features[0].bytes[1], kSimRDCommand);
    EXPECT_TRUE(reader.leds.empty());
    EXPECT_EQ(reader.entries, 1);
    EXPECT_EQ(bus.hidOpens[0].path, "sim-hid/SIM1");  // the collection, without "\kbd"
}

TEST_F(ConfigModeTest, KeyboardLedSignalFollowsThePatternAndRestoresTheLocks) {
    for (int delay : {200, 600}) {
        SCOPED_TRACE(delay);
        SimUsbBus keyboardBus;
        SimUsbInstall install(keyboardBus);
        SimUsbReader& reader = keyboardBus.Add(SimUsbKind::Keyboard);
        reader.refuseNormalFeature = true;  // older firmware: only the LEDs
        reader.ledState = platform::kLockNum;
        const std::uint64_t start = clock.TotalSleptMs();
        StartConfigModeKeyboard(delay);
        // The LED signal sleeps fifteen times the delay: 3000 ms for 200 and 9000 ms for 600.
        EXPECT_EQ(clock.TotalSleptMs() - start, 15u * static_cast<unsigned>(delay));
        EXPECT_EQ(reader.entries, 1);
        // The states that held, one per pause. The reader left the bus at the
        // pattern's end, so the restoring step reaches only KeyboardState.
        std::vector<unsigned> states;
        std::vector<std::uint64_t> times;
        // Changes that share a timestamp are merged, keeping the last one, so each pause leaves
        // one state. Otherwise several lock changes at one moment would count as several states.
        for (const auto& change : reader.leds) {
            if (!times.empty() && times.back() == change.atMs) {
                states.back() = change.state;
            } else {
                states.push_back(change.state);
                times.push_back(change.atMs);
            }
        }
        EXPECT_EQ(states, std::vector<unsigned>(std::begin(kSimLedPattern), std::end(kSimLedPattern)));
        // Each state that held lasted exactly one delay.
        for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], static_cast<unsigned>(delay));
        // Num Lock is on and Caps and Scroll are off, which is the kLockNum state the keyboard
        // started in.
        EXPECT_EQ(KeyboardState[kVkNumLock], 1);
        EXPECT_EQ(KeyboardState[kVkCapital], 0);
        EXPECT_EQ(KeyboardState[kVkScroll], 0);
    }
}

TEST_F(ConfigModeTest, Keyboard0311NeverGetsTheFeatureReport) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    reader.productId = 0x0311;
    reader.ledState = 5;  // already the pattern's first state
    StartConfigModeKeyboard(200);
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    EXPECT_TRUE(reader.features.empty());
    EXPECT_EQ(reader.entries, 1);
    EXPECT_EQ(reader.leds.front().state, 1u);  // 5 needed no change
}

TEST_F(ConfigModeTest, KeyboardWithoutReachableLeds) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    reader.refuseNormalFeature = true;
    reader.hasLeds = false;
    // With the feature report refused and no LEDs there is nothing left to try, so the result is
    // Failed! at once with no sleeping.
    StartConfigModeKeyboard(200);
    EXPECT_EQ(Log(), "Starting configuration mode: Failed!\n");
    EXPECT_EQ(reader.entries, 0);
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
}

TEST_F(ConfigModeTest, KeyboardWhoseLedNodeRefusesForLackOfPermission) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    reader.refuseNormalFeature = true;
    // Only the LED node is denied, and its refusal adds the README hint naming that node.
    bus.deniedLedNode = "/dev/input/event5";
    StartConfigModeKeyboard(200);
    EXPECT_EQ(Log(), "Starting configuration mode: Failed!\n"
                     "No permission to open /dev/input/event5; see the README on device access.\n");
    EXPECT_EQ(reader.entries, 0);
}

TEST_F(ConfigModeTest, PatternTooFastIsNotTakenAndTheLocksComeBack) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    reader.refuseNormalFeature = true;
    reader.ledState = platform::kLockNum | platform::kLockScroll;
    // At a 20 ms pace the reader does not take the pattern. The log still reads OK, and the locks
    // end where they began, with Num and Scroll on.
    StartConfigModeKeyboard(20);
    EXPECT_EQ(Log(), "Starting configuration mode: OK\n");
    EXPECT_EQ(reader.entries, 0);
    EXPECT_EQ(reader.leds.size(), 28u);  // every lock that differed, one by one
    EXPECT_EQ(reader.ledState, platform::kLockNum | platform::kLockScroll);
}

TEST_F(ConfigModeTest, SetKeyboardLocksSwitchesOnlyWhatDiffers) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Keyboard);
    reader.refuseNormalFeature = true;
    reader.hasLeds = false;
    KeyboardState[kVkNumLock] = 1;
    KeyboardState[kVkCapital] = 0;
    KeyboardState[kVkScroll] = 1;
    SetKeyboardLocks(5);  // equal: nothing to switch
    EXPECT_EQ(KeyboardState[kVkNumLock], 1);
    // 2 switches all three locks: Caps goes on, and Num and Scroll go off.
    SetKeyboardLocks(2);
    EXPECT_EQ(KeyboardState[kVkNumLock], 0);
    EXPECT_EQ(KeyboardState[kVkCapital], 1);
    EXPECT_EQ(KeyboardState[kVkScroll], 0);
    EXPECT_TRUE(reader.leds.empty());  // no keyboard was opened: nothing reached a device
}

}  // namespace
