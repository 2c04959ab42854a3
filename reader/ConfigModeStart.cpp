/*
 * Sends each kind of reader its configuration-mode trigger. The serial and SF starters send the
 * same text sequence, with delayMs pauses between the parts: three "!" marks, a carriage return
 * and two key lines. RD sends one feature report and JM one command. The keyboard starter first
 * tries the RD report on the reader's HID node and only then plays the LED pattern. During the
 * pattern it shares KeyboardState and ActiveLeds with SetKeyboardLocks, and at the end it restores
 * the lock state it read at the start.
 */
#include "reader/ConfigModeStart.h"

#include <memory>
#include <string>
#include <vector>

#include "objlib/LogChannel.h"
#include "platform/Clock.h"
#include "platform/KeyboardLeds.h"
#include "reader/AccessHint.h"
#include "reader/TDSRComm.h"
#include "reader/THIDDevice.h"

unsigned char KeyboardState[256];
const unsigned char KeyboardLedPattern[kKeyboardLedPatternSize] = {5, 1, 6, 3, 0, 6, 5, 2, 3, 6, 1, 5, 3, 6};
// The readers' firmware defines this byte; 0xA5 stands in until its real value is known.
const unsigned char kRDConfigCommand = 0xA5;

namespace {

constexpr int kVendorZyn = 0x09D8;

// The keyboard whose LEDs SetKeyboardLocks drives while the keyboard starter runs.
platform::KeyboardLeds* ActiveLeds = nullptr;

// The RD kind's feature report: report id 0, the command, zero.
bool SendRDConfigReport(THIDDevice& device) {
    const int length = device.caps.featureReportByteLength;
    // Byte 0 stays 0 as the report id and byte 1 holds the command, so a report shorter than two
    // bytes has no room for it.
    if (length < 2) return false;  // no room for the command
    std::vector<unsigned char> report(static_cast<size_t>(length), 0);
    report[1] = kRDConfigCommand;
    return device.SetFeature(report.data(), length);
}

struct LockKey {
    int vk;
    unsigned lock;
    int bit;
};

const LockKey kLocks[] = {
    {kVkNumLock, platform::kLockNum, 0},
    {kVkCapital, platform::kLockCaps, 1},
    {kVkScroll, platform::kLockScroll, 2},
};

}  // namespace

void PauseMs(int ms) { platform::SleepMs(static_cast<std::uint32_t>(ms < 0 ? 0 : ms)); }

bool OpenCommandPort(TDSRComm& port, const char* name, int stopBits) {
    LogInfo(&ProtocolLog, "Open port %s ", name);
    LogInfo(&port.protocol, "Opening COM port");
    if (!port.Open(name, stopBits)) {
        LogInfo(&ProtocolLog, "Unable to open port %s\n", name);
        // Only a permission refusal adds the access hint; any other failure just logs the failed
        // open.
        if (port.OpenRefused()) LogAccessHint(name);
        return false;
    }
    LogInfo(&ProtocolLog, "OK\n");
    return true;
}

void SendLine(TDSRComm& port, const char* text, int length) {
    LogInfo(&port.protocol, "TX line \"%s\"", text);
    port.Write(text, length);
}

void SendConfigModeKeys(TDSRComm& port, int delayMs) {
    SendLine(port, "KpWd\r", 5);
    PauseMs(delayMs);
    SendLine(port, "YEil\r", 5);
    PauseMs(500);
}

void StartConfigModeSerial(const char* portName, int delayMs) {
    TDSRComm port;
    if (!OpenCommandPort(port, portName, kTwoStopBits)) return;
    LogInfo(&ProtocolLog, "Starting configuration mode: ");
    SendLine(port, "!", 1);
    PauseMs(delayMs);
    SendLine(port, "!", 1);
    PauseMs(delayMs);
    SendLine(port, "!", 1);
    PauseMs(delayMs);
    SendLine(port, "\r", 1);
    PauseMs(delayMs);
    SendConfigModeKeys(port, delayMs);
    LogInfo(&ProtocolLog, "OK\n");
}

void StartConfigModeSF(int delayMs) {
    LogInfo(&ProtocolLog, "Starting configuration mode: ");
    THIDDevice device;
    if (!device.Open(kVendorZyn, 0x0206, kGenericRead | kGenericWrite)) {
        LogInfo(&ProtocolLog, "Device not found!\n");
        LogAccessHint(device.deniedPath);
        device.Close();
        return;
    }
    // A pause comes before each text. The results of these four writes are ignored; only the two
    // key lines decide between OK and Failed.
    for (const char* text : {"!", "!", "!", "\r"}) {
        PauseMs(delayMs);
        device.WriteText(text);
    }
    // && stops at the first failed write, so the second key line is not sent after a failure.
    const bool sent = device.WriteText("KpWd\r") && device.WriteText("YEil\r");
    LogInfo(&ProtocolLog, sent ? "OK\n" : "Failed!\n");
    device.Close();
}

