// One USB HID device, found by its vendor and product id and opened through
// the platform's HID backend; it sends output reports (short texts) and
// feature reports. The configuration-mode starters open and close one on
// the stack; TProgHID carries the bootloader protocol over one.
#pragma once

#include <memory>
#include <string>

#include "platform/HidDevice.h"

// Access masks of THIDDevice::Open: only these two bits are looked at.
constexpr unsigned long kGenericRead = 0x80000000ul;
constexpr unsigned long kGenericWrite = 0x40000000ul;

// The configuration-mode command of the JM reader kind, sent at the start of
// a feature report (byte 0 is the report id).
constexpr int kJMCommandSize = 7;
extern const unsigned char kJMConfigCommand[kJMCommandSize];

class THIDDevice {
public:
    platform::HidCaps caps;
    bool connected = false;
    char* path = nullptr;  // the open interface's path, owned
    std::unique_ptr<platform::HidHandle> featureHandle;  // feature and output reports; null when closed
    std::unique_ptr<platform::HidHandle> readHandle;     // only with GENERIC_READ; never read from
    // After an Open that failed: the path of an interface listed with the
    // wanted ids that refused to open for lack of permission, else "".
    std::string deniedPath;

    THIDDevice() = default;
    THIDDevice(const THIDDevice&) = delete;
    THIDDevice& operator=(const THIDDevice&) = delete;
    ~THIDDevice() { Close(); }

    // Opens the first present interface, in enumeration order, that opens and
    // carries both ids; an interface whose ids the system lists is opened only
    // when they are these. access: kGenericWrite opens for output reports,
    // kGenericRead adds a second, non-blocking handle. A path that ends in
    // "\kbd" is opened without that ending.
    bool Open(int vendorId, int productId, unsigned long access);
    // Closes both handles and frees the path; safe on a closed device.
    void Close();
    // One output report [0, 0, n, text..., zero]; false when not connected,
    // when the text does not fit the report, or when the write fails.
    bool WriteText(const char* text);
    // The JM configuration-mode command in a feature report; false when not
    // connected, when the report is too short for the command, or when the
    // device refuses it.
    bool SendConfigCommand();
    // A feature report on the feature handle; false when not connected or refused.
    bool SetFeature(const unsigned char* report, int length);
    bool GetFeature(unsigned char* report, int length);
};
