/*
 * Walks a file's data pieces with SEEK_DATA/SEEK_HOLE through NextData. DataBytes, CopyData and
 * CopyWithHoles all loop over NextData, each resuming at the previous piece's stop. Data moves
 * through the caller's buffer at matching offsets, and CopyWithHoles punches holes, or writes
 * zeros, between pieces.
 */
#include "platform/SparseCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/FdIo.h"

namespace platform {

namespace {

// Writes zeros over [at, end) of fd.
bool WriteZeros(int fd, off_t at, off_t end, std::span<char> buffer) {
    std::memset(buffer.data(), 0, buffer.size());
    while (at < end) {
        const off_t n = std::min<off_t>(end - at, static_cast<off_t>(buffer.size()));
        if (!WriteAllAt(fd, std::string_view(buffer.data(), static_cast<size_t>(n)), at)) return false;
        at += n;
    }
    return true;
}

}  // namespace

bool NextData(int fd, off_t from, off_t end, off_t& start, off_t& stop) {
    if (from >= end) return false;
    const off_t data = ::lseek(fd, from, SEEK_DATA);
    if (data < 0 && errno == ENXIO) return false;  // a hole up to the file's end
    // Any other error, such as a file system without SEEK_DATA, makes the rest up to end one piece
    // of data.
    if (data < 0) {
        start = from;
        stop = end;
        return true;
    }
    if (data >= end) return false;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    start = data;
    // Example: data at [0,4096) and [8192,12288), end 10000: from 0 gives [0,4096), from 4096
    // gives [8192,10000).
    stop = hole < 0 ? end : std::min(hole, end);
    return true;
}

off_t DataBytes(int fd, off_t end, off_t limit) {
    off_t total = 0;
    // The check runs before each piece, so the total may pass limit by up to one piece.
    for (off_t at = 0, start = 0, stop = 0; total <= limit && NextData(fd, at, end, start, stop); at = stop)
        total += stop - start;
    return total;
}

bool CopyData(int from, int to, off_t begin, off_t end, off_t limit, std::span<char> buffer) {
    off_t copied = 0;
    for (off_t at = begin, start = 0, stop = 0; NextData(from, at, end, start, stop); at = stop) {
        for (off_t pos = start; pos < stop;) {
            const size_t want = static_cast<size_t>(std::min<off_t>(stop - pos, static_cast<off_t>(buffer.size())));
            const ssize_t n = ::pread(from, buffer.data(), want, pos);
            // Interrupted reads are retried at the same position.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;  // the file ends sooner than it did
            copied += n;
            // The piece that crosses limit is counted but not written.
            if (copied > limit) {
                errno = EOVERFLOW;
                return false;
            }
            if (!WriteAllAt(to, std::string_view(buffer.data(), static_cast<size_t>(n)), pos)) return false;
            pos += n;
        }
    }
    return true;
}

bool CopyWithHoles(int from, int to, off_t begin, off_t end, off_t size, std::span<char> buffer) {
    constexpr off_t kNoLimit = std::numeric_limits<off_t>::max();
    for (off_t at = begin; at < end;) {
        // Both default to size, so when only holes remain the hole runs to size and the loop moves
        // there.
        off_t start = size, stop = size;
        NextData(from, at, size, start, stop);
        // FALLOC_FL_KEEP_SIZE keeps to's length. Only EOPNOTSUPP falls back to zeros, clipped to
        // end.
        if (start > at &&
            ::fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, start - at) != 0 &&
            (errno != EOPNOTSUPP || !WriteZeros(to, at, std::min(start, end), buffer)))
            return false;
        if (start < end && !CopyData(from, to, start, std::min(stop, end), kNoLimit, buffer)) return false;
        at = stop;
    }
    return true;
}

}  // namespace platform
