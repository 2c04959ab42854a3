/*
 * Builds the reader from its parts and gives tests copies of its records. v24 is built over core
 * and faults, which are declared before it and therefore constructed first. Each accessor takes
 * the mutex, so a front end working on its own thread never sees a half-updated record.
 */
#include "tests/sim/SimReader.h"

SimReader::SimReader(const SimDeviceInfo& info) : core(info), v24(core, faults) {}

void SimReader::SetEventSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(mutex);
    // The same sink goes to both the core and the link, under the lock so that a running front end
    // does not call it while it is being replaced.
    core.onEvent = sink;
    v24.onEvent = sink;
}

std::vector<SimRequest> SimReader::Requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return core.requests;
}

std::vector<SimViolation> SimReader::Violations() {
    std::lock_guard<std::mutex> lock(mutex);
    return core.violations;
}

std::vector<std::uint8_t> SimReader::Config() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::vector<std::uint8_t>(core.config, core.config + SimBootloader::kConfigSize);
}

std::vector<std::string> SimReader::TextLines() {
    std::lock_guard<std::mutex> lock(mutex);
    return v24.textLines;
}

SimV24Link::Mode SimReader::Mode() {
    std::lock_guard<std::mutex> lock(mutex);
    return v24.GetMode();
}

std::vector<SimRequest> SimReader::RequestsOf(std::uint8_t command) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<SimRequest> found;
    for (const auto& r : core.requests) {
        // Empty requests are skipped, since they have no command byte.
        if (!r.bytes.empty() && r.bytes[0] == command) found.push_back(r);
    }
    return found;
}
