/*
 * Holds an advisory flock on a directory through an open descriptor: the constructor tries for it
 * without waiting, and the destructor gives it up by closing.
 */
#include "platform/launch/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

DirectoryLock::DirectoryLock(const std::string& dir, std::string& why, bool& busy) {
    busy = false;
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return;
    // errno is read before close, which may overwrite it.
    busy = errno == EWOULDBLOCK;
    why = busy ? "in use by another mirror" : std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace dos
