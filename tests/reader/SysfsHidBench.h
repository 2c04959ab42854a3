// HID readers seen the Linux way: a fake sysfs tree read by the sysfs device
// registry, hidraw nodes in its /dev served by SimSysfsHid, and a timeline
// that changes the tree at given times of the fake clock (a node that
// arrives, a node that udev opens up). It counts the registry's scans and,
// through SimSysfsHid, the opens of each node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/SysfsDeviceRegistry.h"
#include "tests/sim/SimSysfs.h"
#include "tests/sim/SimSysfsHid.h"
#include "tests/sim/SimUsbBus.h"

// The sysfs registry, counting its scans of the tree.
class CountingSysfsRegistry : public platform::SysfsDeviceRegistry {
public:
    using SysfsDeviceRegistry::SysfsDeviceRegistry;
    std::vector<Entry> Scan() const override {
        ++scans;
        return SysfsDeviceRegistry::Scan();
    }
    mutable int scans = 0;
};

class SysfsHidBench {
public:
    explicit SysfsHidBench(platform::FakeClock& clock) : clock_(clock) {
        clock_.onSleep = &SysfsHidBench::OnSleep;
        clock_.onSleepContext = this;
    }
    ~SysfsHidBench() {
        clock_.onSleep = nullptr;
        clock_.onSleepContext = nullptr;
    }
    SysfsHidBench(const SysfsHidBench&) = delete;
    SysfsHidBench& operator=(const SysfsHidBench&) = delete;

    // A USB device <name> with one usbhid interface (its driver link).
    void AddHidDevice(const std::string& name, unsigned vendorId, unsigned productId) {
        sysfs.AddUsbDevice(name, vendorId, productId, name);
        sysfs.AddInterface(name, 0, "usbhid", 0x03, 0x00);
    }
    // hidraw<n> in sysfs and in /dev, listing these ids.
    void AddHidraw(int n, unsigned vendorId, unsigned productId) {
        sysfs.AddHidraw(n, {});
        sysfs.SetHidrawIds(n, vendorId, productId);
    }
    // How often the registry has scanned the tree.
    int Scans() const { return registry_.scans; }
    // Runs action once the fake clock has reached ms from now.
    void At(std::uint64_t ms, std::function<void()> action) {
        events_.emplace_back(clock_.NowMs() + ms, std::move(action));
    }

    SimUsbBus bus;
    SimSysfs sysfs;
    SimSysfsHid hid{sysfs, bus};

private:
    static void OnSleep(void* context, std::uint64_t nowMs) {
        for (auto& event : static_cast<SysfsHidBench*>(context)->events_) {
            if (!event.second || nowMs < event.first) continue;
            auto action = std::move(event.second);
            event.second = nullptr;
            action();
        }
    }

    platform::FakeClock& clock_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> events_;
    SimUsbInstall install_{bus};
    CountingSysfsRegistry registry_{sysfs.Root()};
    platform::ScopedDeviceRegistry registryScope_{registry_};
    platform::ScopedHidBackend hidScope_{hid};
};
