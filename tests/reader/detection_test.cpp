// Detection of the reader kind from the device registry: one table over the
// kinds (which is found, which port, which message, whether its starter got
// it into configuration mode), and the look-ups' edge cases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SysfsHidBench.h"
#include "UsbFixture.h"
#include "platform/PortNames.h"
#include "platform/SysfsDeviceRegistry.h"
#include "reader/ReaderDetection.h"
#include "tests/sim/SimSysfs.h"
#include "tests/support/Bounded.h"

namespace {

// Adds nothing of its own; the tests use the fixture's bus, log, Log() and clock, and some build a
// private bus instead.
class DetectionTest : public UsbFixture {};

// A fake sysfs tree as the device registry, its ports folder as $ZYN_PORT_DIR.
struct SysfsTree {
    // setenv's nonzero last argument overwrites any earlier ZYN_PORT_DIR, and the destructor
    // removes it again so a later test never sees the ports folder of a tree already destroyed.
    SysfsTree() { ::setenv("ZYN_PORT_DIR", sysfs.Ports().c_str(), 1); }
    ~SysfsTree() { ::unsetenv("ZYN_PORT_DIR"); }

    // Members are built in declaration order, so Root() exists before registry uses it, and
    // destroyed in reverse, so scope lets go of registry, and registry of sysfs, before each goes.
    SimSysfs sysfs;
    platform::SysfsDeviceRegistry registry{sysfs.Root()};
    platform::ScopedDeviceRegistry scope{registry};
};

// Builds the expected port names with the same platform helper the detection code uses, so the
// table holds whatever naming the platform has.
std::string Port(int n) { return platform::SerialDevicePath(n); }

TEST_F(DetectionTest, EachKindIsFoundAndStarted) {
    struct Row {
        const char* name;
        SimUsbKind kind;
        unsigned productId;  // 0: the kind's own
        // 0 leaves the simulated reader without a port; the "without port" rows use it to reach
        // the "unable to detect COM port" messages.
        int comPort;
        bool result;
        // entered is whether the reader saw exactly one configuration-mode entry; false means none
        // at all.
        bool entered;
        std::string log;
    };
    // Shared ending of every serial row, whose log first names the found port and reports opening
    // it.
    const std::string serialStart = "Starting configuration mode: OK\n";
    const Row rows[] = {
        {"CDC", SimUsbKind::Cdc, 0, 5, true, true,
         "Found virtual port " + Port(5) + " (CDC)\nOpen port " + Port(5) + " OK\n" + serialStart},
        {"keyboard 0310", SimUsbKind::Keyboard, 0, 0, true, true,
         "Found USB HID keyboard emulator.\nStarting configuration mode: OK\n"},
        {"keyboard 0311", SimUsbKind::Keyboard, 0x0311, 0, true, true,
         "Found USB HID keyboard emulator.\nStarting configuration mode: OK\n"},
        {"SF", SimUsbKind::HidSF, 0, 0, true, true, "Found USB HID SF device.\nStarting configuration mode: OK\n"},
        {"RD", SimUsbKind::HidRD, 0, 0, true, true, "Found USB HID RD device.\nStarting configuration mode: OK\n"},
        {"JM", SimUsbKind::HidJM, 0, 0, true, true, "Found USB HID JM device.\nStarting configuration mode: OK\n"},
        {"CP2102e", SimUsbKind::Cp2102e, 0, 9, true, true,
         "Found virtual port " + Port(9) + " (CP2102e)\nOpen port " + Port(9) + " OK\n" + serialStart},
        {"CP2102", SimUsbKind::Cp2102, 0, 1, true, true,
         "Found virtual port " + Port(1) + " (CP2102)\nOpen port " + Port(1) + " OK\n" + serialStart},
        {"FTDI", SimUsbKind::Ftdi, 0, 12, true, true,
         "Found virtual port " + Port(12) + " (FTDI)\nOpen port " + Port(12) + " OK\n" + serialStart},
        {"Kaba", SimUsbKind::Kaba, 0, 256, true, true,
         "Found virtual port " + Port(256) + " (Kaba)\nOpen port " + Port(256) + " OK\n" + serialStart},
        {"HID/RS232", SimUsbKind::HidRs232, 0, 0, false, false,
         "Found USB HID/RS232 converter. It is not\npossible to configure this type of device.\n"},
        {"CDC without port", SimUsbKind::Cdc, 0, 0, false, false, "Found CDC device, but unable to detect COM port.\n"},
        {"CP2102e without port", SimUsbKind::Cp2102e, 0, 0, false, false,
         "Found CP2102 device, but unable to detect COM port.\n"},
        {"CP2102 without port", SimUsbKind::Cp2102, 0, 0, false, false,
         "Found CP2102 device, but unable to detect COM port.\n"},
        {"FTDI without port", SimUsbKind::Ftdi, 0, 0, false, false,
         "Found FTDI device, but unable to detect COM port.\n"},
        {"Kaba without port", SimUsbKind::Kaba, 0, 0, false, false,
         "Found FTDI device, but unable to detect COM port.\n"},
    };
    // Bus, install and log capture are made inside the loop, so each row starts from a bus with
    // one reader and an empty log, and all three are torn down before the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimUsbBus rowBus;
        SimUsbInstall install(rowBus);
        LogCapture rowLog(ProtocolLog, LogLevelInfo);
        SimUsbReader& reader = rowBus.Add(row.kind);
        // Only a nonzero productId replaces the kind's default, so the 0x0311 keyboard row checks
        // that a second product id of that kind gives the same message.
        if (row.productId) reader.productId = row.productId;
        reader.comPort = row.comPort;
        EXPECT_EQ(DetectUSBDevice(200), row.result);
        EXPECT_EQ(rowLog.Text(), "Detecting USB device:\n" + row.log);
        // Failing rows expect no entry, so detection must not try to start a reader whose port it
        // could not find or a converter it cannot configure.
        EXPECT_EQ(reader.entries, row.entered ? 1 : 0);
    }
}

