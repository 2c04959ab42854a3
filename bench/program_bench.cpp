// Programs a 16 KB and a 32 KB firmware image into the simulated reader over
// a pseudo-terminal, the reader pacing its bytes at 115200 baud, and compares
// the time each run takes with the time its bytes need on the line.
//
// Prints "name: measured_ms floor_ms ratio" for the median run and for the
// best one; the floor is every frame byte that crossed the line, both ways
// and escapes included, at 86.8 us each. A run costs one request per page, so
// every late wake-up of either side on a busy machine shows in the median.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objlib/LogChannel.h"
#include "platform/Clock.h"
#include "reader/DeviceOperations.h"
#include "reader/PortName.h"
#include "reader/ProgramImage.h"
#include "reader/TProgV24.h"
#include "tests/reader/BixWriter.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimReader.h"

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;  // 86.8 us

struct Figure {
    double measured;
    double floor;
};

std::uint64_t LineBytes(SimReader& sim) {
    std::lock_guard<std::mutex> lock(sim.mutex);
    return sim.v24.bytesIn + sim.v24.bytesOut;
}

// A firmware image for the simulated reader with size bytes of code; the
// values are spread over all bytes, so some of them need escapes on the line.
std::string WriteImage(const std::filesystem::path& dir, std::uint32_t size) {
    std::vector<std::uint32_t> code(size);
    std::uint32_t x = size;
    for (auto& v : code) {
        x = x * 1103515245u + 12345u;
        v = (x >> 16) & 0xFF;
    }
    std::vector<std::uint32_t> info(16, 0x5A);
    BixWriter w;
    w.FlashInfo(2, 31, "Benchmark firmware", info);
    w.Segment("code").Block(0, code);
    const auto path = dir / ("image" + std::to_string(size / 1024) + ".bix");
    std::ofstream(path, std::ios::binary) << w.Bytes();
    return path.string();
}

void Report(const std::string& name, std::vector<Figure> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figure& a, const Figure& b) {
        return a.measured / a.floor < b.measured / b.floor;
    });
    const Figure& median = runs[runs.size() / 2];
    const Figure& best = runs.front();
    std::printf("%s: %.2f %.2f %.3f\n", name.c_str(), median.measured, median.floor, median.measured / median.floor);
    std::printf("%s best: %.2f %.2f %.3f\n", name.c_str(), best.measured, best.floor, best.measured / best.floor);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto dir = std::filesystem::temp_directory_path() / ("zyn_program_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ZYN_PORT_DIR", dir.c_str(), 1);

    SimReader sim;
    sim.core.FillValidSetup();
    sim.v24.options.paced = true;
    SimPty pty(sim);
    if (!pty.Start() || !pty.LinkAs(1, dir.string())) {
        std::fprintf(stderr, "cannot set up the simulated reader\n");
        return 1;
    }
    auto* prog = new TProgV24;
    CurrentProg = prog;
    int status = 0;
    try {
        prog->Connect(FormatPortName(1));
        if (!ReadConfiguration()) throw "configuration not read";
        for (std::uint32_t size : {16u * 1024, 32u * 1024}) {
            const std::string image = WriteImage(dir, size);
            std::vector<Figure> figures;
            // A machine that stalls the reader's thread beyond the 100 ms
            // between two bytes of a reply fails a run; it is run again.
            int failures = 0;
            while (static_cast<int>(figures.size()) < runs) {
                const std::uint64_t before = LineBytes(sim);
                const std::uint64_t start = platform::NowMs();
                try {
                    ProgramImage(image.c_str(), true);
                } catch (const TCommError& e) {
                    std::fprintf(stderr, "run failed on the line (%s), run again\n", e.text);
                    if (++failures > runs) throw;
                    continue;
                }
                const double measured = static_cast<double>(platform::NowMs() - start);
                figures.push_back({measured, static_cast<double>(LineBytes(sim) - before) * kByteMs});
            }
            Report("program " + std::to_string(size / 1024) + " KB", figures);
        }
    } catch (const TError& e) {
        std::fprintf(stderr, "programming failed: %s\n", e.text);
        status = 1;
    } catch (const char* text) {
        std::fprintf(stderr, "programming failed: %s\n", text);
        status = 1;
    }

    delete CurrentProg;
    CurrentProg = nullptr;
    pty.Stop();
    std::filesystem::remove_all(dir);
    if (!sim.Violations().empty()) {
        std::fprintf(stderr, "the reader saw %zu protocol violations\n", sim.Violations().size());
        status = 1;
    }
    return status;
}
