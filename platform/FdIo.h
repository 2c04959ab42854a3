// Whole reads and writes on an open file, over partial transfers and
// interruptions.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Writes all of data at offset; false with errno when a write fails.
bool WriteAllAt(int fd, std::string_view data, off_t offset);

// Appends the file's bytes, from its start to its end, to content; false
// with errno when a read fails.
bool ReadAllFrom(int fd, std::string& content);

}  // namespace platform