TEST_F(DetectionTest, NothingKnownIsNoDevice) {
    // The reader is present but matches no kind while in its bootloader, so detection reports
    // nothing found rather than a failed start.
    bus.Add(SimUsbKind::Cdc).StartInBootloader();  // a bootloader is no kind to start
    EXPECT_FALSE(DetectUSBDevice(200));
    EXPECT_EQ(Log(), "Detecting USB device:\nNo device found.\n");
}

// The SF reader is added first, yet the CDC reader is the one started: the order in which kinds
// are checked decides, not the order on the bus, and the reader not chosen is sent no text at all.
TEST_F(DetectionTest, TheFirstRowWinsWhenSeveralKindsArePresent) {
    SimUsbReader& sf = bus.Add(SimUsbKind::HidSF);
    SimUsbReader& cdc = bus.Add(SimUsbKind::Cdc);
    EXPECT_TRUE(DetectUSBDevice(200));
    EXPECT_EQ(cdc.entries, 1);
    EXPECT_EQ(sf.entries, 0);
    EXPECT_TRUE(sf.texts.empty());
}

TEST_F(DetectionTest, InstanceIdsCompareWithoutRegardToCase) {
    SimUsbReader& cdc = bus.Add(SimUsbKind::Cdc);
    // The entry's fields are service, value index, instance id and port name; the id is stored in
    // lower case while the search prefix is upper case.
    bus.registry = {{"usbser", 0, "usb\\vid_09d8&pid_0320\\lower", "COM5"}};
    // The returned id keeps the registry's own spelling, not the prefix's.
    EXPECT_STREQ(FindServiceDevice("usbser", "USB\\VID_09D8&PID_0320\\"), "usb\\vid_09d8&pid_0320\\lower");
    EXPECT_TRUE(DetectUSBDevice(200));
    EXPECT_EQ(cdc.entries, 1);
}

