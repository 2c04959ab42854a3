// A simulated ZYN reader on a pseudo-terminal, to try the tool without
// hardware: it links the pseudo-terminal as COM n in the port-override
// directory and narrates what it does until it is stopped (Ctrl-C).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PortNames.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimReader.h"

namespace {

constexpr int kDripMs = 20;  // between two bytes of a dripping reply

void Usage() {
    std::printf(
        "usage: zynreader-sim [options]\n"
        "  --com N                 appear as COM N (default 1)\n"
        "  --port-dir DIR          port-override directory (default %s)\n"
        "  --bootloader            start in the bootloader, not in normal operation\n"
        "  --product N             product type code (default 31, ZYN Sarnet V3)\n"
        "  --firmware 0xVVVV       firmware version (default 0x0420)\n"
        "  --variant N             firmware variant code (default 1)\n"
        "  --flash 16|32           flash size in kBytes (default 32)\n"
        "  --bootloader-version 0xVVVV (default 0x0102)\n"
        "  --blank                 no valid setup record in the configuration memory\n"
        "  --no-pacing             send bytes at once, not at the line's speed\n"
        "  --endless-text          in normal operation send 'U' without pause or end, answer nothing\n"
        "  --drip                  answer every bootloader request with the start of a frame, then\n"
        "                          one byte every %d ms and never an end\n",
        platform::PortOverrideDir().c_str(), kDripMs);
}

// Base 0 takes decimal, hex with 0x or octal with a leading 0: "0x0421" gives 1057, "010" gives 8;
// text that is no number gives 0, which for --com fails the range check.
int Number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 0)); }

}  // namespace

int main(int argc, char** argv) {
    int com = 1;
    std::string dir = platform::PortOverrideDir();
    bool bootloader = false, blank = false, paced = true, endless = false, drip = false;
    SimDeviceInfo info;
    int bootloaderVersion = 0x0102;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // hasValue is false for the last argument, so a trailing "--com" without a number falls to
        // the final branch and ends with usage and status 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--com" && hasValue) {
            com = Number(argv[++i]);
        } else if (arg == "--port-dir" && hasValue) {
            dir = argv[++i];
        } else if (arg == "--bootloader") {
            bootloader = true;
        } else if (arg == "--product" && hasValue) {
            info.productType = Number(argv[++i]);
        } else if (arg == "--firmware" && hasValue) {
            info.firmware = Number(argv[++i]);
        } else if (arg == "--variant" && hasValue) {
            info.variant = Number(argv[++i]);
        } else if (arg == "--flash" && hasValue) {
            info.flashKb = Number(argv[++i]);
        } else if (arg == "--bootloader-version" && hasValue) {
            bootloaderVersion = Number(argv[++i]);
        } else if (arg == "--blank") {
            blank = true;
        } else if (arg == "--no-pacing") {
            paced = false;
        } else if (arg == "--endless-text") {
            endless = true;
        } else if (arg == "--drip") {
            drip = true;
        } else {
            // An unknown option ends the program after the usage text, with status 0 only for
            // --help or -h.
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // COM numbers run from 1 to platform::kMaxPortNumber, and an empty --port-dir is refused.
    if (com < 1 || com > platform::kMaxPortNumber || dir.empty()) {
        Usage();
        return 2;
    }

    // Fields of info that no option set keep the defaults of SimDeviceInfo.
    SimReader sim(info);
    sim.core.bootloaderVersion = bootloaderVersion;
    // Without --blank the configuration memory starts with a valid setup record.
    if (!blank) sim.core.FillValidSetup();
    sim.v24.options.paced = paced;
    sim.v24.options.endlessText = endless;
    // An endless text answers neither "x" nor "v", as the usage text says.
    sim.v24.options.answersX = sim.v24.options.answersV = !endless;
    // The Drip rule from request 1 on covers every bootloader request, each answered with a frame
    // start and then one byte every kDripMs.
    if (drip) sim.faults.From(1, SimFault::Drip, kDripMs);
    // SetMode also resets the decoder and the partial text line.
    sim.v24.SetMode(bootloader ? SimV24Link::Mode::Bootloader : SimV24Link::Mode::Normal);
    sim.SetEventSink([](const std::string& text) {
        std::printf("  %s\n", text.c_str());
        std::fflush(stdout);
    });

    // Ctrl-C and kill are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    // SIGINT and SIGTERM are blocked before the pseudo-terminal starts, so any thread started
    // later inherits the mask and the signal stays pending for sigwait instead of ending the
    // process.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimPty pty(sim);
    if (!pty.Start()) {
        std::fprintf(stderr, "zynreader-sim: cannot create a pseudo-terminal\n");
        return 1;
    }
    if (!pty.LinkAs(com, dir)) {
        std::fprintf(stderr, "zynreader-sim: cannot link %s as com%d in %s\n", pty.Path().c_str(), com, dir.c_str());
        return 1;
    }
    std::printf("Simulated ZYN reader on %s, linked as COM%d (%s)\n", pty.Path().c_str(), com, pty.LinkPath().c_str());
    // Versions print as their high byte, then their low byte as two hex digits: 0x0420 shows
    // V4.20, 0x0102 shows V1.02.
    std::printf("Product type %d, firmware V%X.%02X, variant %d, %d kBytes of flash, bootloader V%X.%02X\n",
                info.productType, info.firmware >> 8, info.firmware & 0xFF, info.variant, info.flashKb,
                bootloaderVersion >> 8, bootloaderVersion & 0xFF);
    std::printf("%s; Ctrl-C ends.\n", bootloader ? "In the bootloader" : "In normal operation");
    // The hint appears only for a non-default directory while ZYN_PORT_DIR is unset in this
    // process.
    if (std::getenv("ZYN_PORT_DIR") == nullptr && dir != platform::PortOverrideDir()) {
        std::printf("Start the tool with ZYN_PORT_DIR=%s\n", dir.c_str());
    }
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here until SIGINT or SIGTERM; the signal's number is not used, and
    // either one stops the pseudo-terminal.
    sigwait(&stopSignals, &signal);
    pty.Stop();
    std::printf("Stopped.\n");
    return 0;
}
