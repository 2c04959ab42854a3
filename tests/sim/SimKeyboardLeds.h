// The lock LEDs of a simulated keyboard-emulating reader: what the tool
// sets is recorded with its time, and the reader watches for its pattern.
#pragma once

#include "platform/KeyboardLeds.h"
#include "tests/sim/SimUsbReader.h"

class SimKeyboardLeds : public platform::KeyboardLeds {
public:
    explicit SimKeyboardLeds(SimUsbReader& reader) : reader_(reader) {}
    bool Read(unsigned& locks) override;
    bool Set(unsigned lock, bool on) override;

private:
    SimUsbReader& reader_;
};