TEST_F(DetectionTest, EnumerationEndsAtTheFirstMissingValue) {
    // Values 0 and 2 exist but 1 does not, so the search for the second id stops at the gap and
    // never reaches value 2.
    bus.registry = {{"hidusb", 0, "USB\\VID_1234&PID_0001\\a", ""}, {"hidusb", 2, "USB\\VID_09D8&PID_0324\\b", ""}};
    EXPECT_EQ(FindServiceDevice("hidusb", "USB\\VID_09D8&PID_0324\\"), nullptr);
    EXPECT_EQ(bus.registryLookups, 2);  // values 0 and 1
    // A match at value 0 is still found, and an unknown service yields null.
    EXPECT_STREQ(FindServiceDevice("hidusb", "USB\\VID_1234&PID_0001\\"), "USB\\VID_1234&PID_0001\\a");
    EXPECT_EQ(FindServiceDevice("nosuch", "USB\\"), nullptr);
}

TEST_F(DetectionTest, AnIdTooLongForTheBufferEndsTheSearch) {
    // The first id, 22 characters of prefix plus 300, does not fit the enumeration buffer; the
    // search stops there and never tries value 1.
    bus.registry = {{"hidusb", 0, "USB\\VID_09D8&PID_0324\\" + std::string(300, 'x'), ""},
                    {"hidusb", 1, "USB\\VID_09D8&PID_0324\\short", ""}};
    EXPECT_EQ(FindServiceDevice("hidusb", "USB\\VID_09D8&PID_0324\\"), nullptr);
    // Cut to kEnumValueSize - 1 characters the id fits with its terminating null, its prefix still
    // matches, and the search succeeds.
    bus.registry[0].instanceId.resize(kEnumValueSize - 1);
    EXPECT_NE(FindServiceDevice("hidusb", "USB\\VID_09D8&PID_0324\\"), nullptr);
}

// GetPortNumber reads the digits after the first three characters without checking them: "XYZ7"
// gives 7, "COM12x" stops at the x and gives 12, and only 1 to 256 count, so "COM257", "COM0" and
// "COM-3" give 0, as do empty and too short values.
TEST_F(DetectionTest, PortNumberIsTheNumberAfterThreeCharacters) {
    const struct {
        const char* value;
        int port;
    } cases[] = {
        {"COM5", 5}, {"COM12", 12}, {"COM256", 256}, {"COM257", 0}, {"COM0", 0}, {"COM", 0},
        {"", 0},     {"XYZ7", 7},   {"COM12x", 12},  {"COM-3", 0},
    };
    for (const auto& c : cases) {
        // Each case replaces the registry with one FTDI entry whose port name is the value under
        // test.
        bus.registry = {{"FTSER2K", 0, "FTDIBUS\\VID_0403+PID_6001+A1A\\0000", c.value}};
        EXPECT_EQ(GetPortNumber("FTDIBUS\\VID_0403+PID_6001+A1A\\0000"), c.port) << c.value;
    }
    bus.registry[0].portName = "COM7";
    // The id may lie in the buffer that the look-up fills.
    const char* id = FindServiceDevice("FTSER2K", "FTDIBUS\\");
    ASSERT_NE(id, nullptr);
    // Both checks together hold only if the id was used before the port name was written over it
    // in the shared buffer.
    EXPECT_EQ(GetPortNumber(id), 7);
    EXPECT_STREQ(EnumValueBuffer, "COM7");
    // A key path longer than the registry's buffer is a failed look-up.
    const std::string longId = "FTDIBUS\\" + std::string(260, 'x');
    // The id here is 268 characters long, so no port name is read and the result is 0.
    bus.registry = {{"FTSER2K", 0, longId, "COM7"}};
    EXPECT_EQ(GetPortNumber(longId.c_str()), 0);
}

