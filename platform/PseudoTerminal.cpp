/*
 * Creates and manages a pseudo-terminal pair: Create opens the master, unlocks and opens the
 * slave, makes the slave raw and the master non-blocking. Close and the destructor release both
 * descriptors, and LineSettings reads back what the slave's user configured.
 */
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

int SpeedToBaud(speed_t speed) {
    switch (speed) {
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        case B460800: return 460800;
        case B921600: return 921600;
        default: return 0;
    }
}

}  // namespace

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Create() {
    // A second Create first drops the pair already held.
    Close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return false;
    char name[128];
    // The slave node cannot be opened until grantpt and unlockpt have succeeded.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        Close();
        return false;
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        Close();
        return false;
    }
    termios tio{};
    // Failures to read or set raw mode leave Create succeeding.
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void PseudoTerminal::Close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // Both reset to -1, so a later Close or the destructor closes nothing twice.
    slave_ = master_ = -1;
}

bool PseudoTerminal::LineSettings(int& baud, int& stopBits) const {
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) return false;
    // Speeds outside the switch's list give a baud of 0.
    baud = SpeedToBaud(::cfgetospeed(&tio));
    stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

}  // namespace platform
