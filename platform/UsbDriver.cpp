/*
 * Keeps one process-wide provider pointer; opening asks it and yields null when there is no
 * provider or no name.
 */
#include "platform/UsbDriver.h"

namespace platform {

namespace {
UsbDriverProvider* installed = nullptr;
}  // namespace

UsbDriverProvider* SetUsbDriverProvider(UsbDriverProvider* provider) {
    UsbDriverProvider* previous = installed;
    installed = provider;
    return previous;
}

std::unique_ptr<UsbDriverDevice> OpenUsbDriverDevice(const char* name) {
    return installed && name ? installed->Open(name) : nullptr;
}

}  // namespace platform
