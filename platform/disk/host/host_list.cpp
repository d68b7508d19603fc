/*
 * Lists a directory in blocks from getdents64 and filters names by the type byte of each entry,
 * with no stat; one process-wide switch makes all types count as unknown, which the filter lets
 * through.
 */
#include "platform/disk/host/host_list.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "platform/disk/host/host_drive.h"
#include "platform/disk/host_fd.h"

namespace dos::host {
namespace {

std::atomic<bool> gHideTypes = false;

}  // namespace

bool MaybeDirectory(unsigned char type) {
    if (gHideTypes.load(std::memory_order_relaxed)) type = DT_UNKNOWN;
    switch (type) {
        case DT_REG:
        // A link is ruled out even where it leads to a directory.
        case DT_LNK:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK: return false;
        default: return true;
    }
}

// Reading starts at the descriptor's own offset and moves it, so a second listing needs a rewind
// first.
DriveError ReadNames(int dirFd, std::vector<std::string>& names, Names which) {
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = RetryEintr([&] { return ::getdents64(dirFd, buffer, sizeof buffer); });
        if (n < 0) return LastError();
        if (n == 0) return DriveError::Ok;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer + at);
            const std::string_view name = d->d_name;
            if (name != "." && name != ".." && (which == Names::All || MaybeDirectory(d->d_type)))
                names.emplace_back(name);
            at += d->d_reclen;
        }
    }
}

void HideEntryTypes(bool hide) { gHideTypes.store(hide, std::memory_order_relaxed); }

}  // namespace dos::host
