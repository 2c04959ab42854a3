/*
 * Provides an in-process serial port on the simulated reader. SimPortProvider gives out ports only
 * for its one path and acts as owner of each. The owner counts attempts and opens, can refuse
 * opens, allows one open port at a time and holds pending line errors. Reads and writes go to the
 * V24 link under the reader's mutex, and a read sleeps on the platform clock until a byte is due
 * or its timeout ends.
 */
#include "tests/sim/SimSerialPort.h"

#include <cerrno>

#include "platform/Clock.h"

namespace {

// The millisecond clock is scaled to nanoseconds, so due times are compared only to the
// millisecond.
std::uint64_t NowNs() { return platform::NowMs() * 1000000ull; }

}  // namespace

std::unique_ptr<platform::SerialPort> SimPortProvider::Create(const char* path) {
    // A null path or any other path gives no port.
    if (!path || path_ != path) return nullptr;
    auto port = std::make_unique<SimSerialPort>(sim_, this);
    return port;
}

bool SimSerialPort::Open(const char* path, const platform::SerialSettings& settings) {
    Close();
    (void)path;
    if (owner_) {
        ++owner_->attempts;
        // Refused attempts count too. With refuseFrom 2, the first open succeeds and later ones
        // fail with refusalError. An open while another port is open fails with EBUSY.
        const bool refused = owner_->refuseOpen && owner_->attempts >= owner_->refuseFrom;
        if (refused || owner_->portOpen) {
            lastError_ = refused ? owner_->refusalError : EBUSY;
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(sim_.mutex);
    // After link loss the port cannot be opened at all, and the error is ENOENT.
    if (sim_.v24.Lost()) {
        lastError_ = ENOENT;
        return false;
    }
    settings_ = settings;
    open_ = true;
    lastError_ = 0;
    if (owner_) {
        owner_->portOpen = true;
        owner_->lastSettings = settings;
        ++owner_->opens;
    }
    return true;
}

void SimSerialPort::Close() {
    if (!open_) return;
    open_ = false;
    if (owner_) owner_->portOpen = false;
}

int SimSerialPort::Read(unsigned char* buffer, int max, int timeoutMs) {
    if (!open_ || max <= 0) return 0;
    std::uint64_t due;
    {
        std::lock_guard<std::mutex> lock(sim_.mutex);
        if (sim_.v24.Lost()) {
            lastError_ = EIO;
            return 0;
        }
        due = sim_.v24.NextDueNs();
    }
    const std::uint64_t now = NowNs();
    // When nothing is due within the timeout, the whole timeout is slept and 0 is returned with no
    // error. Due in 30 ms with a 20 ms timeout: sleep 20 ms and return 0. Due in 1.5 ms: sleep 2
    // ms, rounded up, then read.
    if (due > now) {
        // kNever becomes the largest wait, which always exceeds the limit.
        const std::uint64_t wait = due == SimV24Link::kNever ? UINT64_MAX : due - now;
        const std::uint64_t limit = static_cast<std::uint64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000000ull;
        if (wait > limit) {
            platform::SleepMs(static_cast<std::uint32_t>(limit / 1000000ull));
            lastError_ = 0;
            return 0;
        }
        platform::SleepMs(static_cast<std::uint32_t>((wait + 999999ull) / 1000000ull));
    }
    std::lock_guard<std::mutex> lock(sim_.mutex);
    const int n = sim_.v24.Peek(buffer, max, NowNs());
    sim_.v24.Consume(n);
    lastError_ = 0;
    return n;
}

int SimSerialPort::Write(const unsigned char* data, int length) {
    if (!open_) {
        lastError_ = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> lock(sim_.mutex);
    if (sim_.v24.Lost()) {
        lastError_ = EIO;
        return -1;
    }
    // Bytes are received with the speed and stop bits given at Open.
    sim_.v24.Receive(data, length, NowNs(), settings_.baud, settings_.stopBits);
    lastError_ = 0;
    return length;
}

int SimSerialPort::Available() {
    if (!open_) return 0;
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return sim_.v24.CountDue(NowNs());
}

void SimSerialPort::Purge(bool receive, bool transmit) {
    (void)transmit;  // a write is on the line at once
    if (!open_ || !receive) return;
    std::lock_guard<std::mutex> lock(sim_.mutex);
    // Only bytes already due are dropped; bytes paced for later stay queued.
    sim_.v24.DropDue(NowNs());
}

unsigned SimSerialPort::TakeLineErrors() {
    if (!open_ || !owner_) return 0;
    const unsigned errors = owner_->pendingLineErrors;
    // Errors are reported once and then cleared.
    owner_->pendingLineErrors = 0;
    return errors;
}
