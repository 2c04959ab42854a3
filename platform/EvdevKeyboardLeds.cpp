/*
 * Finds a keyboard's evdev node by vendor and product id and wraps its descriptor in an LED reader
 * and writer. Open scans the sysfs input devices and skips any whose ids differ or whose LED
 * capability mask is zero. It returns the first node that opens. The first node refused for lack
 * of permission is recorded; that record is cleared on every call and on success.
 */
#include "platform/EvdevKeyboardLeds.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Sysfs.h"

namespace platform {

namespace {

class EvdevLeds : public KeyboardLeds {
public:
    explicit EvdevLeds(int fd) : fd_(fd) {}
    // The object owns fd and closes it once; copying is deleted so that no second close happens.
    ~EvdevLeds() override { ::close(fd_); }
    EvdevLeds(const EvdevLeds&) = delete;
    EvdevLeds& operator=(const EvdevLeds&) = delete;

    bool Read(unsigned& locks) override {
        // One bit per LED code from 0 to LED_MAX, rounded up to whole bytes.
        unsigned char bits[(LED_MAX + 8) / 8] = {};
        if (::ioctl(fd_, EVIOCGLED(sizeof bits), bits) < 0) return false;
        // LED n is bit n%8 of byte n/8; LED 9 is bit 1 of byte 1.
        auto on = [&](int led) { return (bits[led / 8] >> (led % 8)) & 1; };
        locks = (on(LED_NUML) ? kLockNum : 0u) | (on(LED_CAPSL) ? kLockCaps : 0u) |
                (on(LED_SCROLLL) ? kLockScroll : 0u);
        return true;
    }

    bool Set(unsigned lock, bool on) override {
        // Only a single known lock bit maps to an LED; a combination or any other value returns
        // false.
        const int led = lock == kLockNum ? LED_NUML : lock == kLockCaps ? LED_CAPSL : lock == kLockScroll ? LED_SCROLLL : -1;
        if (led < 0) return false;
        input_event events[2] = {};
        events[0].type = EV_LED;
        events[0].code = static_cast<__u16>(led);
        events[0].value = on ? 1 : 0;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        ssize_t n;
        // Retried on EINTR; success needs both events written in one call.
        do {
            n = ::write(fd_, events, sizeof events);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(sizeof events);
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<KeyboardLeds> EvdevKeyboardLedProvider::Open(unsigned vendorId, unsigned productId) {
    denied_.clear();
    const std::string inputs = sysRoot_ + "/class/input";
    for (const std::string& name : ListSysfsDir(inputs, "event")) {
        const std::string device = inputs + "/" + name + "/device";
        unsigned vendor = 0, product = 0, leds = 0;
        if (!ReadSysfsHex(device + "/id/vendor", vendor) || !ReadSysfsHex(device + "/id/product", product)) continue;
        // Only the low 16 bits of each id are compared.
        if ((vendor & 0xFFFF) != (vendorId & 0xFFFF) || (product & 0xFFFF) != (productId & 0xFFFF)) continue;
        if (!ReadSysfsHex(device + "/capabilities/led", leds) || leds == 0) continue;
        const std::string node = devRoot_ + "/input/" + name;
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            denied_.clear();
            return std::make_unique<EvdevLeds>(fd);
        }
        // Only the first permission refusal is kept; nodes failing for other reasons are passed
        // over silently.
        if ((errno == EACCES || errno == EPERM) && denied_.empty()) denied_ = node;
    }
    return nullptr;
}

}  // namespace platform
