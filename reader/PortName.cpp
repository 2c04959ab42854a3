/*
 * Formats the device name of a COM port number into the shared PortNameBuffer, so each call
 * overwrites the previous name.
 */
#include "reader/PortName.h"

#include <cstdio>

#include "platform/PortNames.h"

char PortNameBuffer[kPortNameSize];

const char* FormatPortName(int n) {
    if (n < 1 || n > platform::kMaxPortNumber) return nullptr;
    std::snprintf(PortNameBuffer, sizeof PortNameBuffer, "%s", platform::SerialDevicePath(n).c_str());
    return PortNameBuffer;
}
