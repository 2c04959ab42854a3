// fopen for regular files only: a directory, a FIFO or a device node is
// refused (null), so that a read can neither block nor fail at once.
#pragma once

#include <cstdio>

std::FILE* OpenRegularFile(const char* path, const char* mode);
