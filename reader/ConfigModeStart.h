// The configuration-mode starters: each kind of reader is told in its own
// way to leave normal operation and start its bootloader. A serial reader
// gets plain-text commands at 9600 baud, the SF kind the same texts in HID
// output reports, the RD and JM kinds a feature report, and a keyboard-
// emulating reader the RD feature report or else a pattern on its lock LEDs.
// Each reports on ProtocolLog and pauses through the platform clock.
#pragma once

// Virtual-key codes of the lock keys, the indices into KeyboardState.
constexpr int kVkCapital = 0x14;
constexpr int kVkNumLock = 0x90;
constexpr int kVkScroll = 0x91;

// The lock state as last read and then sent, one entry per virtual key;
// an entry holds 0 or 1.
extern unsigned char KeyboardState[256];

// The lock states that signal configuration mode (bit 0 Num, bit 1 Caps,
// bit 2 Scroll Lock), in order.
constexpr int kKeyboardLedPatternSize = 14;
extern const unsigned char KeyboardLedPattern[kKeyboardLedPatternSize];

// The one-byte configuration-mode command of the RD kind, byte 1 of its
// feature report (the keyboard starter sends the same report).
extern const unsigned char kRDConfigCommand;

class TDSRComm;

// Pauses ms milliseconds (0 for a negative value) on the platform clock.
void PauseMs(int ms);
// Logs "Open port <name> " and opens port at 9600 baud with stopBits, then
// logs "OK\n"; on failure "Unable to open port <name>\n", followed by the
// access hint when the node refused for lack of permission.
bool OpenCommandPort(TDSRComm& port, const char* name, int stopBits);
// Logs the text on the port's own channel and sends its length bytes.
void SendLine(TDSRComm& port, const char* text, int length);
// The keys that take an awake serial reader into configuration mode:
// "KpWd\r", a pause, "YEil\r", and 500 ms for the bootloader to start.
void SendConfigModeKeys(TDSRComm& port, int delayMs);

void StartConfigModeSerial(const char* portName, int delayMs);
void StartConfigModeSF(int delayMs);
void StartConfigModeKeyboard(int delayMs);
void StartConfigModeRD();
void StartConfigModeJM();

// Brings Num, Caps and Scroll Lock (in this order) to the bits of state,
// switching only those whose KeyboardState entry differs, on the keyboard
// that StartConfigModeKeyboard opened, and records the new bits.
void SetKeyboardLocks(int state);
