// What device detection needs of the system's device database: for a driver
// service, the instance ids of the present devices it serves (the values
// "0", "1", ... of the service's enumeration, in Windows form such as
// "USB\VID_09D8&PID_0320\..."), and the port name ("COM5") of an instance.
// The sysfs backend serves Linux; a test can install its own registry.
#pragma once

#include <string>

namespace platform {

class DeviceRegistry {
public:
    virtual ~DeviceRegistry() = default;
    // The index-th instance id of service; false when there is no such value.
    virtual bool ServiceInstance(const char* service, int index, std::string& instanceId) = 0;
    // The "PortName" value of the instance; false when it has none.
    virtual bool PortName(const char* instanceId, std::string& portName) = 0;
    // Between Hold and Release (they nest) the look-ups may all be answered
    // from one reading of the system.
    virtual void Hold() {}
    virtual void Release() {}
};

// The registry in use: the installed one, else sysfs under /sys.
DeviceRegistry& CurrentDeviceRegistry();
// Installs registry (null restores sysfs); returns the previous one.
DeviceRegistry* SetDeviceRegistry(DeviceRegistry* registry);

// Holds the registry in use while it lives: a series of look-ups reads the
// system once, and the look-ups after it see the devices anew.
class DeviceRegistrySnapshot {
public:
    DeviceRegistrySnapshot() : registry_(CurrentDeviceRegistry()) { registry_.Hold(); }
    ~DeviceRegistrySnapshot() { registry_.Release(); }
    DeviceRegistrySnapshot(const DeviceRegistrySnapshot&) = delete;
    DeviceRegistrySnapshot& operator=(const DeviceRegistrySnapshot&) = delete;

private:
    DeviceRegistry& registry_;
};

class ScopedDeviceRegistry {
public:
    explicit ScopedDeviceRegistry(DeviceRegistry& registry) : previous_(SetDeviceRegistry(&registry)) {}
    ~ScopedDeviceRegistry() { SetDeviceRegistry(previous_); }
    ScopedDeviceRegistry(const ScopedDeviceRegistry&) = delete;
    ScopedDeviceRegistry& operator=(const ScopedDeviceRegistry&) = delete;

private:
    DeviceRegistry* previous_;
};

}  // namespace platform