void StartConfigModeRD() {
    LogInfo(&ProtocolLog, "Starting configuration mode: ");
    THIDDevice device;
    if (!device.Open(kVendorZyn, 0x0324, 0)) {
        LogInfo(&ProtocolLog, "Device not found!\n");
        LogAccessHint(device.deniedPath);
    } else {
        LogInfo(&ProtocolLog, SendRDConfigReport(device) ? "OK\n" : "Failed!\n");
    }
    device.Close();
}

void StartConfigModeJM() {
    LogInfo(&ProtocolLog, "Starting configuration mode: ");
    THIDDevice device;
    if (!device.Open(0x19E5, 0x0002, 0)) {
        LogInfo(&ProtocolLog, "Device not found!\n");
        LogAccessHint(device.deniedPath);
    } else {
        LogInfo(&ProtocolLog, device.SendConfigCommand() ? "OK\n" : "Failed!\n");
    }
    device.Close();
}

void StartConfigModeKeyboard(int delayMs) {
    LogInfo(&ProtocolLog, "Starting configuration mode: ");
    std::string denied;  // a node of the reader that refused for lack of permission
    {
        THIDDevice device;
        // The inner block closes the HID device before the LED path opens the keyboard, and its
        // deniedPath is kept as a fallback for the hint.
        if (device.Open(kVendorZyn, 0x0310, 0) && SendRDConfigReport(device)) {
            device.Close();
            LogInfo(&ProtocolLog, "OK\n");
            return;
        }
        denied = device.deniedPath;
        device.Close();
    }
    // The LED signal goes to the reader's own keyboard device only.
    std::unique_ptr<platform::KeyboardLeds> leds = platform::OpenKeyboardLeds(kVendorZyn, 0x0310);
    std::string deniedLeds = platform::KeyboardLedsDeniedNode();
    if (!leds) {
        leds = platform::OpenKeyboardLeds(kVendorZyn, 0x0311);
        // A permission refusal from the second product id replaces the first one's; otherwise the
        // first one's stays.
        if (!platform::KeyboardLedsDeniedNode().empty()) deniedLeds = platform::KeyboardLedsDeniedNode();
    }
    unsigned locks = 0;
    if (!leds || !leds->Read(locks)) {
        LogInfo(&ProtocolLog, "Failed!\n");
        // The LED node's refusal is preferred, then the HID node's. A keyboard that opened but
        // failed Read gets no hint.
        if (!leds) LogAccessHint(deniedLeds.empty() ? denied : deniedLeds);
        return;
    }
    KeyboardState[kVkNumLock] = (locks & platform::kLockNum) ? 1 : 0;
    KeyboardState[kVkCapital] = (locks & platform::kLockCaps) ? 1 : 0;
    KeyboardState[kVkScroll] = (locks & platform::kLockScroll) ? 1 : 0;
    // The starting locks are packed as bit 0 Num, bit 1 Caps and bit 2 Scroll. Num and Scroll on
    // with Caps off gives (1*2|0)*2|1 = 5.
    const int saved = ((KeyboardState[kVkScroll] & 1) * 2 | (KeyboardState[kVkCapital] & 1)) * 2 |
                      (KeyboardState[kVkNumLock] & 1);
    ActiveLeds = leds.get();
    for (unsigned char value : KeyboardLedPattern) {
        PauseMs(delayMs);
        SetKeyboardLocks(value);
    }
    PauseMs(delayMs);
    SetKeyboardLocks(saved);
    // ActiveLeds is cleared before leds is destroyed on return, so SetKeyboardLocks never reaches
    // a closed keyboard.
    ActiveLeds = nullptr;
    LogInfo(&ProtocolLog, "OK\n");
}

void SetKeyboardLocks(int state) {
    for (const LockKey& key : kLocks) {
        // With Num recorded as 1 and Caps and Scroll as 0, state 3 leaves Num alone, switches Caps
        // on and leaves Scroll off: one Set call.
        const unsigned char wanted = static_cast<unsigned char>((state >> key.bit) & 1);
        if ((KeyboardState[key.vk] & 1) == wanted) continue;
        if (ActiveLeds) ActiveLeds->Set(key.lock, wanted != 0);
        KeyboardState[key.vk] = wanted;
    }
}
