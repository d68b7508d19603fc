#pragma once
// A lock on the host directory of a drive, held for a run without the
// screen.
#include <string>

namespace dos {

// An exclusive lock on a host directory, held while the object lives, so
// that two runs on one drive refuse each other.
class DirectoryLock {
public:
    // why: what kept the lock, empty when it is held; busy: another holder.
    DirectoryLock(const std::string& dir, std::string& why, bool& busy);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace dos
