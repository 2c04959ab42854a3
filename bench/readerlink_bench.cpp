// Reads and writes the configuration through the simulated reader over a
// pseudo-terminal, the reader pacing its bytes at 115200 baud, and compares
// the time each operation takes with the time its bytes need on the line.
//
// Prints "name: measured_ms floor_ms ratio" for connect, read and write; the
// floor is the bytes that crossed the line (both ways) at 86.8 us each plus
// the pauses the protocol mandates (300 ms after opening the port).
// "--short" makes one run (the first argument otherwise gives the number).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/PacedReader.h"
#include "bench/ShortRun.h"
#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"
#include "reader/DeviceOperations.h"
#include "reader/PortName.h"
#include "reader/TProgV24.h"

namespace {

// Runs op once, returns the time it took and its floor.
Figure Measure(const char* name, PacedReader& reader, double pausesMs, const std::function<bool()>& op) {
    const std::uint64_t before = reader.LineBytes();
    const double start = BenchNowMs();
    if (!op()) {
        std::fprintf(stderr, "%s failed\n", name);
        std::exit(1);
    }
    const double measured = BenchNowMs() - start;
    return {measured, static_cast<double>(reader.LineBytes() - before) * kByteMs + pausesMs};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    const int runs = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    PacedReader reader("zyn_bench");
    if (!reader.Ready()) return 1;

    std::vector<Figure> connects, reads, writes;
    for (int i = 0; i < runs; ++i) {
        connects.push_back(Measure("connect", reader, 300.0, [] {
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
        reads.push_back(Measure("read", reader, 0.0, [] { return ReadConfiguration() && CurrentProg; }));
        for (int a = kCfgScript; a < kCfgSetupEnd; ++a) ConfigImage[a] = static_cast<unsigned char>(a + i);
        SetConfigWord(kCfgSetupChecksum, ConfigChecksum());
        writes.push_back(Measure("write", reader, 0.0, [] {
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
    return reader.sim.Violations().empty() ? 0 : 1;
}
