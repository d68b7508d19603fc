// Warming a host directory: listed as the drive lists it, each entry looked
// at as a listing looks at it (statx and the stored attributes), the first
// bytes of its files asked of the disk. Only read, nothing written: every
// open keeps the access time (where the kernel refuses O_NOATIME, the
// object is left alone), and no link, mount point or ".." is passed.
#include "platform/disk/host/host_warm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk/host/host_attrib.h"
#include "platform/disk/host/host_file.h"
#include "platform/disk/host/host_list.h"
#include "platform/disk/host/host_resolver.h"

namespace dos::host {
namespace {

// As much as HostFile::ReadAhead asks for.
constexpr int64_t kReadAheadBytes = int64_t{1} << 20;

struct HeldRoot {
    Fd fd;
    uint64_t mount = 0;
};

// The directory path below root, opened for listing.
Fd OpenToList(const HeldRoot& root, const DrivePath& path) {
    DirFd at;
    if (WalkBeneath(root.fd.Get(), root.mount, path, path.size(), at) != DriveError::Ok) return Fd();
    return Fd(RetryEintr([&] { return ::openat(at.Get(), ".", O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC); }));
}

// The file name in dir, which meta describes, asked of the disk.
void ReadAhead(int dir, const std::string& name, const Meta& meta, uint64_t mount, WarmSink& sink) {
    const int64_t bytes = std::min(meta.size, kReadAheadBytes);
    if (!sink.MayRead(bytes)) return;
    const Fd fd(RetryEintr([&] {
        return ::openat(dir, name.c_str(), O_RDONLY | O_NOATIME | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    Meta now;
    if (!fd.Valid() || !ReadMeta(fd.Get(), "", now) || !S_ISREG(now.mode) || !now.SameObject(meta) ||
        OutsideMount(now, mount))
        return;
    ::posix_fadvise(fd.Get(), 0, bytes, POSIX_FADV_WILLNEED);
}

class HostWarmDir final : public WarmDir {
public:
    HostWarmDir(std::shared_ptr<const HeldRoot> root, DrivePath path)
        : root_(std::move(root)), path_(std::move(path)) {}

    std::unique_ptr<const WarmDir> Below(const DrivePath& path) const override {
        DrivePath longer = path_;
        longer.insert(longer.end(), path.begin(), path.end());
        return std::make_unique<HostWarmDir>(root_, std::move(longer));
    }

    void Warm(Extent extent, WarmSink& sink) const override {
        const Fd dir = OpenToList(*root_, path_);
        if (!dir.Valid()) return;
        std::vector<std::string> names;
        ReadNames(dir.Get(), names, extent == Extent::Subdirectories ? Names::MaybeDirectories : Names::All);
        for (const std::string& name : names) {
            if (!sink.Going()) return;
            LookAt(dir.Get(), name, extent, sink);
        }
    }

private:
    void LookAt(int dir, const std::string& name, Extent extent, WarmSink& sink) const {
        if (IsTemporaryName(name)) return;
        Meta meta;
        if (!ReadMeta(dir, name, meta) || OutsideMount(meta, root_->mount)) return;
        const bool isDir = S_ISDIR(meta.mode);
        if (!isDir && (extent == Extent::Subdirectories || !S_ISREG(meta.mode))) return;
        uint8_t stored = 0;
        const bool have = ReadStored(dir, name, stored);
        if (extent == Extent::Subdirectories) sink.Found(name, Attributes(meta.mode, have, stored, name));
        if (!isDir && extent == Extent::EntriesAndData && meta.size > 0)
            ReadAhead(dir, name, meta, root_->mount, sink);
    }

    std::shared_ptr<const HeldRoot> root_;
    DrivePath path_;
};

}  // namespace

std::unique_ptr<const WarmDir> MakeWarmDir(Fd root, uint64_t mount, DrivePath path) {
    auto held = std::make_shared<HeldRoot>();
    held->fd = std::move(root);
    held->mount = mount;
    return std::make_unique<HostWarmDir>(std::move(held), std::move(path));
}

}  // namespace dos::host
