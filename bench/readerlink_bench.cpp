// Reads and writes the configuration through the simulated reader over a
// pseudo-terminal, the reader pacing its bytes at 115200 baud, and compares
// the time each operation takes with the time its bytes need on the line.
//
// Prints "name: measured_ms floor_ms ratio" for connect, read and write; the
// floor is the bytes that crossed the line (both ways) at 86.8 us each plus
// the pauses the protocol mandates (300 ms after opening the port).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"
#include "reader/DeviceOperations.h"
#include "reader/PortName.h"
#include "reader/TProgV24.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimReader.h"

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;  // 86.8 us

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Figure {
    double measured;
    double floor;
};

// Runs op once, returns the time it took and its floor.
Figure Measure(const char* name, SimReader& sim, double pausesMs, const std::function<bool()>& op) {
    std::uint64_t before;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        before = sim.v24.bytesIn + sim.v24.bytesOut;
    }
    const double start = NowMs();
    if (!op()) {
        std::fprintf(stderr, "%s failed\n", name);
        std::exit(1);
    }
    const double measured = NowMs() - start;
    std::uint64_t after;
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        after = sim.v24.bytesIn + sim.v24.bytesOut;
    }
    return {measured, static_cast<double>(after - before) * kByteMs + pausesMs};
}

void Report(const char* name, std::vector<Figure> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) {
        return a.measured / a.floor < b.measured / b.floor;
    });
    const Figure& median = runs[runs.size() / 2];
    std::printf("%s: %.2f %.2f %.3f\n", name, median.measured, median.floor, median.measured / median.floor);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto dir = std::filesystem::temp_directory_path() / ("zyn_bench_" + std::to_string(::getpid()));
    ::setenv("ZYN_PORT_DIR", dir.c_str(), 1);

    SimReader sim;
    sim.core.FillValidSetup();
    sim.v24.options.paced = true;
    SimPty pty(sim);
    if (!pty.Start() || !pty.LinkAs(1, dir.string())) {
        std::fprintf(stderr, "cannot set up the simulated reader\n");
        return 1;
    }

    std::vector<Figure> connects, reads, writes;
    for (int i = 0; i < runs; ++i) {
        connects.push_back(Measure("connect", sim, 300.0, [] {
            delete CurrentProg;
            auto* prog = new TProgV24;
            CurrentProg = prog;
            try {
                prog->Connect(FormatPortName(1));
                return true;
            } catch (const TCommError&) {
                return false;
            }
        }));
        reads.push_back(Measure("read", sim, 0.0, [] { return ReadConfiguration() && CurrentProg; }));
        for (int a = kCfgScript; a < kCfgSetupEnd; ++a) ConfigImage[a] = static_cast<unsigned char>(a + i);
        SetConfigWord(kCfgSetupChecksum, ConfigChecksum());
        writes.push_back(Measure("write", sim, 0.0, [] {
            try {
                WriteConfiguration();
                return true;
            } catch (const TCommError&) {
                return false;
            }
        }));
    }
    Report("connect", connects);
    Report("read", reads);
    Report("write", writes);

    delete CurrentProg;
    CurrentProg = nullptr;
    pty.Stop();
    std::filesystem::remove_all(dir);
    return sim.Violations().empty() ? 0 : 1;
}
