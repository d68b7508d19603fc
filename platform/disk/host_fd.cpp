/*
 * Translates host errno values into the drive's own errors, and reads and raises the process's
 * soft limit on open descriptors.
 */
#include "platform/disk/host_fd.h"

#include <sys/resource.h>

#include <algorithm>

#include "platform/disk/dos.h"

namespace dos::host {

DriveError FromErrno(int e) {
    switch (e) {
        case ENOENT: return DriveError::NotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DriveError::PathNotFound;
        case EISDIR: return DriveError::IsDirectory;
        case EEXIST: return DriveError::Exists;
        case ENOTEMPTY: return DriveError::NotEmpty;
        case EACCES:
        case EPERM:
        case EBUSY:
        case ETXTBSY:
        case EMLINK:
        case EXDEV: return DriveError::Denied;
        // HostFile::Write tests for DiskFull to end with a short count and Ok, so a code moved
        // into or out of this group changes what a write reports.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DriveError::DiskFull;
        case EMFILE:
        case ENFILE: return DriveError::TooManyFiles;
        case EROFS: return DriveError::WriteProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN: return DriveError::NotReady;
        default: return DriveError::GeneralFailure;
    }
}

}  // namespace dos::host

namespace dos {

int OpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
    // Capped at 1048576 before the cast, so a huge rlim_t cannot overflow the int.
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

void RaiseOpenFileLimit() {
    constexpr rlim_t kWanted = 1 << 16;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted) return;
    // The hard limit stays as it is and caps the raise: soft 1024 with hard 4096 gives 4096, with
    // hard 1048576 gives 65536.
    const rlim_t raised = std::min(limit.rlim_max, kWanted);
    if (raised <= limit.rlim_cur) return;
    limit.rlim_cur = raised;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // a refusal keeps the smaller batches
}

}  // namespace dos
