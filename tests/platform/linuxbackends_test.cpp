// The Linux backends of the USB side against fake sysfs trees: the device
// registry built from USB devices and their drivers, the COM number of a tty
// node, hidraw enumeration and report lengths, and the evdev keyboard LEDs.
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/EvdevKeyboardLeds.h"
#include "platform/HidrawBackend.h"
#include "platform/PortNames.h"
#include "platform/Sysfs.h"
#include "platform/SysfsDeviceRegistry.h"
#include "tests/sim/SimSysfs.h"

namespace {

class LinuxBackendsTest : public ::testing::Test {
protected:
    // Points the COM-port override directory into the fake tree, so every lookup here reads only
    // com<N> links made by the test; TearDown clears it so no later test sees a stale path.
    void SetUp() override { ::setenv("ZYN_PORT_DIR", sysfs.Ports().c_str(), 1); }
    void TearDown() override { ::unsetenv("ZYN_PORT_DIR"); }

    // Collects a service's instance ids in index order: ServiceInstance is asked for index 0, 1, 2
    // and so on until it returns false, so a service with no devices yields an empty vector.
    std::vector<std::string> Instances(platform::DeviceRegistry& registry, const char* service) {
        std::vector<std::string> ids;
        std::string id;
        for (int i = 0; registry.ServiceInstance(service, i, id); ++i) ids.push_back(id);
        return ids;
    }

