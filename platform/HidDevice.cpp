/*
 * Returns the installed backend when one is set, else a single hidraw backend made on first use.
 */
#include "platform/HidDevice.h"

#include "platform/HidrawBackend.h"

namespace platform {

namespace {
HidBackend* installed = nullptr;
}  // namespace

HidBackend& CurrentHidBackend() {
    if (installed) return *installed;
    static HidrawBackend hidraw;
    return hidraw;
}

HidBackend* SetHidBackend(HidBackend* backend) {
    HidBackend* previous = installed;
    installed = backend;
    return previous;
}

}  // namespace platform
