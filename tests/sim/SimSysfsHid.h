// HID as hidraw sees a fake sysfs tree: the interfaces that <sys>/class/hidraw
// lists, opened only while their node exists in <dev>, with the bootloader of
// a simulated reader behind the node bound to it. A node can be made to
// refuse with EACCES, as it does for a user before udev has granted access
// (or without a udev rule at all).
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/HidrawBackend.h"
#include "tests/sim/SimSysfs.h"
#include "tests/sim/SimUsbBus.h"

class SimSysfsHid : public platform::HidBackend {
public:
    SimSysfsHid(SimSysfs& sysfs, SimUsbBus& bus) : hidraw_(sysfs.Root(), sysfs.Dev()), sysfs_(sysfs), bus_(bus) {}

    // <dev>/hidraw<n> carries reader's bootloader interface.
    void Bind(int n, SimUsbReader& reader) { bound_[Node(n)] = &reader; }
    std::string Node(int n) const { return sysfs_.Dev() + "/hidraw" + std::to_string(n); }

    std::set<std::string> denied;  // nodes that refuse with EACCES
    std::map<std::string, int> opens;  // opens tried, by path

    bool Interfaces(std::vector<std::string>& paths) override { return hidraw_.Interfaces(paths); }
    std::unique_ptr<platform::HidHandle> Open(const char* path, unsigned access) override;
    int LastOpenError() const override { return lastError_; }
    bool ListedAttributes(const char* path, platform::HidAttributes& attributes) override {
        return hidraw_.ListedAttributes(path, attributes);
    }

private:
    platform::HidrawBackend hidraw_;
    SimSysfs& sysfs_;
    SimUsbBus& bus_;
    std::map<std::string, SimUsbReader*> bound_;
    int lastError_ = 0;
};
