// The simulated reader: one bootloader core, its fault plan and its V24
// interface, reached through a front end (SimSerialPort in process, SimPty
// over a pseudo-terminal). A front end that runs in a thread of its own holds
// the mutex while it works on the reader; the accessors below take it too.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/SimBootloader.h"
#include "tests/sim/SimFaults.h"
#include "tests/sim/SimV24Link.h"

class SimReader {
public:
    explicit SimReader(const SimDeviceInfo& info = SimDeviceInfo());
    SimReader(const SimReader&) = delete;
    SimReader& operator=(const SimReader&) = delete;

    SimBootloader core;
    SimFaultPlan faults;
    SimV24Link v24;
    std::mutex mutex;

    // Narration of everything the reader does (requests, violations, mode changes).
    void SetEventSink(std::function<void(const std::string&)> sink);

    // Copies taken under the lock.
    std::vector<SimRequest> Requests();
    std::vector<SimViolation> Violations();
    std::vector<std::uint8_t> Config();
    std::vector<std::string> TextLines();
    SimV24Link::Mode Mode();
    // Requests that begin with command, in order.
    std::vector<SimRequest> RequestsOf(std::uint8_t command);
};
