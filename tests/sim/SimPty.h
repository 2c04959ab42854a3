// The simulated reader behind a real pseudo-terminal: a thread reads what the
// tool writes to the slave node, feeds the reader's V24 interface with the
// line speed that the tool has set, and writes the reader's bytes to the
// master side when they are due (paced to the byte when the link paces).
// Link loss closes the pseudo-terminal, which the tool sees as a hang-up.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/PseudoTerminal.h"
#include "tests/sim/SimReader.h"

class SimPty {
public:
    explicit SimPty(SimReader& sim) : sim_(sim) {}
    ~SimPty() { Stop(); }
    SimPty(const SimPty&) = delete;
    SimPty& operator=(const SimPty&) = delete;

    // Creates the pseudo-terminal and starts the thread; false on failure.
    bool Start();
    // Stops the thread, closes the pseudo-terminal and removes the link.
    void Stop();

    // The slave node that the tool opens.
    const std::string& Path() const { return pty_.SlavePath(); }
    // Links the slave node as "comN" in dir (made when missing), replacing a
    // former link; the link is removed at Stop. False on failure.
    bool LinkAs(int n, const std::string& dir);
    const std::string& LinkPath() const { return link_; }

private:
    void Run();

    SimReader& sim_;
    platform::PseudoTerminal pty_;
    std::string slave_;
    std::thread thread_;
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::string link_;
};
