// Firmware image files: every input either loads or ends in one of the
// reader's text errors, with the file closed and no record left alive.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reader/ProgramImage.h"
#include "reader/TFlashImage.h"

namespace {

// Error texts a load may throw besides the read error, which names the path; any other text aborts
// the run.
const char* const kTexts[] = {
    "invalid file",
    "file version is not valid or not supported",
    "word size must be between 1 and 32 bits",
    "file contains no segments",
    "no file info found",
    "file info has unexpected format",
    "MD5 missing value",
    "MD5 value is not valid",
    "invalid segment",
    "Missing data",
    "Unexpected file structure",
    "No version info found",
    "Unable to handle this file version",
    "No compatibility info found",
    "Invalid content",
    "App is not compatible",
    "No programming information was found",
};

void Check(const char* text, const std::string& path) {
    // The read error quotes the path passed to the loader, here the /proc/self/fd path of the
    // memory file.
    if (std::string(text) == "read error in file '" + path + "'") return;
    for (const char* known : kTexts) {
        if (std::strcmp(text, known) == 0) return;
    }
    std::fprintf(stderr, "unexpected error text: %s\n", text);
    std::abort();
}

// Looks at what was loaded the way the programming does.
void Walk(const TSegment& segment) {
    unsigned value = 0;
    for (const TBlock* block : segment.blocks) {
        // Reads the first address of each block, and the last only when the block has values, so
        // End()-1 is not taken on an empty block.
        segment.GetValue(block->start, value);
        if (block->values.count > 0) segment.GetValue(static_cast<std::uint32_t>(block->End() - 1), value);
    }
    // Probes the first 64 addresses, whether or not a block covers them.
    for (std::uint32_t address = 0; address < 64; ++address) segment.GetValue(address, value);
    try {
        segment.ReadText();
    } catch (const char* text) {
        if (std::strcmp(text, "invalid segment") != 0) std::abort();
    }
    // The order check that programming runs before it writes anything.
    try {
        const std::uint64_t end = CheckImageBlocks(segment);
        // The returned end may be 2^32 at most, one past the last 32-bit address.
        if (end > 0x100000000ull) std::abort();
    } catch (const TProgError& error) {
        if (std::strcmp(error.text, "Image blocks overlap or are not in ascending order!") != 0 &&
            std::strcmp(error.text, "Image block runs past the end of the address space!") != 0) {
            std::abort();
        }
    }
}

struct Input {
    // An in-memory file that the loaders open by path through /proc.
    int fd = memfd_create("image", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the memory file is created once per process and reused for every input.
    static Input input;
    // Truncating first means an earlier, longer input leaves no bytes behind.
    if (input.fd < 0 || ftruncate(input.fd, 0) != 0 ||
        pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    // Records the lowest free descriptor; a file left open by a load would make the later dup(0)
    // return a different number.
    const int firstFree = dup(0);
    close(firstFree);
    // A snapshot of the live record count, compared after every load has ended.
    const std::int32_t live = TObj::LiveCount;

    // Loads each input twice, first without verification and then with it.
    for (bool verify : {false, true}) {
        try {
            TSegmentFile file;
            file.Load(input.path.c_str(), verify);
            for (const TSegment* segment : file.segments) Walk(*segment);
        } catch (const char* text) {
            Check(text, input.path);
        }
    }
    try {
        TFlashImage image(false, input.path.c_str());
        Walk(image.codeSegment);
        Walk(image.eepromSegment);
    } catch (const char* text) {
        Check(text, input.path);
    }

    const int probe = dup(0);
    close(probe);
    if (probe != firstFree || TObj::LiveCount != live) std::abort();  // a file left open or a record leaked
    return 0;
}
