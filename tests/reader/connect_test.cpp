// Connecting a reader: ConnectUSB against the simulated USB bus (bootloader
// present, appearing during the search, never), and ConnectV24 against the
// simulated reader on an in-process COM port (answering the first request,
// only the second, or not at all).
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>

#include "SysfsHidBench.h"
#include "UsbFixture.h"
#include "platform/PortNames.h"
#include "platform/SerialPort.h"
#include "reader/ReaderConnect.h"
#include "reader/TProgHID.h"
#include "reader/TProgUSB.h"
#include "reader/TProgV24.h"
#include "tests/sim/SimSerialPort.h"
#include "tests/support/Bounded.h"

namespace {

// The USB fixture as it stands: the simulated bus, the fake clock, and ProtocolLog captured at
// info level.
class ConnectUsbTest : public UsbFixture {};

// The log of a search that finds the bootloader at once and connects to it.
const char kSearchOk[] = "Searching for device in configuration mode: OK\nConnecting to device: OK\n";

TEST_F(ConnectUsbTest, BootloaderAlreadyPresentSkipsDetection) {
    // Both boot paths are tried, each on a bus of its own installed over the fixture's empty one.
    for (SimBootPath path : {SimBootPath::Hid, SimBootPath::Driver}) {
        SimUsbBus presentBus;
        SimUsbInstall install(presentBus);
        LogCapture presentLog(ProtocolLog, LogLevelInfo);
        SimUsbReader& reader = presentBus.Add(SimUsbKind::HidRD);
        reader.bootPath = path;
        // The reader is already in its bootloader, so the first check finds it; no Detecting lines
        // and no configuration-mode start appear.
        reader.StartInBootloader();
        ASSERT_TRUE(ConnectUSB(200));
        EXPECT_EQ(presentLog.Text(), kSearchOk);
        if (path == SimBootPath::Hid) {
            EXPECT_NE(dynamic_cast<TProgHID*>(CurrentProg), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<TProgUSB*>(CurrentProg), nullptr);
        }
        const auto requests = reader.sim.Requests();
        ASSERT_EQ(requests.size(), 2u);  // version and device type
        EXPECT_EQ(requests[0].bytes, SimBytes{0x00});
        EXPECT_EQ(requests[1].bytes, SimBytes{0x00});
        // The programmer is dropped at the end of each pass while presentBus still exists, since
        // the programmer's handle lives on that bus.
        ResetGlobals();
    }
}

TEST_F(ConnectUsbTest, DriverBootloaderIsChosenOverHid) {
    // With an HID bootloader and a driver bootloader both present, ConnectUSB takes the driver one
    // and makes a TProgUSB.
    bus.Add(SimUsbKind::HidRD).StartInBootloader();
    SimUsbReader& driver = bus.Add(SimUsbKind::Cdc);
    driver.bootPath = SimBootPath::Driver;
    driver.StartInBootloader();
    ASSERT_TRUE(ConnectUSB(200));
    EXPECT_NE(dynamic_cast<TProgUSB*>(CurrentProg), nullptr);
}

TEST_F(ConnectUsbTest, BootloaderAppearingOnTheKthCheck) {
    for (int k : {1, 8, 50}) {
        SCOPED_TRACE(k);
        SimUsbBus lateBus;
        SimUsbInstall install(lateBus);
        LogCapture lateLog(ProtocolLog, LogLevelInfo);
        SimUsbReader& reader = lateBus.Add(SimUsbKind::HidRD);
        // Checks come 100 ms apart, so a reader due after (k - 1) × 100 ms is found on check k.
        // That means no sleep for k = 1, 700 ms for 8 and 4900 ms for 50.
        reader.bootDelayMs = (k - 1) * 100;
        const std::uint64_t start = clock.TotalSleptMs();
        ASSERT_TRUE(ConnectUSB(200));
        EXPECT_EQ(clock.TotalSleptMs() - start, static_cast<std::uint64_t>((k - 1) * 100));
        // The reader was not yet in its bootloader, so it is first detected and then started in
        // configuration mode with the given delay.
        EXPECT_EQ(lateLog.Text(), std::string("Detecting USB device:\nFound USB HID RD device.\n"
                                              "Starting configuration mode: OK\n") +
                                      kSearchOk);
        EXPECT_TRUE(reader.InBootloader());
        ResetGlobals();
    }
}

TEST_F(ConnectUsbTest, BootloaderThatNeverAppears) {
    SimUsbReader& reader = bus.Add(SimUsbKind::HidJM);
    // -1 keeps the reader out of its bootloader for good.
    reader.bootDelayMs = -1;
    EXPECT_FALSE(ConnectUSB(200));
    EXPECT_EQ(Log(), "Detecting USB device:\nFound USB HID JM device.\nStarting configuration mode: OK\n"
                     "Searching for device in configuration mode: No device found.\n");
    // 5000 ms slept is the full length of the search.
    EXPECT_EQ(clock.TotalSleptMs(), 5000u);
    EXPECT_EQ(CurrentProg, nullptr);
}

TEST_F(ConnectUsbTest, NoReaderKindStopsBeforeTheSearch) {
    // An empty bus stops at detection. So does a bus whose only reader is of the HidRs232 kind;
    // neither call reaches the search or sleeps at all.
    EXPECT_FALSE(ConnectUSB(200));
    EXPECT_EQ(Log(), "Detecting USB device:\nNo device found.\n");
    bus.Add(SimUsbKind::HidRs232);
    EXPECT_FALSE(ConnectUSB(200));
    EXPECT_FALSE(log.Contains("Searching"));
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
}

TEST_F(ConnectUsbTest, HidBootloaderFailures) {
    const struct {
        const char* name;
        std::function<void(SimUsbReader&)> fault;
        const char* message;
    } cases[] = {
        {"input reports of 64 bytes", [](SimUsbReader& r) { r.bootCaps.inputReportByteLength = 64; },
         "unexpected device capabilities\n"},
        {"feature reports of 134 bytes", [](SimUsbReader& r) { r.bootCaps.featureReportByteLength = 134; },
         "unexpected device capabilities\n"},
        {"silent", [](SimUsbReader& r) { r.hidFaults.failGetFrom = 1; }, "communication failed\n"},
        {"length byte 0", [](SimUsbReader& r) { r.hidFaults.lengthByte = 0; }, "communication failed\n"},
    };
    // Each fault is put on a reader already in its HID bootloader, on a bus of its own. The search
    // succeeds, the connection fails with the listed message, and no programmer or open handle is
    // left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimUsbBus faultBus;
        SimUsbInstall install(faultBus);
        LogCapture faultLog(ProtocolLog, LogLevelInfo);
        SimUsbReader& reader = faultBus.Add(SimUsbKind::HidRD);
        reader.StartInBootloader();
        c.fault(reader);
        EXPECT_FALSE(ConnectUSB(200));
        EXPECT_EQ(faultLog.Text(), std::string("Searching for device in configuration mode: OK\n"
                                               "Connecting to device: ") +
                                       c.message + "\n");
        EXPECT_EQ(CurrentProg, nullptr);
        EXPECT_EQ(faultBus.liveHidHandles, 0);
    }
}

