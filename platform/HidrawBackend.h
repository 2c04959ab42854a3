// HID on Linux: the hidraw nodes listed in <sys>/class/hidraw in numeric
// order, opened as <dev>/hidrawN. Ids come from HIDIOCGRAWINFO, the report
// lengths from the interface's report descriptor (sysfs, else
// HIDIOCGRDESC), feature reports from HIDIOCSFEATURE and HIDIOCGFEATURE, and
// output reports are written. Without opening a node, its ids are read from
// the HID_ID line of <sys>/class/hidraw/hidrawN/device/uevent.
#pragma once

#include <string>

#include "platform/HidDevice.h"

namespace platform {

class HidrawBackend : public HidBackend {
public:
    explicit HidrawBackend(std::string sysRoot = "/sys", std::string devRoot = "/dev")
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

    bool Interfaces(std::vector<std::string>& paths) override;
    std::unique_ptr<HidHandle> Open(const char* path, unsigned access) override;
    int LastOpenError() const override { return lastOpenError_; }
    bool ListedAttributes(const char* path, HidAttributes& attributes) override;

private:
    std::string SysDir(const char* path) const;

    std::string sysRoot_;
    std::string devRoot_;
    int lastOpenError_ = 0;
};

}  // namespace platform
