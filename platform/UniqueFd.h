// An open file descriptor with one owner, closed when the owner goes.
#pragma once

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes the one held, if any, and holds fd; errno is kept.
    void Reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int Release();

private:
    int fd_ = -1;
};

}  // namespace platform