TEST_F(ConnectUsbTest, HidBootloaderListedButNotOpenable) {
    // Listed for all 50 checks, never opened.
    bus.registry = {{"hidusb", 0, "USB\\VID_09D8&PID_0009\\ghost", ""}};
    EXPECT_FALSE(ConnectUSB(200));
    // The listing alone counts as found for the search line; only the open fails.
    EXPECT_EQ(Log(), "Searching for device in configuration mode: OK\nConnecting to device: Unable to open HID device\n");
    EXPECT_EQ(clock.TotalSleptMs(), 5000u);
    EXPECT_EQ(CurrentProg, nullptr);
}

// The reader has just restarted into its HID bootloader: usbhid's driver
// link is there at once, the hidraw node and udev's access to it come later.
TEST_F(ConnectUsbTest, HidBootloaderWhoseNodeComesAfterItsDriverLink) {
    const struct {
        const char* name;
        std::function<void(SysfsHidBench&)> setUp;  // at the start
        std::function<void(SysfsHidBench&)> later;  // 30 ms on
    } cases[] = {
        {"hidraw made by the driver's probe", [](SysfsHidBench&) {},
         [](SysfsHidBench& b) { b.AddHidraw(0, 0x09D8, 0x0009); }},
        {"node not yet in /dev",
         [](SysfsHidBench& b) {
             b.AddHidraw(0, 0x09D8, 0x0009);
             b.sysfs.RemoveFile(b.hid.Node(0));
         },
         [](SysfsHidBench& b) { b.sysfs.WriteFile(b.hid.Node(0), ""); }},
        {"node root-only until udev sets its mode",
         [](SysfsHidBench& b) {
             b.AddHidraw(0, 0x09D8, 0x0009);
             b.hid.denied.insert(b.hid.Node(0));
         },
         [](SysfsHidBench& b) { b.hid.denied.clear(); }},
    };
    // Each case gets a fresh bench on the fixture's clock. Device 1-8 has its usbhid driver link
    // from the start, and the reader is bound to hidraw0 for when its node can be opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysfsHidBench bench(clock);
        LogCapture caseLog(ProtocolLog, LogLevelInfo);
        bench.AddHidDevice("1-8", 0x09D8, 0x0009);
        SimUsbReader& reader = bench.bus.Add(SimUsbKind::HidRD);
        reader.StartInBootloader();
        bench.hid.Bind(0, reader);
        c.setUp(bench);
        // The later step falls due 30 ms on, and the bench runs it during the first sleep that
        // reaches that time.
        bench.At(30, [&] { c.later(bench); });
        const std::uint64_t start = clock.TotalSleptMs();
        ASSERT_TRUE(ConnectUSB(200));
        EXPECT_EQ(caseLog.Text(), kSearchOk);
        // There is one 100 ms sleep: the check at 0 ms fails, and the check at 100 ms, after the
        // change at 30 ms, connects.
        EXPECT_EQ(clock.TotalSleptMs() - start, 100u);
        EXPECT_NE(dynamic_cast<TProgHID*>(CurrentProg), nullptr);
        EXPECT_EQ(reader.sim.Requests().size(), 2u);
        // The programmer is dropped while the bench still exists, and every one of its handles
        // must be closed by then.
        ResetGlobals();
        EXPECT_EQ(bench.bus.liveHidHandles, 0);
    }
}

