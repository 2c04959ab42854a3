// Whole writes on an open file, over partial transfers and interruptions.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Writes all of data at offset; false with errno when a write fails.
bool WriteAllAt(int fd, std::string_view data, off_t offset);

}  // namespace platform