    SimSysfs sysfs;
};

// Builds one fake bus holding devices that belong to different services, plus ones that must be
// left out, then checks each service's instance list and the COM name mapped from each serial
// instance.
TEST_F(LinuxBackendsTest, RegistryFromUsbDevicesAndTheirDrivers) {
    sysfs.AddUsbDevice("usb1", 0x1D6B, 0x0002);  // a root hub
    sysfs.AddInterface("usb1", 0, "hub", 0x09, 0);
    sysfs.AddUsbDevice("1-2", 0x09D8, 0x0320, "ABC");
    sysfs.AddInterface("1-2", 0, "cdc_acm", 0x02, 0x01, "ttyACM0");
    sysfs.AddInterface("1-2", 1, "cdc_acm", 0x0A, 0x00);
    sysfs.AddUsbDevice("1-10", 0x10C4, 0xEA60);
    sysfs.AddInterface("1-10", 0, "cp210x", 0xFF, 0, "ttyUSB3", false);
    sysfs.AddUsbDevice("1-3", 0x0403, 0x6001, "A600XYZ");
    sysfs.AddInterface("1-3", 0, "ftdi_sio", 0xFF, 0, "ttyUSB0", false);
    sysfs.AddUsbDevice("1-4", 0x09D8, 0x0310);
    sysfs.AddInterface("1-4", 0, "usbhid", 0x03, 0x01);  // boot keyboard
    // A serial containing a backslash is not used in the id: the expected hidusb id for this
    // device ends in its bus path "1-5" instead.
    sysfs.AddUsbDevice("1-5", 0x09D8, 0x0324, "bad\\serial");
    sysfs.AddInterface("1-5", 0, "usbhid", 0x03, 0x00);
    sysfs.AddUsbDevice("1-6", 0x09D8, 0x0311);
    sysfs.AddInterface("1-6", 0, "usbhid", 0x03, 0x00);
    sysfs.AddInterfaceInput("1-6", 0, 0x7);  // a keyboard by its LEDs
    // With no interfaces bound, this device is expected under the DEVOVA service and nowhere else.
    sysfs.AddUsbDevice("1-7", 0x09D8, 0x0008);  // the bootloader, no driver on Linux
    sysfs.AddUsbDevice("1-8", 0x09D8, 0x0009);
    sysfs.AddInterface("1-8", 0, "usbhid", 0x03, 0x00);
    // Device 1-9 has only a serial file and no vendor or product ids, so it appears in no service
    // list.
    sysfs.WriteFile(sysfs.Root() + "/bus/usb/devices/1-9/serial", "no ids\n");

    platform::SysfsDeviceRegistry registry(sysfs.Root());
    EXPECT_EQ(Instances(registry, "usbser"), std::vector<std::string>{"USB\\VID_09D8&PID_0320\\ABC"});
    EXPECT_EQ(Instances(registry, "silabser"), std::vector<std::string>{"USB\\VID_10C4&PID_EA60\\1-10"});
    // The FTDI id uses its own form: '+' separators, the serial followed by an extra 'A', and a
    // trailing "\0000".
    EXPECT_EQ(Instances(registry, "FTSER2K"), std::vector<std::string>{"FTDIBUS\\VID_0403+PID_6001+A600XYZA\\0000"});
    // Only 1-4, a boot keyboard by its interface subclass, and 1-6, a keyboard by its input LEDs,
    // count as keyboards. 1-5 and 1-8 are listed under hidusb only.
    EXPECT_EQ(Instances(registry, "kbdhid"),
              (std::vector<std::string>{"HID\\VID_09D8&PID_0310\\1-4", "HID\\VID_09D8&PID_0311\\1-6"}));
    EXPECT_EQ(Instances(registry, "hidusb"),
              (std::vector<std::string>{"USB\\VID_09D8&PID_0310\\1-4", "USB\\VID_09D8&PID_0324\\1-5",
                                        "USB\\VID_09D8&PID_0311\\1-6", "USB\\VID_09D8&PID_0009\\1-8"}));
    EXPECT_EQ(Instances(registry, "DEVOVA"), std::vector<std::string>{"USB\\VID_09D8&PID_0008\\1-7"});
    EXPECT_TRUE(Instances(registry, "usbstor").empty());

    std::string port;
    ASSERT_TRUE(registry.PortName("USB\\VID_09D8&PID_0320\\ABC", port));
    EXPECT_EQ(port, "COM97");
    // The lower-case id still matches, so PortName compares ids without regard to case. ttyUSB3
    // maps to 33 + 3 = COM36.
    ASSERT_TRUE(registry.PortName("usb\\vid_10c4&pid_ea60\\1-10", port));
    EXPECT_EQ(port, "COM36");
    ASSERT_TRUE(registry.PortName("FTDIBUS\\VID_0403+PID_6001+A600XYZA\\0000", port));
    EXPECT_EQ(port, "COM33");
    // A HID device has no tty, and an id with an unknown serial matches nothing; both return
    // false.
    EXPECT_FALSE(registry.PortName("USB\\VID_09D8&PID_0324\\1-5", port));
    EXPECT_FALSE(registry.PortName("USB\\VID_09D8&PID_0320\\other", port));
}

// While a DeviceRegistrySnapshot is alive, the held registry answers from the scan taken when the
// first snapshot began. Devices added meanwhile show up only after the outermost snapshot ends.
TEST_F(LinuxBackendsTest, AHeldRegistryAnswersFromOneScan) {
    sysfs.AddUsbDevice("1-1", 0x09D8, 0x0320, "A");
    sysfs.AddInterface("1-1", 0, "cdc_acm", 0x02, 0x01, "ttyACM0");
    platform::SysfsDeviceRegistry registry(sysfs.Root());
    platform::ScopedDeviceRegistry scope(registry);
    const std::vector<std::string> first{"USB\\VID_09D8&PID_0320\\A"};
    std::string port;
    {
        platform::DeviceRegistrySnapshot outer;
        EXPECT_EQ(Instances(registry, "usbser"), first);
        sysfs.AddUsbDevice("1-2", 0x09D8, 0x0320, "B");
        sysfs.AddInterface("1-2", 0, "cdc_acm", 0x02, 0x01, "ttyACM1");
        { platform::DeviceRegistrySnapshot inner; }  // holds nest
        EXPECT_EQ(Instances(registry, "usbser"), first);
        EXPECT_FALSE(registry.PortName("USB\\VID_09D8&PID_0320\\B", port));
    }
    // Once the outer hold ends, the next query scans again and finds both devices.
    EXPECT_EQ(Instances(registry, "usbser").size(), 2u);
    EXPECT_TRUE(registry.PortName("USB\\VID_09D8&PID_0320\\B", port));
}

// The built-in numbering gives ttyS0-31 COM1-32, ttyUSB0-63 COM33-96 and ttyACM0-63 COM97-160. Any
// index past its range, an unknown prefix or an empty path yields 0.
TEST_F(LinuxBackendsTest, ComNumberOfATtyNode) {
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyS0"), 1);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyS31"), 32);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyS32"), 0);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyUSB0"), 33);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyUSB63"), 96);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyACM0"), 97);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyACM64"), 0);
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyXYZ1"), 0);
    EXPECT_EQ(platform::PortNumberOfDevice(""), 0);

    namespace fs = std::filesystem;
    const std::string node = sysfs.Dev() + "/ttyACM70";
    sysfs.WriteFile(node, "");
    // A com<N> link in the override directory gives its target that COM number, even one outside
    // the built-in ranges.
    fs::create_symlink(node, sysfs.Ports() + "/com200");
    EXPECT_EQ(platform::PortNumberOfDevice(node), 200);
    // SerialDevicePath returns the override link for COM200 rather than a /dev node.
    EXPECT_EQ(platform::SerialDevicePath(200), sysfs.Ports() + "/com200");
    // COM33 is taken by an override that leads elsewhere: ttyUSB0 is no COM port then.
    fs::create_symlink(node, sysfs.Ports() + "/com33");
    EXPECT_EQ(platform::PortNumberOfDevice("/dev/ttyUSB0"), 0);
}