// Each check reads the devices once, however many HID devices come before
// the bootloader, and opens only the hidraw nodes that may be the bootloader's.
TEST_F(ConnectUsbTest, EachCheckScansOnceAndOpensOnlyNodesThatMayBeTheBootloaders) {
    SysfsHidBench bench(clock);
    LogCapture caseLog(ProtocolLog, LogLevelInfo);
    // Three HID devices with other ids come before the bootloader's device 1-8.
    for (const char* name : {"1-1", "1-2", "1-3"}) bench.AddHidDevice(name, 0x046D, 0xC52B);
    bench.AddHidDevice("1-8", 0x09D8, 0x0009);
    // hidraw0 lists other ids and is never opened. hidraw1 lists none, so every check must try it.
    bench.AddHidraw(0, 0x046D, 0xC52B);
    bench.sysfs.AddHidraw(1, {});  // no ids listed
    SimUsbReader& reader = bench.bus.Add(SimUsbKind::HidRD);
    reader.StartInBootloader();
    bench.hid.Bind(2, reader);
    // The bootloader's node appears at 250 ms and is opened once, by the check at 300 ms. hidraw1
    // is opened by all four checks.
    bench.At(250, [&] { bench.AddHidraw(2, 0x09D8, 0x0009); });
    ASSERT_TRUE(ConnectUSB(200));
    EXPECT_EQ(caseLog.Text(), kSearchOk);
    EXPECT_EQ(bench.Scans(), 5);  // the presence test, then checks at 0, 100, 200 and 300 ms
    EXPECT_EQ(bench.hid.opens, (std::map<std::string, int>{{bench.hid.Node(1), 4}, {bench.hid.Node(2), 1}}));
    ResetGlobals();  // the programmer's handle lives on the bench's bus
}

TEST_F(ConnectUsbTest, HidBootloaderThatNeverOpensWithAndWithoutPermission) {
    const char kFailed[] = "Searching for device in configuration mode: OK\nConnecting to device: "
                           "Unable to open HID device\n";
    // permitted = false adds a denied node with the bootloader's ids, which earns the README hint.
    // With permitted = true the bootloader's device has no node at all, and the failure carries no
    // hint.
    for (bool permitted : {false, true}) {
        SCOPED_TRACE(permitted);
        SysfsHidBench bench(clock);
        LogCapture caseLog(ProtocolLog, LogLevelInfo);
        bench.AddHidDevice("1-8", 0x09D8, 0x0009);
        // Another device's node that refuses too: no hint for it.
        bench.AddHidraw(1, 0x046D, 0xC52B);
        bench.hid.denied.insert(bench.hid.Node(1));
        std::string expected = kFailed;
        if (!permitted) {
            bench.AddHidraw(2, 0x09D8, 0x0009);
            bench.hid.denied.insert(bench.hid.Node(2));
            expected +=
                AsLogged({"No permission to open " + bench.hid.Node(2) + "; see the README on device access.\n"});
        }
        const std::uint64_t start = clock.TotalSleptMs();
        EXPECT_FALSE(ConnectUSB(200));
        EXPECT_EQ(caseLog.Text(), expected);
        // Either way the search runs its full 5000 ms.
        EXPECT_EQ(clock.TotalSleptMs() - start, 5000u);
        EXPECT_EQ(CurrentProg, nullptr);
        EXPECT_EQ(bench.hid.opens.count(bench.hid.Node(1)), 0u);  // another device's node stays closed
        if (!permitted) {
            EXPECT_EQ(bench.hid.opens[bench.hid.Node(2)], 51);  // 50 checks and the last try
        }
    }
}

