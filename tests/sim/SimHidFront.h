// The HID front of the simulated USB bus: handles on a reader's HID
// identity (its normal one, or its bootloader with 135-byte feature reports
// that carry [0, n, request] and [0, n, answer]) and on scripted interfaces
// that tests set up to check how the tool enumerates and opens.
#pragma once

#include <string>
#include <vector>

#include "platform/HidDevice.h"
#include "tests/sim/SimUsbReader.h"

class SimUsbBus;

// A scripted HID interface: only ids, lengths and faults, no reader behind it.
struct SimHidEntry {
    std::string path;      // as enumerated
    std::string openPath;  // the path that opens it; "" for path itself
    unsigned vendorId = 0;
    unsigned productId = 0;
    platform::HidCaps caps;
    bool failOpen = false;
    bool failAttributes = false;
    bool failCaps = false;
    bool failReadOpen = false;  // its second, reading handle can't be opened
    bool failFeature = false;
    bool failWrite = false;
    std::vector<SimBytes> features;  // feature reports it got
    std::vector<SimBytes> writes;    // output reports it got
};

class SimHidEntryHandle : public platform::HidHandle {
public:
    SimHidEntryHandle(SimUsbBus& bus, SimHidEntry& entry);
    ~SimHidEntryHandle() override;
    bool GetAttributes(platform::HidAttributes& attributes) override;
    bool GetCaps(platform::HidCaps& caps) override;
    bool SetFeature(const unsigned char* report, int length) override;
    bool GetFeature(unsigned char* report, int length) override;
    bool Write(const unsigned char* report, int length) override;

private:
    SimUsbBus& bus_;
    SimHidEntry& entry_;
};

class SimReaderHidHandle : public platform::HidHandle {
public:
    // boot: the bootloader's interface, else the normal identity's.
    SimReaderHidHandle(SimUsbBus& bus, SimUsbReader& reader, bool boot);
    ~SimReaderHidHandle() override;
    bool GetAttributes(platform::HidAttributes& attributes) override;
    bool GetCaps(platform::HidCaps& caps) override;
    bool SetFeature(const unsigned char* report, int length) override;
    bool GetFeature(unsigned char* report, int length) override;
    bool Write(const unsigned char* report, int length) override;

private:
    // Whether the interface is still on the bus.
    bool Present();

    SimUsbBus& bus_;
    SimUsbReader& reader_;
    bool boot_;
};
