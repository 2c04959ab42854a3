/*
 * Parses driver device names and answers the bootloader driver's control calls for one reader.
 * Requests go into the reader's bootloader, and answers come back out of it. Each call is counted
 * in driverCalls before any check, so driverFailFrom makes that call and every later one fail.
 */
#include "tests/sim/SimUsbDriverFront.h"

#include <algorithm>
#include <cstring>
#include <string>

int SimDriverDeviceNumber(const char* name) {
    static const char kHead[] = "\\\\.\\DEVOVA";
    // The name must be the prefix followed by exactly one digit: "\\.\DEVOVA3" gives 3, while
    // "\\.\DEVOVA12" or a bare "\\.\DEVOVA" give -1.
    if (!name || std::strncmp(name, kHead, sizeof kHead - 1) != 0) return -1;
    const char* digit = name + sizeof kHead - 1;
    if (digit[0] < '0' || digit[0] > '9' || digit[1] != '\0') return -1;
    return digit[0] - '0';
}

bool SimUsbDriverDevice::Control(unsigned code, const unsigned char* in, int inLength, unsigned char* buffer,
                                 int length, int& returned) {
    returned = 0;
    const int number = ++reader_.driverCalls;
    if (!reader_.InBootloader() || reader_.bootPath != SimBootPath::Driver) return false;
    if (reader_.driverFailFrom > 0 && number >= reader_.driverFailFrom) return false;
    static const unsigned char kHeaderTail[9] = {0x02, 0x03, 0, 0, 0, 0, 0, 0, 0};
    // A call with any other code, input length or header is logged as a violation under its call
    // number and then fails.
    if (code != 0x220059 || inLength != 10 || (in[0] != 0 && in[0] != 1) ||
        std::memcmp(in + 1, kHeaderTail, sizeof kHeaderTail) != 0) {
        reader_.sim.core.Violation(number, "driver call with a wrong code or header");
        return false;
    }
    if (in[0] == 0) {
        if (length < 1) {
            reader_.sim.core.Violation(number, "driver request without bytes");
            return false;
        }
        reader_.BootRequest(SimBytes(buffer, buffer + length));
        return true;
    }
    const SimBytes answer = reader_.FetchAnswer();
    // The answer is cut to the buffer length. driverReplyCount, when not negative, replaces the
    // reported count, so it can differ from what was copied.
    const int n = std::min(static_cast<int>(answer.size()), length);
    std::memcpy(buffer, answer.data(), static_cast<size_t>(n));
    returned = reader_.driverReplyCount >= 0 ? reader_.driverReplyCount : n;
    return true;
}
