// The two USB transports of the bootloader protocol: feature reports on a
// HID device and control calls on the bootloader's USB driver, against the
// simulated bus.
#include <gtest/gtest.h>

#include "UsbFixture.h"
#include "objlib/Errors.h"
#include "reader/TProgHID.h"
#include "reader/TProgUSB.h"

namespace {

// Each byte is appended at the list's current count, so the list keeps the given order.
TByteList Bytes(std::initializer_list<unsigned char> bytes) {
    TByteList list;
    for (unsigned char b : bytes) list.Insert(list.count, b);
    return list;
}

TByteList Filled(int count, unsigned char value) {
    TByteList list;
    for (int i = 0; i < count; ++i) list.Insert(list.count, value);
    return list;
}

// Runs f and returns the text of a thrown TCommError, or "(none)" if nothing was thrown; any other
// exception is not caught here.
template <typename F>
std::string CommErrorOf(F f) {
    try {
        f();
    } catch (const TCommError& e) {
        return e.text;
    }
    return "(none)";
}

// ConnectedReader adds a reader on the simulated bus whose bootloader answers over HID and opens
// the programmer on vendor 0x09D8, product 0x0009, index 0.
class HidTransportTest : public UsbFixture {
protected:
    // A reader whose bootloader is on HID, and a programmer opened on it.
    SimUsbReader& ConnectedReader() {
        SimUsbReader& reader = bus.Add(SimUsbKind::HidRD);
        reader.StartInBootloader();
        EXPECT_TRUE(prog.Open(0x09D8, 0x0009, 0));
        return reader;
    }
    TProgHID prog;
};

// Each request fills one 135-byte feature report: byte 0 is 0, byte 1 holds the request length and
// the request starts at byte 2, so 135 − 2 = 133 bytes is the most that fits.
TEST_F(HidTransportTest, RequestFillsA135ByteFeatureReport) {
    SimHidEntry entry;
    entry.path = "boot";
    entry.vendorId = 0x09D8;
    entry.productId = 0x0009;
    entry.caps = {135, 0, 135};
    bus.hidEntries = {entry};
    ASSERT_TRUE(prog.Open(0x09D8, 0x0009, 0));
    const auto& sent = bus.hidEntries[0].features;

    prog.Send(Bytes({0x00}));
    ASSERT_EQ(sent.size(), 1u);
    SimBytes expected(135, 0);
    expected[1] = 1;
    EXPECT_EQ(sent[0], expected);

    prog.Send(Filled(133, 0x5A));  // a flash page write: the report is full
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][1], 133);
    EXPECT_EQ(SimBytes(sent[1].begin() + 2, sent[1].end()), SimBytes(133, 0x5A));

    // A 134-byte request throws and sends no report, so it is not cut down to 133 bytes.
    EXPECT_EQ(CommErrorOf([&] { prog.Send(Filled(134, 0x5A)); }), "communication failed\n");
    EXPECT_EQ(sent.size(), 2u);  // refused, not cut
}

// The HID answer's length byte must lie from 1 to 133; the returned list has one more byte than
// the answer, a trailing 0.
TEST_F(HidTransportTest, AnswerLengthByteMustBeFrom1To133) {
    SimUsbReader& reader = ConnectedReader();
    EXPECT_EQ(prog.GetBootloaderVersion(), 0x0102);
    // 04 with 128 bytes: the answer has 133 bytes, the reply one more.
    const TByteList reply = prog.Transact(TByteList(0x04, 128, 256));
    ASSERT_EQ(reply.count, 134);
    EXPECT_EQ(reply[133], 0);
    EXPECT_EQ(reply[5], reader.sim.core.config[256]);

    for (int lengthByte : {0, 134}) {
        // Length bytes 0 and 134 both fail the command; -1 below turns the fault off again.
        reader.hidFaults.lengthByte = lengthByte;
        EXPECT_EQ(CommErrorOf([&] { prog.GetBootloaderVersion(); }), "communication failed\n") << lengthByte;
    }
    reader.hidFaults.lengthByte = -1;
    EXPECT_EQ(prog.GetDeviceType(), 7);
}

// A failing get or set feature call fails only the command in progress: the programmer stays
// connected and answers normally once the fault is cleared.
TEST_F(HidTransportTest, FailingFeatureCallsFailTheCommandButKeepTheDevice) {
    SimUsbReader& reader = ConnectedReader();
    reader.hidFaults.failGetFrom = 1;
    EXPECT_EQ(CommErrorOf([&] { prog.GetBootloaderVersion(); }), "communication failed\n");
    reader.hidFaults.failGetFrom = 0;
    // Setting the limit to the current count plus one makes the next set feature call fail.
    reader.hidFaults.failSetFrom = reader.setFeatures + 1;
    EXPECT_EQ(CommErrorOf([&] { prog.GetBootloaderVersion(); }), "communication failed\n");
    EXPECT_TRUE(prog.connected);
    reader.hidFaults.failSetFrom = 0;
    EXPECT_EQ(prog.GetBootloaderVersion(), 0x0102);
}

// Without Open, Send and Receive throw "not connected\n" instead of using a device.
TEST_F(HidTransportTest, WithoutADeviceNothingTravels) {
    EXPECT_EQ(CommErrorOf([&] { prog.Send(Bytes({0x00})); }), "not connected\n");
    EXPECT_EQ(CommErrorOf([&] { prog.Receive(); }), "not connected\n");
}