TEST_F(ConnectUsbTest, DriverBootloaderThatIsNotReachable) {
    // Listed under the driver service, but no device opens: the search of the
    // driver's devices gives up after its 5 s.
    bus.registry = {{"DEVOVA", 0, "USB\\VID_09D8&PID_0008\\5&1A2B", ""}};
    EXPECT_FALSE(ConnectUSB(200));
    // The search line still reads OK, because the listing alone counts as found.
    EXPECT_EQ(Log(), "Searching for device in configuration mode: OK\nConnecting to device: USB device not found\n");
    EXPECT_EQ(clock.TotalSleptMs(), 5000u);
    EXPECT_EQ(CurrentProg, nullptr);
}

TEST_F(ConnectUsbTest, AnyOtherErrorStillDropsTheHalfMadeProgrammer) {
    SimUsbReader& reader = bus.Add(SimUsbKind::HidRD);
    reader.StartInBootloader();
    // This exception passes out of ConnectUSB, yet by then CurrentProg is null again and every HID
    // handle is closed.
    reader.hidFaults.throwOnGet = true;
    EXPECT_THROW(ConnectUSB(200), std::runtime_error);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(bus.liveHidHandles, 0);
}

// This fixture stands on its own rather than on ReaderFixture. The simulated port is served at the
// path SerialDevicePath gives for port 3, and the reader starts in normal mode, not in its
// bootloader. Members are built in order, so the clock and the simulated reader exist before the
// scopes and the provider that use them.
class ConnectV24Test : public ::testing::Test {
protected:
    ConnectV24Test() {
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        sim.core.FillValidSetup();
    }
    // Deletes any programmer before the members are destroyed, the port provider and the simulated
    // reader among them.
    ~ConnectV24Test() override {
        delete CurrentProg;
        CurrentProg = nullptr;
    }
    std::string Port() const { return platform::SerialDevicePath(kPort); }

    static constexpr int kPort = 3;
    platform::FakeClock clock{1000};
    platform::ScopedClock clockScope{clock};
    SimReader sim;
    SimPortProvider ports{sim, platform::SerialDevicePath(kPort)};
    platform::ScopedSerialPortProvider portScope{ports};
    LogCapture log{ProtocolLog, LogLevelInfo};
};

TEST_F(ConnectV24Test, ReaderAnsweringTheFirstRequest) {
    ASSERT_TRUE(ConnectV24(kPort, 200));
    EXPECT_EQ(log.Text(), "Open port " + Port() +
                              " OK\nDetecting V24 device:\nFound ZYN reader.\nStarting configuration mode: OK\n"
                              "Connecting to device: OK\n");
    // The lines the reader saw: an empty line, "x", which it answers, another empty line, and then
    // the two command lines.
    EXPECT_EQ(sim.TextLines(), (std::vector<std::string>{"", "x", "", "KpWd", "YEil"}));
    EXPECT_NE(dynamic_cast<TProgV24*>(CurrentProg), nullptr);
    EXPECT_EQ(ports.lastSettings.baud, 115200);
    // There are two opens: the text port for detection and configuration mode, then the
    // programmer's port at 115200 baud.
    EXPECT_EQ(ports.opens, 2);
}

TEST_F(ConnectV24Test, ReaderAnsweringOnlyTheSecondRequest) {
    sim.v24.options.answersX = false;
    ASSERT_TRUE(ConnectV24(kPort, 200));
    EXPECT_TRUE(log.Contains("Detecting V24 device:\nFound ZYN reader.\nStarting configuration mode: OK\n"));
    // Without an answer to "x", the starter sends a line of three 0x80 bytes and "!!!", then "v",
    // which is answered.
    EXPECT_EQ(sim.TextLines(), (std::vector<std::string>{"", "x", "\x80\x80\x80!!!", "v", "KpWd", "YEil"}));
}

