// The lock LEDs (Num, Caps, Scroll Lock) of one keyboard, addressed by its
// USB vendor and product id, so that a pattern reaches only that keyboard.
// The evdev backend serves Linux; a test can install a provider of its own.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Bits of a lock state.
enum KeyboardLock : unsigned {
    kLockNum = 0x1,
    kLockCaps = 0x2,
    kLockScroll = 0x4,
};

class KeyboardLeds {
public:
    virtual ~KeyboardLeds() = default;
    // The current lock state (KeyboardLock bits); false when it can't be read.
    virtual bool Read(unsigned& locks) = 0;
    // Switches one lock (a single KeyboardLock bit) on or off.
    virtual bool Set(unsigned lock, bool on) = 0;
};

class KeyboardLedProvider {
public:
    virtual ~KeyboardLedProvider() = default;
    // The LEDs of the keyboard with these ids; null when there is none.
    virtual std::unique_ptr<KeyboardLeds> Open(unsigned vendorId, unsigned productId) = 0;
    // The node of the wanted keyboard that the last Open found but was not
    // allowed to open; "" when there was none.
    virtual std::string LastDeniedNode() const { return std::string(); }
};

// Installs provider (null restores evdev); returns the previous one.
KeyboardLedProvider* SetKeyboardLedProvider(KeyboardLedProvider* provider);

// The LEDs of the keyboard with these ids: the provider's, else evdev's.
std::unique_ptr<KeyboardLeds> OpenKeyboardLeds(unsigned vendorId, unsigned productId);
// LastDeniedNode of the provider that served the last OpenKeyboardLeds.
std::string KeyboardLedsDeniedNode();

class ScopedKeyboardLedProvider {
public:
    explicit ScopedKeyboardLedProvider(KeyboardLedProvider& provider)
        : previous_(SetKeyboardLedProvider(&provider)) {}
    ~ScopedKeyboardLedProvider() { SetKeyboardLedProvider(previous_); }
    ScopedKeyboardLedProvider(const ScopedKeyboardLedProvider&) = delete;
    ScopedKeyboardLedProvider& operator=(const ScopedKeyboardLedProvider&) = delete;

private:
    KeyboardLedProvider* previous_;
};

}  // namespace platform