TEST_F(DetectionTest, SysfsDevicesLeadToTheSameRows) {
    SysfsTree tree;
    SimSysfs& sysfs = tree.sysfs;

    // A CDC reader on ttyACM0, which is COM97; the simulated reader serves that port.
    sysfs.AddUsbDevice("3-1", 0x09D8, 0x0320, "Z123");
    // The log names the interface's tty, /dev/ttyACM0, not COM97.
    sysfs.AddInterface("3-1", 0, "cdc_acm", 0x02, 0x01, "ttyACM0");
    SimUsbReader& cdc = bus.Add(SimUsbKind::Cdc);
    cdc.comPort = 97;
    EXPECT_TRUE(DetectUSBDevice(200));
    EXPECT_EQ(Log(), "Detecting USB device:\nFound virtual port /dev/ttyACM0 (CDC)\nOpen port /dev/ttyACM0 OK\n"
                     "Starting configuration mode: OK\n");
    EXPECT_EQ(cdc.entries, 1);

    // An FTDI converter whose tty has no COM number.
    SimSysfs ftdiTree;
    platform::SysfsDeviceRegistry ftdiRegistry(ftdiTree.Root());
    platform::ScopedDeviceRegistry ftdiScope(ftdiRegistry);
    ftdiTree.AddUsbDevice("1-4", 0x0403, 0x6001, "FT1");
    ftdiTree.AddInterface("1-4", 0, "ftdi_sio", 0xFF, 0, "ttyUSB64", false);
    EXPECT_FALSE(DetectUSBDevice(200));
    // Contains rather than equality, because the fixture's log still holds the text of the first
    // detection.
    EXPECT_TRUE(log.Contains("Found FTDI device, but unable to detect COM port.\n"));
}

TEST_F(DetectionTest, CdcReaderWithItsDataInterfaceNumberedFirst) {
    // cdc_acm binds both interfaces but hangs the tty under the control
    // interface only, here the second one.
    SysfsTree tree;
    SimSysfs& sysfs = tree.sysfs;
    sysfs.AddUsbDevice("3-1", 0x09D8, 0x0320, "Z123");
    // Interface 0 has no tty; detection still has to take the tty from interface 1.
    sysfs.AddInterface("3-1", 0, "cdc_acm", 0x0A, 0x00);
    sysfs.AddInterface("3-1", 1, "cdc_acm", 0x02, 0x01, "ttyACM0");
    SimUsbReader& cdc = bus.Add(SimUsbKind::Cdc);
    cdc.comPort = 97;
    EXPECT_TRUE(DetectUSBDevice(200));
    EXPECT_EQ(Log(), "Detecting USB device:\nFound virtual port /dev/ttyACM0 (CDC)\nOpen port /dev/ttyACM0 OK\n"
                     "Starting configuration mode: OK\n");
    EXPECT_EQ(cdc.entries, 1);
    std::string id;
    EXPECT_TRUE(tree.registry.ServiceInstance("usbser", 0, id));
    // Both interfaces are bound to cdc_acm, yet the registry lists one usbser instance for the
    // device, not one per interface.
    EXPECT_FALSE(tree.registry.ServiceInstance("usbser", 1, id));  // still one instance
}

// Detection still returns true: the RD reader is found although its hidraw node cannot be opened,
// and the failure shows only as the start's "Device not found!" followed by the permission hint.
TEST_F(DetectionTest, HidReaderWhoseNodeRefusesForLackOfPermission) {
    SysfsHidBench bench(clock);
    LogCapture hintLog(ProtocolLog, LogLevelInfo);
    // Vendor 0x09D8 product 0x0324 is logged as the RD device; AddHidraw gives it node 3, which is
    // then put on the denied list.
    bench.AddHidDevice("2-1", 0x09D8, 0x0324);
    bench.AddHidraw(3, 0x09D8, 0x0324);
    bench.hid.denied.insert(bench.hid.Node(3));
    EXPECT_TRUE(DetectUSBDevice(200));
    EXPECT_EQ(hintLog.Text(), "Detecting USB device:\nFound USB HID RD device.\nStarting configuration mode: "
                              "Device not found!\n" +
                                  AsLogged({"No permission to open " + bench.hid.Node(3) +
                                            "; see the README on device access.\n"}));
}

}  // namespace
