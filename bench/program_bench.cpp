// Programs a 16 KB and a 32 KB firmware image into the simulated reader over
// a pseudo-terminal, the reader pacing its bytes at 115200 baud, and compares
// the time each run takes with the time its bytes need on the line.
//
// Prints "name: measured_ms floor_ms ratio" for the median run and for the
// best one; the floor is every frame byte that crossed the line, both ways
// and escapes included, at 86.8 us each. A run costs one request per page, so
// every late wake-up of either side on a busy machine shows in the median.
// "--short" programs each image once (the first argument otherwise gives
// the number of runs).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/PacedReader.h"
#include "bench/ShortRun.h"
#include "objlib/LogChannel.h"
#include "reader/DeviceOperations.h"
#include "reader/PortName.h"
#include "reader/ProgramImage.h"
#include "reader/TProgV24.h"
#include "tests/reader/BixWriter.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    const int runs = quick ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // A run that fails on the line is run again, up to this many times.
    const int retries = std::max(runs, 5);
    PacedReader reader("zyn_program_bench");
    if (!reader.Ready()) return 1;
    auto* prog = new TProgV24;
    CurrentProg = prog;
    int status = 0;
    try {
        prog->Connect(FormatPortName(1));
        if (!ReadConfiguration()) throw "configuration not read";
        for (std::uint32_t size : {16u * 1024, 32u * 1024}) {
            const std::string image = WriteImage(reader.Dir(), size);
            std::vector<Figure> figures;
            // A machine that stalls the reader's thread beyond the 100 ms
            // between two bytes of a reply fails a run; it is run again.
            int failures = 0;
            while (static_cast<int>(figures.size()) < runs) {
                const std::uint64_t before = reader.LineBytes();
                const double start = BenchNowMs();
                try {
                    ProgramImage(image.c_str(), true);
                } catch (const TCommError& e) {
                    std::fprintf(stderr, "run failed on the line (%s), run again\n", e.text);
                    if (++failures > retries) throw;
                    continue;
                }
                const double measured = BenchNowMs() - start;
                figures.push_back({measured, static_cast<double>(reader.LineBytes() - before) * kByteMs});
            }
            Report("program " + std::to_string(size / 1024) + " KB", figures, true);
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
    if (!reader.sim.Violations().empty()) {
        std::fprintf(stderr, "the reader saw %zu protocol violations\n", reader.sim.Violations().size());
        status = 1;
    }
    return status;
}
