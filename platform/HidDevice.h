// HID devices as the reader link needs them: the present HID interfaces in
// the system's order, opened by path, with their vendor and product ids,
// report lengths, feature reports and output reports. The hidraw backend
// serves the system; a test can install a backend of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/HidDescriptor.h"

namespace platform {

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Access of an open: what the handle is for.
enum HidAccess : unsigned {
    kHidQuery = 0,      // attributes, lengths and feature reports only
    kHidWrite = 1,      // also output reports
    kHidReadAsync = 2,  // a non-blocking handle for input reports
};

// One open handle of a HID interface; destroying it closes it.
class HidHandle {
public:
    virtual ~HidHandle() = default;
    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetCaps(HidCaps& caps) = 0;
    // report[0] is the report id; length bytes in all.
    virtual bool SetFeature(const unsigned char* report, int length) = 0;
    // report[0] holds the report id on entry; bytes that the device did not
    // fill are zero on return.
    virtual bool GetFeature(unsigned char* report, int length) = 0;
    // One output report, report[0] being its id.
    virtual bool Write(const unsigned char* report, int length) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The paths of the present HID interfaces in enumeration order; false
    // when the system can't list them.
    virtual bool Interfaces(std::vector<std::string>& paths) = 0;
    // Opens path with access (HidAccess flags); null on failure.
    virtual std::unique_ptr<HidHandle> Open(const char* path, unsigned access) = 0;
    // The errno of the last Open that failed; 0 when not known.
    virtual int LastOpenError() const { return 0; }
    // The ids of an interface as the system lists them, without opening it;
    // false when they are not known.
    virtual bool ListedAttributes(const char* /*path*/, HidAttributes& /*attributes*/) { return false; }
};

// The backend in use: the installed one, else hidraw under /sys and /dev.
HidBackend& CurrentHidBackend();
// Installs backend (null restores hidraw); returns the previous one.
HidBackend* SetHidBackend(HidBackend* backend);

class ScopedHidBackend {
public:
    explicit ScopedHidBackend(HidBackend& backend) : previous_(SetHidBackend(&backend)) {}
    ~ScopedHidBackend() { SetHidBackend(previous_); }
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;

private:
    HidBackend* previous_;
};

}  // namespace platform
