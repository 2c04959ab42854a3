// Saves over large former files in place, each in a child process of its
// own, and prints a table of the time, the peak memory (the child's maximum
// resident set, its few MB of program included) and the disk that the copy
// of the former content took. Goal for every shape: 30 s, 64 MB of memory
// and 64 MB of disk.
//
// The shapes: a dense file of 2 GB (80 MB with --short), more data than a
// copy may take, which is refused without being read; a dense file just
// within that bound, copied whole; a sparse file of 64 GB with 3 MB of data
// in three places, copied sparse; the same where the write fails after a few
// bytes over a hole (the fault seam), so that what it changed is put back
// from the copy, with no block more than the file had.
//
// The sparse files are made with ftruncate; where the file system under
// TMPDIR does not keep them sparse, their shapes are skipped with a line
// that says so. "--short" tests no goal: it fails only when a shape ends
// with a wrong result or not at all.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ShortRun.h"
#include "platform/Clock.h"
#include "platform/FileSave.h"

namespace {

constexpr double kGoalMs = 30000.0;
constexpr double kGoalMb = 64.0;
constexpr off_t kMb = off_t{1} << 20;

// Writes length bytes of data at offset, a MB at a time.
bool WriteData(int fd, off_t offset, off_t length) {
    static const std::vector<char> piece(static_cast<size_t>(kMb), 'd');
    for (off_t done = 0; done < length;) {
        const size_t n = static_cast<size_t>(std::min(kMb, length - done));
        const ssize_t written = ::pwrite(fd, piece.data(), n, offset + done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

struct TShape {
    const char* name;
    off_t size;                          // apparent bytes
    std::vector<off_t> dataAt;           // where a MB of data lies; empty: dense
    long long writeLimit;                // -1: the write works
    platform::SaveResult expected;
};

struct TRun {
    bool ended = false;
    double ms = 0;
    double peakMb = 0;
    double copyMb = 0;
    platform::SaveResult result = platform::SaveResult::NotOpened;
};

// Saves a small content over path in place, in a child.
TRun Run(const std::string& path, const std::string& copies, long long writeLimit) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        ::close(fds[0]);
        long long copyBytes = 0;
        platform::SaveFaults faults{.createError = EACCES, .writeLimit = writeLimit};
        faults.onStep = [&](std::string_view step) {
            if (step != "copied") return;
            for (const auto& entry : std::filesystem::directory_iterator(copies)) {
                struct stat info{};
                if (::stat(entry.path().c_str(), &info) == 0) copyBytes += static_cast<long long>(info.st_blocks) * 512;
            }
        };
        platform::SetSaveFaults(faults);
        const std::uint64_t start = platform::NowMs();
        const platform::SaveReport report = platform::SaveFile(path.c_str(), "DODUZAVIZERAZ\nKeyRate=20\n", copies);
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%llu %lld %d",
                                    static_cast<unsigned long long>(platform::NowMs() - start), copyBytes,
                                    static_cast<int>(report.result));
        if (::write(fds[1], line, static_cast<size_t>(n)) != n) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string reply;
    char buffer[128];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    TRun run;
    unsigned long long ms = 0;
    long long copyBytes = 0;
    int result = 0;
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                std::sscanf(reply.c_str(), "%llu %lld %d", &ms, &copyBytes, &result) == 3;
    run.ms = static_cast<double>(ms);
    run.copyMb = static_cast<double>(copyBytes) / static_cast<double>(kMb);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.result = static_cast<platform::SaveResult>(result);
    return run;
}

const char* ResultName(platform::SaveResult result) {
    switch (result) {
    case platform::SaveResult::Saved: return "saved";
    case platform::SaveResult::NotOpened: return "not opened";
    case platform::SaveResult::NotWritten: return "not written, put back";
    case platform::SaveResult::Damaged: return "damaged";
    case platform::SaveResult::NoCopy: return "no copy (too much data)";
    case platform::SaveResult::Locked: return "locked";
    }
    return "?";
}

// The bytes that path holds at the places of data, each compared with what
// was written there.
bool DataIntact(int fd, const TShape& shape) {
    std::vector<char> read(static_cast<size_t>(kMb));
    for (const off_t at : shape.dataAt) {
        if (::pread(fd, read.data(), read.size(), at) != static_cast<ssize_t>(read.size())) return false;
        if (std::any_of(read.begin(), read.end(), [](char c) { return c != 'd'; })) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = ShortRun(argc, argv);
    const std::string base = (std::filesystem::temp_directory_path() / "zyn_filesave_bench.XXXXXX").string();
    std::vector<char> pattern(base.begin(), base.end());
    pattern.push_back('\0');
    if (!::mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern.data();
    const std::string path = (dir / "former.zyn.cfg").string();
    const std::string copies = (dir / "copies").string();

    const off_t sparseSize = off_t{64} << 30;
    const TShape shapes[] = {
        {"dense, over the bound", (quick ? 80 : 2048) * kMb, {}, -1, platform::SaveResult::NoCopy},
        {"dense, within the bound", 63 * kMb, {}, -1, platform::SaveResult::Saved},
        {"sparse 64 GB", sparseSize, {0, sparseSize / 2, sparseSize - kMb}, -1, platform::SaveResult::Saved},
        {"sparse 64 GB, write fails", sparseSize, {kMb, sparseSize / 2, sparseSize - kMb}, 3,
         platform::SaveResult::NotWritten},
    };
    std::printf("goal %.0f ms, %.0f MB of memory and %.0f MB of disk for the copy, each\n", kGoalMs, kGoalMb, kGoalMb);
    std::printf("%-26s %12s %10s %9s %9s %9s  %s\n", "shape", "bytes", "data MB", "ms", "peak MB", "copy MB",
                "result");
    bool ok = true;
    for (const TShape& shape : shapes) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        bool made = ::ftruncate(fd, shape.size) == 0;
        for (const off_t at : shape.dataAt) made = made && WriteData(fd, at, kMb);
        if (shape.dataAt.empty()) made = made && WriteData(fd, 0, shape.size);
        struct stat before{};
        made = made && ::fsync(fd) == 0 && ::fstat(fd, &before) == 0;
        const off_t dataBytes = shape.dataAt.empty() ? shape.size : static_cast<off_t>(shape.dataAt.size()) * kMb;
        if (!made || before.st_blocks * 512 > dataBytes + kMb) {
            std::printf("%-26s skipped: %s\n", shape.name,
                        made ? "the file system here does not keep sparse files" : std::strerror(errno));
            ::close(fd);
            std::filesystem::remove(path);
            ok &= made;
            continue;
        }
        const TRun run = Run(path, copies, shape.writeLimit);
        struct stat after{};
        ::fstat(fd, &after);
        // A failed write leaves the file as it was: its length, blocks and data.
        const bool intact = run.result != platform::SaveResult::NotWritten ||
                            (after.st_size == before.st_size && after.st_blocks == before.st_blocks &&
                             DataIntact(fd, shape));
        ::close(fd);
        const bool right = run.ended && run.result == shape.expected && intact;
        const bool within = run.ms <= kGoalMs && run.peakMb <= kGoalMb && run.copyMb <= kGoalMb;
        ok &= quick ? right : right && within;
        std::printf("%-26s %12lld %10.0f %9.0f %9.1f %9.1f  %s%s\n", shape.name, static_cast<long long>(shape.size),
                    static_cast<double>(dataBytes) / static_cast<double>(kMb), run.ms, run.peakMb, run.copyMb,
                    !right ? "FAILED: " : within ? "" : "OVER GOAL: ", run.ended ? ResultName(run.result) : "no end");
        std::fflush(stdout);
        std::filesystem::remove(path);
        std::error_code error;
        std::filesystem::remove_all(copies, error);
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
