#pragma once
// Host descriptors and errors, shared by the host drive's parts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/disk/drive.h"

namespace dos::host {

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A directory a lookup ended in: a descriptor of its own, or the held
// directory the lookup started from when it named no component, borrowed for
// the one call that asked (no duplicate to make and close for every name
// looked up in a held directory).
class DirFd {
public:
    DirFd() = default;
    explicit DirFd(Fd own) : own_(std::move(own)), fd_(own_.Get()) {}
    static DirFd Borrowed(int fd) {
        DirFd d;
        d.fd_ = fd;
        return d;
    }
    DirFd(DirFd&& other) noexcept : own_(std::move(other.own_)), fd_(std::exchange(other.fd_, -1)) {}
    DirFd& operator=(DirFd&& other) noexcept {
        own_ = std::move(other.own_);
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // A descriptor of its own, to keep beyond the call: a borrowed one is
    // duplicated.
    Fd Keep() && {
        if (own_.Valid() || fd_ < 0) {
            fd_ = -1;
            return std::move(own_);
        }
        return Fd(::fcntl(std::exchange(fd_, -1), F_DUPFD_CLOEXEC, 0));
    }

private:
    Fd own_;
    int fd_ = -1;
};

template <class Call>
auto RetryEintr(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

DriveError FromErrno(int e);
inline DriveError LastError() { return FromErrno(errno); }

}  // namespace dos::host
