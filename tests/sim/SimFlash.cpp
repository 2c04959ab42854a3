// The bootloader's flash commands: 08 starts a programming run, 02 writes one
// 128-byte page of it.
#include <cstdio>
#include <cstring>

#include "tests/sim/SimBootloader.h"

// Only 08 10 followed by three address bytes and exactly 16 information bytes (21 bytes in all) is
// accepted; the three address bytes are not checked. Reset clears the page count and page list of
// an earlier run but keeps runs and failPage, so a test's failure setting applies to every run.
SimBytes SimBootloader::StartProgramming(const SimBytes& request, int n) {
    if (request.size() != 5 + 16 || request[1] != 0x10) return Refuse(0x08, n, "programming start of wrong length");
    programmingInfo.assign(request.begin() + 5, request.end());
    flashRun.Reset();
    flashRun.started = true;
    ++flashRun.runs;
    Tell("programming run started");
    return {0x08};
}

SimBytes SimBootloader::WritePage(const SimBytes& request, int n) {
    if (request.size() != 5 + 128 || request[1] != 0x80) return Refuse(0x02, n, "flash page write of wrong length");
    // The page address is read little-endian from a0 a1 a2: 80 7F 00 gives 0x7F80.
    const int at = request[2] | request[3] << 8 | request[4] << 16;
    char text[96];
    // The checks run in this order, so a refusal names the first rule broken: run started, page
    // boundary, then range.
    if (!flashRun.started) {
        std::snprintf(text, sizeof text, "flash page write at 0x%X without programming information", at);
        return Refuse(0x02, n, text);
    }
    if (at % 128 != 0) {
        std::snprintf(text, sizeof text, "flash page write at 0x%X not on a page boundary", at);
        return Refuse(0x02, n, text);
    }
    // With a 32 KB flash (32768 bytes) the last page accepted is at 0x7F80, and one at 0x8000 is
    // refused.
    if (at + 128 > static_cast<int>(flash.size())) {
        std::snprintf(text, sizeof text, "flash page write at 0x%X beyond the flash", at);
        return Refuse(0x02, n, text);
    }
    // Only writes that passed every check above are counted. With failPage 3, the third such write
    // is answered 02 EE through Tell rather than Refuse, and neither flash nor pages change.
    if (++flashRun.pageWrites == flashRun.failPage) {
        std::snprintf(text, sizeof text, "flash page at 0x%X failed", at);
        Tell(text);
        return {0x02, kRefused};
    }
    std::memcpy(flash.data() + at, request.data() + 5, 128);
    flashRun.pages.push_back(at);
    return {0x02};
}
