// The option that every benchmark takes: "--short" measures each thing once
// and fails only when something breaks (an error, a crash, a wrong result),
// never on a time or a goal. The tests run every benchmark so.
#pragma once

#include <cstring>

// True when the first argument is "--short"; it is then taken off argv.
inline bool ShortRun(int& argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--short") != 0) return false;
    for (int k = 1; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    return true;
}
