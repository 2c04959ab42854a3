// The simulated reader on a pseudo-terminal linked as COM 1, pacing its bytes
// at 115200 baud, and the figures a benchmark prints against the line's floor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/SimComPort.h"
#include "tests/sim/SimReader.h"

constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;  // 86.8 us a byte on the line

inline double BenchNowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Figure {
    double measured;
    double floor;
    double Ratio() const { return measured / floor; }
};

// Prints "name: measured_ms floor_ms ratio" for the median run (and the best one).
inline void Report(const std::string& name, std::vector<Figure> runs, bool withBest = false) {
    std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) { return a.Ratio() < b.Ratio(); });
    const Figure& median = runs[runs.size() / 2];
    std::printf("%s: %.2f %.2f %.3f\n", name.c_str(), median.measured, median.floor, median.Ratio());
    if (withBest) {
        const Figure& best = runs.front();
        std::printf("%s best: %.2f %.2f %.3f\n", name.c_str(), best.measured, best.floor, best.Ratio());
    }
}

class PacedReader {
public:
    explicit PacedReader(const char* tag) : port_(sim, tag) {
        sim.core.FillValidSetup();
        sim.v24.options.paced = true;
        ready_ = port_.Open(1);
        if (!ready_) std::fprintf(stderr, "cannot set up the simulated reader\n");
    }
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    bool Ready() const { return ready_; }
    const std::filesystem::path& Dir() const { return port_.Dir(); }

    // Bytes that crossed the line so far, both ways.
    std::uint64_t LineBytes() {
        std::lock_guard<std::mutex> lock(sim.mutex);
        return sim.v24.bytesIn + sim.v24.bytesOut;
    }

    SimReader sim;

private:
    SimComPort port_;
    bool ready_ = false;
};