TEST_F(ConnectV24Test, SilentReaderStillGetsTheBootloaderConnect) {
    // Neither request is answered, yet ConnectV24 still tries the bootloader connection. That
    // fails, leaving the port closed and no programmer.
    sim.v24.options.answersX = false;
    sim.v24.options.answersV = false;
    EXPECT_FALSE(ConnectV24(kPort, 200));
    EXPECT_EQ(log.Text(), "Open port " + Port() +
                              " OK\nDetecting V24 device:\nNo device found.\nConnecting to device: "
                              "communication failed\n");
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_FALSE(ports.portOpen);
}

TEST_F(ConnectV24Test, BootloaderThatIsRunningAlready) {
    // A reader already in its bootloader is not found by detection, yet the connection still
    // succeeds.
    sim.v24.SetMode(SimV24Link::Mode::Bootloader);
    ASSERT_TRUE(ConnectV24(kPort, 200));
    EXPECT_TRUE(log.Contains("No device found.\nConnecting to device: OK\n"));
}

TEST_F(ConnectV24Test, OnlyAnAnswerBeginningWithQXAIdentifies) {
    // Each rejected answer gets a reader and port provider of its own, scoped over the fixture's:
    // one too short, one in lower case, and one without QXA at the start. None of them is sent
    // into its bootloader.
    for (const char* answer : {"QX", "qxa4.20GM", "XQXA"}) {
        SimReader other;
        other.v24.SetMode(SimV24Link::Mode::Normal);
        other.v24.options.versionLine = answer;
        SimPortProvider otherPorts(other, Port());
        platform::ScopedSerialPortProvider scope(otherPorts);
        EXPECT_FALSE(ConnectV24(kPort, 200)) << answer;
        EXPECT_EQ(other.v24.bootloaderEntries, 0) << answer;
    }
    // Exactly QXA is enough.
    sim.v24.options.versionLine = "QXA";
    EXPECT_TRUE(ConnectV24(kPort, 200));
}

TEST_F(ConnectV24Test, APortRefusedForLackOfPermissionPointsToTheReadme) {
    const std::string port = Port();
    for (int error : {EACCES, EPERM, ENOENT, EBUSY}) {
        for (int refused : {1, 2}) {  // the open of the text port, or the programmer's
            SCOPED_TRACE(testing::Message() << "errno " << error << ", open " << refused);
            SimReader other;
            other.v24.SetMode(SimV24Link::Mode::Normal);
            SimPortProvider otherPorts(other, port);
            otherPorts.refuseOpen = true;
            otherPorts.refusalError = error;
            // Refusal begins with the open whose number is refused, so 2 lets the text port open
            // and refuses only the programmer's port.
            otherPorts.refuseFrom = refused;
            platform::ScopedSerialPortProvider scope(otherPorts);
            LogCapture caseLog(ProtocolLog, LogLevelInfo);
            EXPECT_FALSE(ConnectV24(kPort, 200));
            std::string expected = "Open port " + port;
            // A refused first open ends on the "Open port" line. A refused second open gets
            // through detection and configuration mode and fails at "Connecting to device", in
            // lower case.
            expected += refused == 1 ? " Unable to open port " + port + "\n"
                                     : " OK\nDetecting V24 device:\nFound ZYN reader.\nStarting configuration mode: "
                                       "OK\nConnecting to device: unable to open port " +
                                           port + "\n";
            // Whichever open is refused, only EACCES and EPERM add the README hint.
            if (error == EACCES || error == EPERM) {
                expected += "No permission to open " + port + "; see the README on device access.\n";
            }
            EXPECT_EQ(caseLog.Text(), expected);
            EXPECT_EQ(CurrentProg, nullptr);
        }
    }
}

TEST_F(ConnectV24Test, PortOutsideTheRangeOrUnopenable) {
    // Ports 0 and 257 are rejected before any port is opened.
    EXPECT_FALSE(ConnectV24(0, 200));
    EXPECT_FALSE(ConnectV24(257, 200));
    EXPECT_EQ(log.Text(), "Invalid COM port.\nInvalid COM port.\n");
    EXPECT_EQ(ports.opens, 0);
    // A valid number whose port will not open fails after "Open port".
    ports.refuseOpen = true;
    EXPECT_FALSE(ConnectV24(kPort, 200));
    EXPECT_TRUE(log.Contains("Open port " + Port() + " Unable to open port " + Port() + "\n"));
    EXPECT_EQ(CurrentProg, nullptr);
}

}  // namespace
