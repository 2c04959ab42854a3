// The device name of COM n, as the serial ports open it: the node that
// platform::SerialDevicePath chooses (an override link, else /dev/ttyS,
// ttyUSB or ttyACM by number).
#pragma once

// Room for the longest path and its terminating NUL.
constexpr int kPortNameSize = 4097;

// The one buffer that every port-name formatting writes into.
extern char PortNameBuffer[kPortNameSize];

// The device name of COM n in PortNameBuffer, or null (buffer untouched) when
// n is not in 1..256.
const char* FormatPortName(int n);
