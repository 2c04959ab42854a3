/*
 * Holds one installed registry pointer. CurrentDeviceRegistry returns it when set, else a
 * function-local SysfsDeviceRegistry built on first use and kept afterwards.
 */
#include "platform/DeviceRegistry.h"

#include "platform/SysfsDeviceRegistry.h"

namespace platform {

namespace {
DeviceRegistry* installed = nullptr;
}  // namespace

DeviceRegistry& CurrentDeviceRegistry() {
    if (installed) return *installed;
    static SysfsDeviceRegistry sysfs;
    return sysfs;
}

DeviceRegistry* SetDeviceRegistry(DeviceRegistry* registry) {
    DeviceRegistry* previous = installed;
    installed = registry;
    return previous;
}

}  // namespace platform
