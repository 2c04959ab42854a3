/*
 * Drives a Linux tty as a raw 8-bit serial line. Open checks the settings, opens the node
 * non-blocking, locks it with flock and TIOCEXCL, applies raw termios with the chosen speed and
 * stop bits, sets DTR and RTS, and records the line-error counters as a baseline. Read waits in
 * poll up to the caller's timeout. Write waits in poll until no progress has been made for
 * kWriteStallMs. Each call reports through lastError_. TakeLineErrors compares the driver's
 * counters with the baseline from Open or from its previous call.
 */
#include "platform/TermiosSerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Clock.h"

namespace platform {

namespace {

// A modem-control or counter call that the driver does not offer (as on a
// pseudo-terminal) fails with one of these; that is not an error.
bool NotOffered(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace

// Only the listed rates map to a termios code. Any other rate, such as 14400, returns false, and
// Open then fails with EINVAL.
bool BaudToSpeed(int baud, unsigned& speed) {
    switch (baud) {
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        case 230400: speed = B230400; return true;
        case 460800: speed = B460800; return true;
        case 921600: speed = B921600; return true;
        default: return false;
    }
}

TermiosSerialPort::~TermiosSerialPort() { Close(); }

// This is the failure path of Open: it closes the half-opened descriptor and leaves lastError_
// holding error for LastError.
void TermiosSerialPort::Fail(int error) {
    lastError_ = error;
    Close();
    lastError_ = error;
}

bool TermiosSerialPort::Open(const char* path, const SerialSettings& settings) {
    Close();
    lastError_ = 0;
    unsigned speed = 0;
    // All argument checks come before open(), so a bad path, an unlisted rate or a stop-bit count
    // other than 1 or 2 never touches a device.
    if (!path || !*path || !BaudToSpeed(settings.baud, speed) || (settings.stopBits != 1 && settings.stopBits != 2)) {
        lastError_ = EINVAL;
        return false;
    }
    // O_NONBLOCK keeps open from waiting on the modem lines and lets Read and Write do their
    // waiting in poll. O_NOCTTY keeps the port from becoming the controlling terminal.
    fd_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    // Exclusive: flock keeps out every cooperating program (root included),
    // TIOCEXCL every other opener without privileges. Both end at Close.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        Fail(errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {  // not a terminal
        Fail(errno);
        return false;
    }
    if (::ioctl(fd_, TIOCEXCL) != 0 && !NotOffered(errno)) {
        Fail(errno);
        return false;
    }
    ::cfmakeraw(&tio);
    // Size, parity, stop-bit and hardware-flow bits are cleared before 8 data bits are set. CLOCAL
    // ignores carrier detect, and CREAD enables the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, read returns at once with whatever is buffered, so every wait
    // happens in poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        Fail(errno);
        return false;
    }
    int dtr = TIOCM_DTR;
    if (::ioctl(fd_, settings.dtr ? TIOCMBIS : TIOCMBIC, &dtr) != 0 && !NotOffered(errno)) {
        Fail(errno);
        return false;
    }
    int rts = TIOCM_RTS;
    if (::ioctl(fd_, settings.rts ? TIOCMBIS : TIOCMBIC, &rts) != 0 && !NotOffered(errno)) {
        Fail(errno);
        return false;
    }
    // A driver without TIOCGICOUNT leaves countersKnown_ false, and TakeLineErrors then returns 0.
    // The baseline hides errors from before Open.
    countersKnown_ = ReadCounters(counters_);
    return true;
}

void TermiosSerialPort::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    // Once fd_ is -1, Read, Available, Purge and TakeLineErrors return early, and the destructor's
    // Close has no effect.
    fd_ = -1;
    countersKnown_ = false;
}

