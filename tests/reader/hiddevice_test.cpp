// THIDDevice against scripted HID interfaces of the simulated bus and against
// hidraw nodes in a fake sysfs tree: which interface an open takes, what it
// skips (unopened where the ids are listed), and the reports it sends.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "SysfsHidBench.h"
#include "UsbFixture.h"
#include "reader/THIDDevice.h"

namespace {

// Builds a scripted HID interface with the given ids. As the tests below use it, caps holds the
// input, output and feature report lengths in that order, and each defaults to 9.
SimHidEntry Entry(const std::string& path, unsigned vendor, unsigned product, platform::HidCaps caps = {9, 9, 9}) {
    SimHidEntry entry;
    entry.path = path;
    entry.vendorId = vendor;
    entry.productId = product;
    entry.caps = caps;
    return entry;
}

class HidDeviceTest : public UsbFixture {
protected:
    // Paths are listed in the order the device tried to open them, including candidates it closed
    // again.
    std::vector<std::string> OpenedPaths() const {
        std::vector<std::string> paths;
        for (const auto& open : bus.hidOpens) paths.push_back(open.path);
        return paths;
    }
};

TEST_F(HidDeviceTest, NothingPresentLeavesTheDeviceClosed) {
    THIDDevice device;
    // With no interfaces listed, Open fails and leaves connected, path and both handles cleared.
    EXPECT_FALSE(device.Open(0x09D8, 0x0009, 0));
    EXPECT_FALSE(device.connected);
    EXPECT_EQ(device.path, nullptr);
    EXPECT_FALSE(device.featureHandle);
    EXPECT_FALSE(device.readHandle);
    // A failing interface list is one more empty result; it does not surface as an error from
    // Open.
    bus.failInterfaceList = true;
    EXPECT_FALSE(device.Open(0x09D8, 0x0009, 0));
    // A closed device refuses both kinds of write without reaching the bus.
    EXPECT_FALSE(device.WriteText("!"));
    EXPECT_FALSE(device.SendConfigCommand());
    device.Close();  // closing a closed device is harmless
    EXPECT_FALSE(device.connected);
}

TEST_F(HidDeviceTest, SkipsWhatFailsOrDiffersAndTakesTheFirstMatch) {
    SimHidEntry cantOpen = Entry("a", 0x09D8, 0x0009);
    cantOpen.failOpen = true;
    SimHidEntry noAttributes = Entry("b", 0x09D8, 0x0009);
    noAttributes.failAttributes = true;
    SimHidEntry otherProduct = Entry("c", 0x09D8, 0x0008);
    SimHidEntry otherVendor = Entry("d", 0x19E5, 0x0009);
    SimHidEntry noCaps = Entry("e", 0x09D8, 0x0009);
    noCaps.failCaps = true;
    // Candidates a to e each fail at a different step or carry other ids. c and d are still
    // opened, because their ids are read through an open handle. g is never opened, since f
    // matches first.
    bus.hidEntries = {cantOpen, noAttributes, otherProduct, otherVendor, noCaps,
                      Entry("f", 0x09D8, 0x0009, {135, 0, 135}), Entry("g", 0x09D8, 0x0009, {1, 1, 1})};
    THIDDevice device;
    ASSERT_TRUE(device.Open(0x09D8, 0x0009, 0));
    EXPECT_STREQ(device.path, "f");
    // caps comes from the chosen interface, and f reports 135 for both the feature and input
    // reports.
    EXPECT_EQ(device.caps.featureReportByteLength, 135);
    EXPECT_EQ(device.caps.inputReportByteLength, 135);
    EXPECT_EQ(OpenedPaths(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(bus.liveHidHandles, 1);  // every skipped candidate was closed
    device.Close();
    // Close releases the last handle and clears the path.
    EXPECT_EQ(bus.liveHidHandles, 0);
    EXPECT_EQ(device.path, nullptr);
}

// hidraw as Linux lists it: a node whose ids sysfs gives is opened only
// when they are the wanted ones; one whose ids it does not give is opened.
TEST_F(HidDeviceTest, OpensOnlyTheNodesThatMayCarryTheWantedIds) {
    SysfsHidBench bench(clock);
    SimUsbReader& reader = bench.bus.Add(SimUsbKind::HidRD);
    reader.StartInBootloader();
    // Node 0 lists other ids, so it is never opened. Node 1 lists none, so it must be opened to
    // learn them.
    bench.AddHidraw(0, 0x046D, 0xC52B);  // another device
    bench.sysfs.AddHidraw(1, {});        // no ids listed
    bench.AddHidraw(2, 0x09D8, 0x0009);
    bench.hid.Bind(2, reader);
    bench.AddHidraw(3, 0x09D8, 0x0009);  // a second match, not needed
    THIDDevice device;
    ASSERT_TRUE(device.Open(0x09D8, 0x0009, 0));
    // Node 2 is the first match, so node 3 is never opened, and the map shows one open each for
    // nodes 1 and 2.
    EXPECT_EQ(std::string(device.path), bench.hid.Node(2));
    EXPECT_EQ(bench.hid.opens, (std::map<std::string, int>{{bench.hid.Node(1), 1}, {bench.hid.Node(2), 1}}));

    bench.hid.opens.clear();
    // Nodes 0 and 1 are denied, and the device asks for ids that no node lists. Only the unlisted
    // node 1 is tried, and that attempt is counted even though it was refused.
    bench.hid.denied = {bench.hid.Node(0), bench.hid.Node(1)};
    EXPECT_FALSE(device.Open(0x19E5, 0x0002, 0));
    EXPECT_EQ(bench.hid.opens, (std::map<std::string, int>{{bench.hid.Node(1), 1}}));
    EXPECT_EQ(device.deniedPath, "");  // no node known to be the wanted device refused
}

TEST_F(HidDeviceTest, IdsCompareAsSixteenBitValues) {
    bus.hidEntries = {Entry("x", 0x09D8, 0xEA60)};
    THIDDevice device;
    // Both ids are cut to 16 bits before the comparison: 0x109D8 becomes 0x09D8, and -0x15A0
    // becomes 0x10000 - 0x15A0 = 0xEA60.
    EXPECT_TRUE(device.Open(0x109D8, -0x15A0 /* 0xEA60 as a negative 16-bit value */, 0));
}

TEST_F(HidDeviceTest, KeyboardEndingIsCutOnlyWhenWrittenInLowerCase) {
    // A path ending in lower-case \kbd has that ending cut, and the shortened "kb" is the path
    // this entry accepts for opening.
    SimHidEntry keyboard = Entry("kb\\kbd", 0x09D8, 0x0310);
    keyboard.openPath = "kb";
    SimHidEntry upper = Entry("KB2\\KBD", 0x09D8, 0x0311);
    bus.hidEntries = {keyboard, upper, Entry("\\kbd", 0x09D8, 0x0206)};
    THIDDevice device;
    ASSERT_TRUE(device.Open(0x09D8, 0x0310, 0));
    EXPECT_STREQ(device.path, "kb");
    ASSERT_TRUE(device.Open(0x09D8, 0x0311, 0));
    // An upper-case \KBD ending is left as it is.
    EXPECT_STREQ(device.path, "KB2\\KBD");
    ASSERT_FALSE(device.Open(0x09D8, 0x0206, 0));  // "\kbd" alone leaves an empty path
    // The empty path is still tried, and that open is what fails.
    EXPECT_EQ(bus.hidOpens.back().path, "");
}

TEST_F(HidDeviceTest, AccessDecidesTheHandles) {
    bus.hidEntries = {Entry("h", 0x09D8, 0x0206)};
    THIDDevice device;
    // Access 0 opens one query handle and no read handle.
    ASSERT_TRUE(device.Open(0x09D8, 0x0206, 0));
    EXPECT_FALSE(device.readHandle);
    ASSERT_EQ(bus.hidOpens.size(), 1u);
    EXPECT_EQ(bus.hidOpens[0].access, platform::kHidQuery);

    bus.hidOpens.clear();
    // Read and write access opens a write handle first and then an asynchronous read handle, and
    // both stay live.
    ASSERT_TRUE(device.Open(0x09D8, 0x0206, kGenericRead | kGenericWrite));
    EXPECT_TRUE(device.readHandle);
    ASSERT_EQ(bus.hidOpens.size(), 2u);
    EXPECT_EQ(bus.hidOpens[0].access, platform::kHidWrite);
    EXPECT_EQ(bus.hidOpens[1].access, platform::kHidReadAsync);
    EXPECT_EQ(bus.liveHidHandles, 2);

    bus.hidEntries[0].failReadOpen = true;
    // When the read handle cannot be opened, Open fails and no handle stays live, not even the
    // write handle.
    EXPECT_FALSE(device.Open(0x09D8, 0x0206, kGenericRead));
    EXPECT_EQ(bus.liveHidHandles, 0);
}

TEST_F(HidDeviceTest, WriteTextFillsTheOutputReportOrRefusesWhatDoesNotFit) {
    // The output report is 8 bytes: two zero bytes, a length byte, then the text, padded with
    // zeros.
    bus.hidEntries = {Entry("s", 0x09D8, 0x0206, {0, 8, 0})};
    THIDDevice device;
    ASSERT_TRUE(device.Open(0x09D8, 0x0206, kGenericWrite));
    ASSERT_TRUE(device.WriteText("!"));
    // "KpWd\r" has 5 characters, and 3 + 5 = 8 fills the report exactly.
    ASSERT_TRUE(device.WriteText("KpWd\r"));
    EXPECT_FALSE(device.WriteText("KpWd\r!"));  // 6 characters need 9 bytes
    const auto& writes = bus.hidEntries[0].writes;
    ASSERT_EQ(writes.size(), 2u);
    // Only the two accepted reports reach the bus; the refused text sends nothing.
    EXPECT_EQ(writes[0], (SimBytes{0, 0, 1, '!', 0, 0, 0, 0}));
    EXPECT_EQ(writes[1], (SimBytes{0, 0, 5, 'K', 'p', 'W', 'd', '\r'}));

    bus.hidEntries[0].caps.outputReportByteLength = 0;  // no output report at all
    ASSERT_TRUE(device.Open(0x09D8, 0x0206, kGenericWrite));
    // Without an output report even the empty text is refused, since its 3 header bytes cannot
    // fit.
    EXPECT_FALSE(device.WriteText(""));
    bus.hidEntries[0].caps.outputReportByteLength = 300;
    ASSERT_TRUE(device.Open(0x09D8, 0x0206, kGenericWrite));
    // 3 + 255 = 258 bytes fit in 300. 256 characters would fit as well, but their count cannot go
    // in one byte.
    EXPECT_TRUE(device.WriteText(std::string(255, 'a').c_str()));
    EXPECT_FALSE(device.WriteText(std::string(256, 'a').c_str()));  // the length byte holds 255 at most
    bus.hidEntries[0].failWrite = true;
    // A failing bus write makes WriteText return false.
    EXPECT_FALSE(device.WriteText("!"));
}

TEST_F(HidDeviceTest, ConfigCommandNeedsAFeatureReportThatHoldsIt) {
    bus.hidEntries = {Entry("j", 0x19E5, 0x0002, {0, 0, 9})};
    THIDDevice device;
    ASSERT_TRUE(device.Open(0x19E5, 0x0002, 0));
    ASSERT_TRUE(device.SendConfigCommand());
    ASSERT_EQ(bus.hidEntries[0].features.size(), 1u);
    // The feature report carries the command bytes, padded with zeros to the report length of 9.
    SimBytes expected(kJMConfigCommand, kJMConfigCommand + kJMCommandSize);
    expected.resize(9, 0);
    EXPECT_EQ(bus.hidEntries[0].features[0], expected);

    bus.hidEntries[0].caps.featureReportByteLength = 6;
    ASSERT_TRUE(device.Open(0x19E5, 0x0002, 0));
    // A 6-byte feature report is too short, so the call fails and sends nothing, and the count
    // stays at one.
    EXPECT_FALSE(device.SendConfigCommand());
    EXPECT_EQ(bus.hidEntries[0].features.size(), 1u);
    bus.hidEntries[0].caps.featureReportByteLength = 7;
    bus.hidEntries[0].failFeature = true;
    ASSERT_TRUE(device.Open(0x19E5, 0x0002, 0));
    // The injected feature failure makes the call return false.
    EXPECT_FALSE(device.SendConfigCommand());
}

}  // namespace
