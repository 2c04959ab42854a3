/*
 * Keeps main's argument vector, as pointers only, and reads the executable path from
 * /proc/self/exe.
 */
#include "platform/ProcessInfo.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {
int savedArgc = 0;
char** savedArgv = nullptr;
}  // namespace

void SetProgramArguments(int argc, char** argv) {
    savedArgc = argc;
    savedArgv = argv;
}

// Null until SetProgramArguments has recorded at least one argument.
const char* ProgramArgument0() { return savedArgc >= 1 && savedArgv ? savedArgv[0] : nullptr; }

std::string ExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

}  // namespace platform