int TermiosSerialPort::Read(unsigned char* buffer, int max, int timeoutMs) {
    if (fd_ < 0 || max <= 0) return 0;
    if (timeoutMs < 0) timeoutMs = 0;
    // The deadline is fixed once, so retries after EINTR or an empty wake-up share one timeout. A
    // negative timeout becomes 0, which means a single check that does not wait.
    const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        const std::uint64_t now = NowMs();
        // This is the time left for this round. With timeoutMs 100 and a wake-up without data at
        // 30 ms, the next poll waits 70 ms.
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return 0;
        }
        if (ready == 0) {
            lastError_ = 0;
            return 0;
        }
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(max));
        if (n > 0) {
            lastError_ = 0;
            return static_cast<int>(n);
        }
        if (n == 0) {  // end of file: the line is gone
            lastError_ = EIO;
            return 0;
        }
        if (errno == EINTR) continue;
        // EAGAIN with no hangup or error flag means the wake-up brought no data. If no time was
        // left this round, it is a plain timeout with lastError_ 0.
        if (errno == EAGAIN && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            if (left == 0) {
                lastError_ = 0;
                return 0;
            }
            continue;  // woken without data; wait for the rest of the time
        }
        lastError_ = errno == EAGAIN ? EIO : errno;
        return 0;
    }
}

int TermiosSerialPort::Write(const unsigned char* data, int length) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    int written = 0;
    // The stall timer restarts whenever bytes go out, so a slow but moving transfer never times
    // out; only kWriteStallMs with no progress ends it.
    std::uint64_t lastProgress = NowMs();
    while (written < length) {
        const ssize_t n = ::write(fd_, data + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            lastProgress = NowMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lastError_ = errno;
            break;
        }
        const std::uint64_t now = NowMs();
        if (now - lastProgress >= static_cast<std::uint64_t>(kWriteStallMs)) {
            lastError_ = ETIMEDOUT;
            break;
        }
        pollfd p{fd_, POLLOUT, 0};
        // Poll waits for the rest of the stall window: 500 ms after the last progress, it waits at
        // most 1500 ms.
        const int ready = ::poll(&p, 1, static_cast<int>(kWriteStallMs - (now - lastProgress)));
        if (ready < 0 && errno != EINTR) {
            lastError_ = errno;
            break;
        }
        if (ready == 0) {
            lastError_ = ETIMEDOUT;
            break;
        }
        // Hangup or error without POLLOUT ends the write with EIO. If POLLOUT is also set, the
        // loop tries write again.
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
            lastError_ = EIO;
            break;
        }
    }
    if (written == length) lastError_ = 0;
    // When some bytes went out, the partial count is returned: 4 of 10 before a stall returns 4
    // with ETIMEDOUT. It returns -1 only when none went out, and 0 for an empty request.
    return written > 0 || length == 0 ? written : -1;
}

int TermiosSerialPort::Available() {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        lastError_ = errno;
        return 0;
    }
    return n > 0 ? n : 0;
}

void TermiosSerialPort::Purge(bool receive, bool transmit) {
    if (fd_ < 0 || (!receive && !transmit)) return;
    // Both directions map to TCIOFLUSH, receive alone to TCIFLUSH and transmit alone to TCOFLUSH.
    const int which = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, which) != 0) lastError_ = errno;
}

bool TermiosSerialPort::ReadCounters(Counters& counters) {
    serial_icounter_struct icount{};
    if (::ioctl(fd_, TIOCGICOUNT, &icount) != 0) return false;
    counters.frame = icount.frame;
    counters.overrun = icount.overrun;
    counters.parity = icount.parity;
    counters.brk = icount.brk;
    counters.bufferOverrun = icount.buf_overrun;
    return true;
}

unsigned TermiosSerialPort::TakeLineErrors() {
    if (fd_ < 0 || !countersKnown_) return 0;
    Counters now;
    if (!ReadCounters(now)) return 0;
    unsigned errors = 0;
    // Each counter that changed sets its bit: frame going from 3 to 5 sets kLineFrame. The
    // baseline then moves to now, so a second call right after returns 0.
    if (now.brk != counters_.brk) errors |= kLineBreak;
    if (now.frame != counters_.frame) errors |= kLineFrame;
    if (now.overrun != counters_.overrun) errors |= kLineOverrun;
    if (now.parity != counters_.parity) errors |= kLineParity;
    if (now.bufferOverrun != counters_.bufferOverrun) errors |= kLineRxOverflow;
    counters_ = now;
    return errors;
}

}  // namespace platform
