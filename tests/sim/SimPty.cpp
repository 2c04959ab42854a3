/*
 * Runs the simulated reader behind a pseudo-terminal. Start creates the terminal and an eventfd
 * and starts Run on a thread. Run waits in ppoll until input arrives, the next reply byte is due,
 * or Stop signals the eventfd. It feeds input to the V24 link with the current line settings and
 * writes due bytes back, holding sim_.mutex while it touches the reader.
 */
#include "tests/sim/SimPty.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

namespace {

// Pacing needs a finer clock than the milliseconds of platform::Clock.
std::uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

bool SimPty::Start() {
    // Stopping first lets Start be called again on a running terminal.
    Stop();
    if (!pty_.Create()) return false;
    slave_ = pty_.SlavePath();
    // Stop writes to this eventfd to wake ppoll at once instead of waiting out a timeout.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        pty_.Close();
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimPty::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
    pty_.Close();
    if (!link_.empty()) {
        std::error_code ec;
        // The link is removed only if it still points at this slave, so a link made since for
        // another terminal is kept.
        if (std::filesystem::read_symlink(link_, ec) == slave_) std::filesystem::remove(link_, ec);
        link_.clear();
    }
}

bool SimPty::LinkAs(int n, const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path link = fs::path(dir) / ("com" + std::to_string(n));
    // Only a former symlink is removed. Any other file there makes create_symlink fail and LinkAs
    // return false.
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    fs::create_symlink(slave_, link, ec);
    if (ec) return false;
    link_ = link.string();
    return true;
}

void SimPty::Run() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const int master = pty_.MasterFd();
    bool hungUp = false;
    bool blocked = false;  // the tool's receive queue is full
    unsigned char buffer[4096];
    while (!stop_) {
        std::uint64_t due;
        {
            std::lock_guard<std::mutex> lock(sim_.mutex);
            due = hungUp ? SimV24Link::kNever : sim_.v24.NextDueNs();
        }
        const std::uint64_t now = MonotonicNs();
        timespec wait{};
        timespec* timeout = nullptr;
        // While blocked with bytes already due, a zero timeout would spin, so the wait is for
        // POLLOUT alone.
        if (due != SimV24Link::kNever && !(blocked && due <= now)) {
            const std::uint64_t left = due > now ? due - now : 0;
            wait.tv_sec = static_cast<time_t>(left / 1000000000ull);
            wait.tv_nsec = static_cast<long>(left % 1000000000ull);
            timeout = &wait;
        }
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0}};
        // After a hang-up the master is closed, so only the eventfd is watched until Stop.
        const int ready = ::ppoll(fds, hungUp ? 1 : 2, timeout, nullptr);
        if (ready < 0 && errno != EINTR) break;
        if (stop_) break;
        if (hungUp) continue;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                int baud = 0, stopBits = 1;
                // The line settings are read for each chunk, so bytes are credited with the speed
                // the tool had set when they were read.
                pty_.LineSettings(baud, stopBits);
                std::lock_guard<std::mutex> lock(sim_.mutex);
                sim_.v24.Receive(buffer, static_cast<int>(n), MonotonicNs(), baud, stopBits);
            }
        }
        std::lock_guard<std::mutex> lock(sim_.mutex);
        if (sim_.v24.Lost()) {
            // Closing the pseudo-terminal shows link loss to the tool as a hang-up. The thread
            // keeps running until Stop.
            pty_.Close();
            hungUp = true;
            continue;
        }
        const int n = sim_.v24.Peek(buffer, sizeof buffer, MonotonicNs());
        if (n > 0) {
            const ssize_t written = ::write(master, buffer, static_cast<size_t>(n));
            // Only what write accepted is consumed; the rest stays queued. blocked then makes the
            // next round wait for POLLOUT.
            if (written > 0) sim_.v24.Consume(static_cast<int>(written));
            blocked = written < n;
        }
    }
}