class DriverTransportTest : public UsbFixture {
protected:
    // The reader's bootloader is reached through the USB driver under the given device number.
    SimUsbReader& DriverReader(int number) {
        SimUsbReader& reader = bus.Add(SimUsbKind::Cdc);
        reader.bootPath = SimBootPath::Driver;
        reader.driverNumber = number;
        reader.StartInBootloader();
        return reader;
    }
    TProgUSB prog;
};

// Connect opens \\.\DEVOVA0, 1, 2 … in turn, so device 7 is found on the eighth open; the only
// sleep is 500 ms before the first pass.
TEST_F(DriverTransportTest, FindsDeviceSevenAfterSevenFailedOpens) {
    DriverReader(7);
    LogCapture progress(prog.progress);
    EXPECT_EQ(prog.Connect(), 7);
    ASSERT_EQ(bus.driverOpens.size(), 8u);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(bus.driverOpens[static_cast<size_t>(n)], "\\\\.\\DEVOVA" + std::to_string(n));
    EXPECT_EQ(clock.TotalSleptMs(), 500u);  // the pause before the first pass
    EXPECT_EQ(progress.Text(),
              "Connecting USB device\nFound \\\\.\\DEVOVA7\nContacting bootloader: \nFound bootloader V1.02\n"
              "Device type is 7\n");
}

// With no device, ten passes of ten names give 100 opens and 10 × 500 = 5000 ms of sleep, then
// "USB device not found" with no driver left open.
TEST_F(DriverTransportTest, GivesUpAfterTenPassesWithoutADevice) {
    EXPECT_EQ(CommErrorOf([&] { prog.Connect(); }), "USB device not found");
    EXPECT_EQ(bus.driverOpens.size(), 100u);
    EXPECT_EQ(clock.TotalSleptMs(), 5000u);
    EXPECT_FALSE(prog.driver);
}

// The bootloader appears 1200 ms after the search starts: the passes after 500 and 1000 ms find
// nothing, and the one after 1500 ms finds it.
TEST_F(DriverTransportTest, FindsABootloaderThatComesDuringTheSearch) {
    SimUsbReader& reader = bus.Add(SimUsbKind::Cdc);
    reader.bootPath = SimBootPath::Driver;
    reader.driverNumber = 3;
    reader.bootDelayMs = 1200;
    reader.EnterConfigurationMode();
    EXPECT_EQ(prog.Connect(), 7);
    EXPECT_EQ(clock.TotalSleptMs(), 1500u);  // found in the third pass
}

// The three-byte answer 0B 00 20 comes back as four bytes ending in 0, and 0x20 gives a flash size
// of 32; the request on the wire is the single byte 0B.
TEST_F(DriverTransportTest, AnswersGetATrailingZero) {
    SimUsbReader& reader = DriverReader(0);
    CurrentProg = new TProgUSB;
    static_cast<TProgUSB*>(CurrentProg)->Connect();
    const TByteList reply = CurrentProg->Transact(Bytes({0x0B}));  // answer 0B 00 20
    EXPECT_EQ(reply.count, 4);
    EXPECT_EQ(reply[3], 0);
    EXPECT_EQ(BootGetFlashSize(), 32);
    EXPECT_TRUE(reader.sim.Violations().empty());
    EXPECT_EQ(reader.sim.RequestsOf(0x0B).back().bytes, SimBytes{0x0B});
}

// A failed driver call closes the driver, and the next command fails without any driver call until
// Connect opens it again.
TEST_F(DriverTransportTest, AFailedCallClosesTheDriver) {
    SimUsbReader& reader = DriverReader(0);
    ASSERT_EQ(prog.Connect(), 7);
    reader.driverFailFrom = reader.driverCalls + 1;
    EXPECT_EQ(CommErrorOf([&] { prog.GetBootloaderVersion(); }), "communication failed\n");
    EXPECT_FALSE(prog.driver);
    reader.driverFailFrom = 0;
    const int calls = reader.driverCalls;
    EXPECT_EQ(CommErrorOf([&] { prog.GetBootloaderVersion(); }), "communication failed\n");
    EXPECT_EQ(reader.driverCalls, calls);  // dead until a new connect
}

// A reply count of 150 is taken, returned as 151 bytes with the trailing 0, while 151 is refused;
// the failed receive closes the driver, hence the new Connect before the send checks.
TEST_F(DriverTransportTest, RefusesCountsAndRequestsBeyondItsBuffers) {
    SimUsbReader& reader = DriverReader(0);
    ASSERT_EQ(prog.Connect(), 7);
    reader.driverReplyCount = 150;
    prog.Send(Bytes({0x00}));
    EXPECT_EQ(prog.Receive().count, 151);
    reader.driverReplyCount = 151;
    prog.Send(Bytes({0x00}));
    EXPECT_EQ(CommErrorOf([&] { prog.Receive(); }), "communication failed\n");

    reader.driverReplyCount = -1;
    ASSERT_EQ(prog.Connect(), 7);
    const int calls = reader.driverCalls;
    // A 134-byte request is refused before any driver call; 133 bytes goes through as one call.
    EXPECT_EQ(CommErrorOf([&] { prog.Send(Filled(134, 0)); }), "communication failed\n");
    EXPECT_EQ(reader.driverCalls, calls);
    prog.Send(Filled(133, 0));  // the largest request goes through (and is refused by the bootloader)
    EXPECT_EQ(reader.driverCalls, calls + 1);
}

}  // namespace
