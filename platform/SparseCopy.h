// Copying ranges of one open file into another at the same offsets, the
// data a piece at a time through a buffer of the caller's and the holes
// skipped (SEEK_DATA/SEEK_HOLE), so that memory stays bounded whatever the
// file's size and a sparse file's copy is sparse too.
#pragma once

#include <sys/types.h>

#include <span>

namespace platform {

// The first piece of data in fd at or after from and before end, as
// [start, stop). False when only holes are left. A file system that cannot
// tell its holes shows everything as data.
bool NextData(int fd, off_t from, off_t end, off_t& start, off_t& stop);

// The bytes of data in fd before end, counted only until they pass limit.
off_t DataBytes(int fd, off_t end, off_t limit);

// Copies the data of [begin, end) of from into to; to is left as it is
// where from has holes. False with errno when a read or write fails, or
// with EOVERFLOW when more than limit bytes of data would be copied.
bool CopyData(int from, int to, off_t begin, off_t end, off_t limit, std::span<char> buffer);

// Makes [begin, end) of to read as from, which is size bytes long: its data
// copied, its holes punched into to, each as far as it reaches in from, so
// that to keeps no block there that from does not have. Where the file
// system cannot punch, zeros are written over [begin, end) instead.
bool CopyWithHoles(int from, int to, off_t begin, off_t end, off_t size, std::span<char> buffer);

}  // namespace platform
