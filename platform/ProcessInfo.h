// Facts about the running process.
#pragma once

#include <string>

namespace platform {

// Records the argument vector that main received.
void SetProgramArguments(int argc, char** argv);
// The first argument, or null when there was none.
const char* ProgramArgument0();
// The full path of the running executable, "" when the system cannot tell.
std::string ExecutablePath();

}  // namespace platform
