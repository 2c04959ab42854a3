// Keyboard LEDs through evdev: the event devices in <sys>/class/input whose
// device carries the wanted vendor and product id and has LEDs, in numeric
// order; the first that opens (<dev>/input/eventN, read and write) is used.
// Its state is read with EVIOCGLED and set with EV_LED events, each followed
// by a SYN_REPORT, which the kernel hands to that keyboard only. A node that
// refuses for lack of permission is remembered (LastDeniedNode).
#pragma once

#include <string>

#include "platform/KeyboardLeds.h"

namespace platform {

class EvdevKeyboardLedProvider : public KeyboardLedProvider {
public:
    explicit EvdevKeyboardLedProvider(std::string sysRoot = "/sys", std::string devRoot = "/dev")
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}
    std::unique_ptr<KeyboardLeds> Open(unsigned vendorId, unsigned productId) override;
    std::string LastDeniedNode() const override { return denied_; }

private:
    std::string sysRoot_;
    std::string devRoot_;
    std::string denied_;
};

}  // namespace platform
