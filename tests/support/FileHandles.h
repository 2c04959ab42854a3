// Runs out of file handles on purpose: the soft limit of open files is
// lowered to a few above those in use, every handle below it is taken, and
// then spare of them are given back. All is undone at the end of the scope.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

class TUsedUpFileHandles {
public:
    explicit TUsedUpFileHandles(int spare) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = open("/dev/null", O_RDONLY);
        if (lowest >= 0) close(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest + 64);
        if (lowest >= 0 && lowered.rlim_cur < saved_.rlim_cur) setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) taken_.push_back(fd);
        for (int i = 0; i < spare && !taken_.empty(); ++i) {
            close(taken_.back());
            taken_.pop_back();
        }
    }
    ~TUsedUpFileHandles() {
        for (const int fd : taken_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    TUsedUpFileHandles(const TUsedUpFileHandles&) = delete;
    TUsedUpFileHandles& operator=(const TUsedUpFileHandles&) = delete;

private:
    rlimit saved_{};
    std::vector<int> taken_;
};
