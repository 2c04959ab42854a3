// Placeholder until the dialog application exists.
#include <cstdio>

#include "objlib/ProgramDir.h"
#include "platform/ProcessInfo.h"

int main(int argc, char** argv) {
    platform::SetProgramArguments(argc, argv);
    GetProgramDirectory();
    std::printf("ZYNConfig: the dialog application is not built yet.\n"
                "Program directory: %s\n",
                ProgramDir.c_str());
    return 0;
}
