/*
 * Holds one process-wide provider pointer. CreateSerialPort asks it first and falls back to a
 * closed termios port when there is none or it returns null.
 */
#include "platform/SerialPort.h"

#include "platform/TermiosSerialPort.h"

namespace platform {

namespace {
SerialPortProvider* installed = nullptr;
}  // namespace

SerialPortProvider* SetSerialPortProvider(SerialPortProvider* provider) {
    SerialPortProvider* previous = installed;
    installed = provider;
    return previous;
}

std::unique_ptr<SerialPort> CreateSerialPort(const char* path) {
    if (installed) {
        if (auto port = installed->Create(path)) return port;
    }
    return std::make_unique<TermiosSerialPort>();
}

}  // namespace platform
