// The simulated reader attached by USB, of any kind that detection knows:
// a virtual COM port (CDC, CP2102e, CP2102, FTDI, Kaba), a keyboard
// emulator, a HID device of the SF, RD or JM kind, or the HID/RS232
// converter. It shows its normal USB identity until it gets its kind's
// configuration-mode entry right; then it leaves the bus and, after a delay,
// comes back as its bootloader, on HID (09D8:0009) or on the bootloader's USB
// driver (09D8:0008, device number 0 to 9). The restart command brings the
// normal identity back. The bootloader is the one core of SimReader, so the
// same device operations run over every transport.
//
// Configuration-mode entries, as this reader's firmware takes them:
//   serial kinds  the text lines "KpWd" then "YEil" at 9600 baud
//   SF            the same texts in output reports [0, 0, n, text, zero]
//   RD, keyboard  a feature report [0, kSimRDCommand, zero...] of full length
//   JM            a feature report that starts with kSimJMCommand, the rest zero
//   keyboard      its lock LEDs going through kSimLedPattern, each state held
//                 at least kSimMinLedStepMs
// Everything the tool sent is recorded with its time on the platform clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/HidDescriptor.h"
#include "tests/sim/SimReader.h"
#include "tests/sim/SimSerialPort.h"

enum class SimUsbKind { Cdc, Keyboard, HidSF, HidRD, HidJM, Cp2102e, Cp2102, Ftdi, Kaba, HidRs232 };
enum class SimBootPath { Hid, Driver };

struct SimUsbKindInfo {
    SimUsbKind kind;
    const char* name;
    const char* service;  // the driver service of its normal identity
    unsigned vendorId;
    unsigned productId;
    bool serial;
    bool hid;
};

// The reader firmware's side of the entries (kept apart from the tool's own constants).
inline constexpr std::uint8_t kSimRDCommand = 0xA5;
inline constexpr std::uint8_t kSimJMCommand[7] = {0x00, 0x1B, 0x43, 0x4F, 0x4E, 0x46, 0x0D};
inline constexpr unsigned kSimLedPattern[14] = {5, 1, 6, 3, 0, 6, 5, 2, 3, 6, 1, 5, 3, 6};
inline constexpr std::uint64_t kSimMinLedStepMs = 50;

// Faults of the bootloader's HID interface.
struct SimHidFaults {
    int failSetFrom = 0;  // the n-th feature report sent (from 1) and every later one fails; 0 none
    int failGetFrom = 0;  // the same for feature reports fetched
    int lengthByte = -1;  // every answer carries this length byte instead of its own (0, 134)
    bool throwOnGet = false;  // fetching throws std::runtime_error, an error the link does not know
};

struct SimSent {
    SimBytes bytes;
    std::uint64_t atMs;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

struct SimLedChange {
    unsigned state;  // bit 0 Num, 1 Caps, 2 Scroll Lock after the change
    std::uint64_t atMs;
};

class SimUsbReader {
public:
    enum class State { Normal, Starting, Bootloader };

    SimUsbReader(SimUsbKind kind, int number);
    SimUsbReader(const SimUsbReader&) = delete;
    SimUsbReader& operator=(const SimUsbReader&) = delete;

    static const SimUsbKindInfo& Info(SimUsbKind kind);

    SimReader sim;  // the bootloader core, the V24 text interface and its faults
    const SimUsbKind kind;
    unsigned vendorId;
    unsigned productId;      // a keyboard may be 0x0311
    std::string serialNumber;

    // Set-up.
    SimBootPath bootPath = SimBootPath::Hid;
    int bootDelayMs = 300;        // from a right entry until the bootloader shows; < 0: never
    int comPort = 5;              // serial kinds: the number in "PortName"; 0: no value
    std::string portNameValue;    // when set, "PortName" holds exactly this
    int driverNumber = 0;         // of the driver device "\\.\DEVOVA<n>"
    bool hasLeds = true;          // keyboard: its LEDs can be reached
    unsigned ledState = 0;        // keyboard: the lock LEDs now
    platform::HidCaps normalCaps; // HID kinds: the report lengths of the normal identity
    platform::HidCaps bootCaps{135, 0, 135};
    SimHidFaults hidFaults;
    bool refuseNormalFeature = false;  // the normal identity refuses feature reports
    bool refuseOutput = false;         // the normal identity refuses output reports
    int driverFailFrom = 0;      // the n-th driver call (from 1) and every later one fails
    int driverReplyCount = -1;   // reported instead of the answer's length

    // Starts in the bootloader, present at once.
    void StartInBootloader();
    // Takes a right configuration-mode entry now: leaves the bus, and its
    // bootloader comes after bootDelayMs. The fronts call it; so may a test.
    void EnterConfigurationMode();
    State GetState();  // moves a due start on
    bool InBootloader() { return GetState() == State::Bootloader; }
    // The port path of a serial kind, as COM comPort opens.
    std::string PortPath() const;
    // The instance id that the reader shows under service now, or "".
    std::string InstanceId(const std::string& service);
    // The "PortName" value; false when there is none.
    bool PortNameOf(std::string& value) const;

    // Records.
    std::vector<SimSent> texts;          // serial writes and the texts of output reports
    std::vector<SimSent> features;       // feature reports sent to the normal identity
    std::vector<SimLedChange> leds;      // every LED change
    int entries = 0;                     // right configuration-mode entries
    std::uint64_t enteredAtMs = 0;       // time of the last one
    int setFeatures = 0, getFeatures = 0, driverCalls = 0;
    SimPortProvider ports;               // the serial port's opens and settings

    // Called by the fronts.
    void SerialWritten(const unsigned char* data, int length);  // after the V24 link took the bytes
    bool NormalFeature(const unsigned char* report, int length);
    bool NormalOutput(const unsigned char* report, int length);
    void LedSet(unsigned lock, bool on);
    // A request for the bootloader; the answer waits for FetchAnswer.
    void BootRequest(const SimBytes& request);
    // The pending answer (empty when none); a restart takes effect once it is fetched.
    SimBytes FetchAnswer();

private:
    struct Held {
        unsigned state;
        std::uint64_t atMs;
    };
    static constexpr std::uint64_t kUnknownTime = UINT64_MAX;

    void CheckLedPattern();

    State state_ = State::Normal;
    std::uint64_t bootAtMs_ = 0;
    int seenV24Entries_ = 0;
    SimBytes answer_;
    std::vector<Held> held_;  // the LED states that held, the first one as found
};
