// Which kind of reader is attached by USB: its USB ids are looked up in the
// device registry (the instances of each driver service), the kind's
// configuration-mode starter is run, and a serial kind's COM port is found.
#pragma once

constexpr int kEnumValueSize = 300;

// The one buffer of the last look-up: FindServiceDevice's instance id,
// GetPortNumber's "PortName" value.
extern char EnumValueBuffer[kEnumValueSize];

// The first instance id of service (values 0, 1, ... until the first missing
// one) that begins with idPrefix, compared without regard to case; in
// EnumValueBuffer, or null.
const char* FindServiceDevice(const char* service, const char* idPrefix);

// The COM port number (1..256) of a device instance, from the number after
// the first three characters of its "PortName"; 0 when it has none.
int GetPortNumber(const char* instanceId);

// Logs "Detecting USB device:\n", finds the first kind of reader that is
// present and runs its starter; true when a kind that can be configured was
// found (whatever its starter achieved).
bool DetectUSBDevice(int delayMs);
