#include "platform/KeyboardLeds.h"

#include "platform/EvdevKeyboardLeds.h"

namespace platform {

namespace {
KeyboardLedProvider* installed = nullptr;
}  // namespace

KeyboardLedProvider* SetKeyboardLedProvider(KeyboardLedProvider* provider) {
    KeyboardLedProvider* previous = installed;
    installed = provider;
    return previous;
}

std::unique_ptr<KeyboardLeds> OpenKeyboardLeds(unsigned vendorId, unsigned productId) {
    if (installed) return installed->Open(vendorId, productId);
    static EvdevKeyboardLedProvider evdev;
    return evdev.Open(vendorId, productId);
}

}  // namespace platform
