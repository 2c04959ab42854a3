/*
 * Lets the tool read and set the reader's lock LEDs, but only while the reader is in its Normal
 * state.
 */
#include "tests/sim/SimKeyboardLeds.h"

bool SimKeyboardLeds::Read(unsigned& locks) {
    if (reader_.GetState() != SimUsbReader::State::Normal) return false;
    locks = reader_.ledState;
    return true;
}

bool SimKeyboardLeds::Set(unsigned lock, bool on) {
    if (reader_.GetState() != SimUsbReader::State::Normal) return false;
    reader_.LedSet(lock, on);
    return true;
}
