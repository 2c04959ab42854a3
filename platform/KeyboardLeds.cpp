/*
 * Keeps the installed LED provider and routes OpenKeyboardLeds and KeyboardLedsDeniedNode to it,
 * or to a single evdev provider made on first use when none is installed.
 */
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

namespace {

KeyboardLedProvider& Provider() {
    if (installed) return *installed;
    static EvdevKeyboardLedProvider evdev;
    return evdev;
}

}  // namespace

std::unique_ptr<KeyboardLeds> OpenKeyboardLeds(unsigned vendorId, unsigned productId) {
    return Provider().Open(vendorId, productId);
}

// Asks whichever provider is current now, so swapping providers between the calls reports the new
// one's node.
std::string KeyboardLedsDeniedNode() { return Provider().LastDeniedNode(); }

}  // namespace platform