// The descriptor bytes are read from the fake tree, and the sizes they produce are checked through
// GetCaps.
TEST_F(LinuxBackendsTest, HidrawInterfacesInNumericOrderWithTheirReportLengths) {
    const std::vector<unsigned char> bootloader = {0x75, 0x08, 0x96, 0x86, 0x00, 0xB1, 0x02, 0x81, 0x02};
    sysfs.AddHidraw(10, {0x75, 0x08, 0x95, 0x40, 0x81, 0x02});
    sysfs.AddHidraw(2, bootloader);
    sysfs.AddHidraw(1, {});
    platform::HidrawBackend hidraw(sysfs.Root(), sysfs.Dev());
    std::vector<std::string> paths;
    // Nodes are sorted by natural order, so hidraw10 comes after hidraw2 and not between hidraw1
    // and hidraw2.
    ASSERT_TRUE(hidraw.Interfaces(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{sysfs.Dev() + "/hidraw1", sysfs.Dev() + "/hidraw2",
                                               sysfs.Dev() + "/hidraw10"}));

    auto handle = hidraw.Open(paths[1].c_str(), platform::kHidWrite);
    ASSERT_TRUE(handle);
    platform::HidCaps caps;
    ASSERT_TRUE(handle->GetCaps(caps));
    EXPECT_EQ(caps.featureReportByteLength, 135);
    EXPECT_EQ(caps.inputReportByteLength, 135);
    EXPECT_EQ(caps.outputReportByteLength, 0);
    platform::HidAttributes attributes;
    // GetAttributes queries the node itself, which fails on the plain file that stands for
    // /dev/hidraw2.
    EXPECT_FALSE(handle->GetAttributes(attributes));  // a plain file is no hidraw node
    const unsigned char report[4] = {0, 0, 1, '!'};
    // The write goes straight through to the file, so the file afterwards holds exactly these four
    // bytes.
    EXPECT_TRUE(handle->Write(report, 4));
    EXPECT_EQ(sysfs.ReadFile(paths[1]), (std::vector<unsigned char>{0, 0, 1, '!'}));
    handle.reset();

    auto empty = hidraw.Open(paths[0].c_str(), platform::kHidQuery);
    ASSERT_TRUE(empty);
    // hidraw1 has an empty descriptor, so the open succeeds but GetCaps fails.
    EXPECT_FALSE(empty->GetCaps(caps));  // no descriptor anywhere
    EXPECT_FALSE(hidraw.Open((sysfs.Dev() + "/hidraw9").c_str(), platform::kHidQuery));
    EXPECT_TRUE(hidraw.Open(paths[2].c_str(), platform::kHidReadAsync));

    // A root with no hidraw class directory is not an error: Interfaces returns true with an empty
    // list.
    platform::HidrawBackend none(sysfs.Root() + "/nothing", sysfs.Dev());
    ASSERT_TRUE(none.Interfaces(paths));
    EXPECT_TRUE(paths.empty());
}

TEST_F(LinuxBackendsTest, CdcTtyUnderTheSecondInterfaceIsKept) {
    // cdc_acm binds the data interface (numbered first here) and the control
    // interface, and hangs the tty under the control interface only.
    sysfs.AddUsbDevice("2-1", 0x09D8, 0x0320, "D1");
    sysfs.AddInterface("2-1", 0, "cdc_acm", 0x0A, 0x00);
    sysfs.AddInterface("2-1", 1, "cdc_acm", 0x02, 0x01, "ttyACM1");
    platform::SysfsDeviceRegistry registry(sysfs.Root());
    EXPECT_EQ(Instances(registry, "usbser"), std::vector<std::string>{"USB\\VID_09D8&PID_0320\\D1"});
    std::string port;
    ASSERT_TRUE(registry.PortName("USB\\VID_09D8&PID_0320\\D1", port));
    EXPECT_EQ(port, "COM98");
}

// ListedAttributes takes the ids from the sysfs uevent without opening the node. LastOpenError
// keeps the errno of the most recent Open, and a successful Open resets it to 0.
TEST_F(LinuxBackendsTest, HidrawIdsWithoutOpeningAndWhyAnOpenFailed) {
    sysfs.AddHidraw(4, {});
    sysfs.SetHidrawIds(4, 0x09D8, 0x0009);
    sysfs.AddHidraw(5, {});  // no uevent
    sysfs.AddHidraw(6, {});
    sysfs.WriteFile(sysfs.Root() + "/class/hidraw/hidraw6/device/uevent", "HID_ID=0003:zz\n");
    platform::HidrawBackend hidraw(sysfs.Root(), sysfs.Dev());
    const std::string node = sysfs.Dev() + "/hidraw4";
    platform::HidAttributes attributes;
    ASSERT_TRUE(hidraw.ListedAttributes(node.c_str(), attributes));
    EXPECT_EQ(attributes.vendorId, 0x09D8);
    EXPECT_EQ(attributes.productId, 0x0009);
    EXPECT_FALSE(hidraw.ListedAttributes((sysfs.Dev() + "/hidraw5").c_str(), attributes));
    // A HID_ID line whose ids do not parse fails the same way as a missing uevent.
    EXPECT_FALSE(hidraw.ListedAttributes((sysfs.Dev() + "/hidraw6").c_str(), attributes));

    EXPECT_FALSE(hidraw.Open((sysfs.Dev() + "/hidraw9").c_str(), platform::kHidQuery));
    EXPECT_EQ(hidraw.LastOpenError(), ENOENT);
    EXPECT_TRUE(hidraw.Open(node.c_str(), platform::kHidQuery));
    EXPECT_EQ(hidraw.LastOpenError(), 0);
    if (::geteuid() != 0) {  // root opens whatever the mode
        ASSERT_EQ(::chmod(node.c_str(), 0), 0);
        EXPECT_FALSE(hidraw.Open(node.c_str(), platform::kHidQuery));
        EXPECT_EQ(hidraw.LastOpenError(), EACCES);
    }
}

// Open picks the event device whose ids match and that has LEDs. event2 belongs to another vendor
// and event5 lacks LEDs, so only event10 may receive writes.
TEST_F(LinuxBackendsTest, KeyboardLedsGoToTheReadersOwnEventDevice) {
    sysfs.AddInputEvent(2, 0x046D, 0xC31C, 0x7);  // another keyboard
    sysfs.AddInputEvent(5, 0x09D8, 0x0310, 0x0);  // the reader's device without LEDs
    sysfs.AddInputEvent(10, 0x09D8, 0x0310, 0x7);
    platform::EvdevKeyboardLedProvider evdev(sysfs.Root(), sysfs.Dev());
    EXPECT_FALSE(evdev.Open(0x09D8, 0x0311));
    auto leds = evdev.Open(0x09D8, 0x0310);
    ASSERT_TRUE(leds);
    unsigned locks = 0;
    EXPECT_FALSE(leds->Read(locks));  // EVIOCGLED needs a real event device
    ASSERT_TRUE(leds->Set(platform::kLockCaps, true));
    ASSERT_TRUE(leds->Set(platform::kLockNum, false));
    // A lock bit other than the known ones is rejected before anything is written, which keeps the
    // file at four events.
    EXPECT_FALSE(leds->Set(0x8, true));
    EXPECT_TRUE(sysfs.ReadFile(sysfs.Dev() + "/input/event2").empty());
    const auto written = sysfs.ReadFile(sysfs.Dev() + "/input/event10");
    // Each accepted Set writes two events, an EV_LED event and then an EV_SYN/SYN_REPORT, so two
    // calls give 2 × 2 = 4 records.
    ASSERT_EQ(written.size(), 4 * sizeof(input_event));
    input_event events[4];
    std::memcpy(events, written.data(), written.size());
    EXPECT_EQ(events[0].type, EV_LED);
    EXPECT_EQ(events[0].code, LED_CAPSL);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].type, EV_SYN);
    EXPECT_EQ(events[1].code, SYN_REPORT);
    EXPECT_EQ(events[2].code, LED_NUML);
    EXPECT_EQ(events[2].value, 0);
    // LastDeniedNode stays empty while no candidate node was refused for permission. After the
    // chmod it names the event10 path.
    EXPECT_EQ(evdev.LastDeniedNode(), "");
    if (::geteuid() != 0) {  // root opens whatever the mode
        leds.reset();
        const std::string node = sysfs.Dev() + "/input/event10";
        ASSERT_EQ(::chmod(node.c_str(), 0), 0);
        EXPECT_FALSE(evdev.Open(0x09D8, 0x0310));
        EXPECT_EQ(evdev.LastDeniedNode(), node);
    }
}

// NaturalLess compares digit runs by numeric value, so 2 < 10 and "09" < "10". A string that is a
// prefix of another sorts first, and equal strings are not less than each other.
TEST(SysfsTest, NaturalOrder) {
    EXPECT_TRUE(platform::NaturalLess("hidraw2", "hidraw10"));
    EXPECT_FALSE(platform::NaturalLess("hidraw10", "hidraw2"));
    EXPECT_TRUE(platform::NaturalLess("1-1.2", "1-1.10"));
    EXPECT_TRUE(platform::NaturalLess("1-1", "1-1.1"));
    EXPECT_TRUE(platform::NaturalLess("event09", "event10"));
    EXPECT_FALSE(platform::NaturalLess("a", "a"));
}

}  // namespace
