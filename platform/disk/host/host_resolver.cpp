// Lookups beneath a held directory: openat2 where the kernel has it, else
// one component at a time, each step checked.
#include "platform/disk/host/host_resolver.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

namespace dos::host {
namespace {

constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
// A rename elsewhere in the file system may make openat2 give up (EAGAIN);
// it is tried again a few times before the walk takes over.
constexpr int kRaceRetries = 4;

std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

std::atomic<bool> gWalkOnly = false;

void RunHook() {
    if (Hook()) Hook()();
}

// A temporary name is the program's alone: no path of the drive names it.
bool ValidComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos && !IsTemporaryName(name);
}

// openat2, or -1 with ENOSYS where the kernel lacks it or a filter refuses
// it (EPERM); after that the walk is used for good.
int OpenAt2(int dir, const char* path, uint64_t resolve) {
    static std::atomic<bool> available = true;
    if (available.load(std::memory_order_relaxed) && !gWalkOnly.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = resolve;
        long fd = -1;
        for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
            fd = RetryEintr([&] { return ::syscall(SYS_openat2, dir, path, &how, sizeof how); });
            if (fd >= 0 || errno != EAGAIN) break;
        }
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
        available.store(false, std::memory_order_relaxed);
    }
    errno = ENOSYS;
    return -1;
}

Fd OpenStep(int dir, const char* name) {
    return Fd(RetryEintr([&] { return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

// A directory on the way that is missing, not a directory, a link or
// another mount is a path that is not there.
DriveError OnTheWay(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV: return DriveError::PathNotFound;
        default: return FromErrno(e);
    }
}

// A directory handed out to the DOS layer, with its names from the root at
// the time it was reached.
class HeldDir final : public DriveDir {
public:
    HeldDir(const Resolver* owner, Fd fd, DrivePath fromRoot, const Meta& meta)
        : owner_(owner), fd_(std::move(fd)), fromRoot_(std::move(fromRoot)), meta_(meta) {}
    const Resolver* Owner() const { return owner_; }
    int Get() const { return fd_.Get(); }
    const DrivePath& FromRoot() const { return fromRoot_; }
    // What the descriptor is never changes: read once, when held.
    const Meta& Identity() const { return meta_; }

private:
    const Resolver* owner_;
    Fd fd_;
    DrivePath fromRoot_;
    Meta meta_;
};

const HeldDir* HeldOf(const DriveAt& at) { return dynamic_cast<const HeldDir*>(at.base.get()); }

constexpr int kFreshNameAttempts = 16;

// Links the file without a name fd under a fresh temporary name in dir.
int LinkFresh(int fd, CopyKind kind, int dir, std::string& fresh) {
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        fresh = UniqueFileName();
        if (LinkUnnamed(fd, kind, dir, fresh.c_str()) == 0) return 0;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Moves from (in fromDir) to name in dir, never over an existing name: one
// rename where the file system refuses none, else a link and an unlink.
int RenameNew(int fromDir, const char* from, int dir, const char* name) {
    if (::renameat2(fromDir, from, dir, name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::linkat(fromDir, from, dir, name, 0) != 0) return -1;
    ::unlinkat(fromDir, from, 0);  // failing, it leaves a leftover, not a copy
    return 0;
}

}  // namespace

bool ReadMeta(int dirFd, const std::string& name, Meta& meta) {
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0) return false;
    meta.mode = sx.stx_mode;
    meta.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    meta.inode = sx.stx_ino;
    meta.links = sx.stx_nlink;
    meta.owner = sx.stx_uid;
    meta.size = static_cast<int64_t>(sx.stx_size);
    meta.allocated = static_cast<int64_t>(sx.stx_blocks) * 512;
    meta.mtime = sx.stx_mtime.tv_sec;
    meta.mtimeNs = sx.stx_mtime.tv_nsec;
    meta.birth = (sx.stx_mask & STATX_BTIME)
                     ? static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec
                     : 0;
    meta.mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    meta.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

Resolver::Resolver(std::string root) : path_(std::move(root)) { Check(); }

DriveError Resolver::Check() {
    Fd fd(OpenAt2(AT_FDCWD, path_.c_str(), RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
    if (!fd.Valid() && errno == ENOSYS) {
        fd = Fd(RetryEintr([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        for (const std::string& part : SplitNames(path_, '/')) {
            if (!fd.Valid()) break;
            fd = OpenStep(fd.Get(), part.c_str());
        }
    }
    Meta meta;
    if (!fd.Valid() || !ReadMeta(fd.Get(), "", meta)) return DriveError::NotReady;
    // A root that can be reached but not read lists as empty on the host;
    // DOS would refuse it. Refused, it replaces only the lack of a root, so
    // that the calls of a drive that never had one tell why they fail.
    Fd readable(RetryEintr([&] { return ::openat(fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const DriveError error = readable.Valid() ? DriveError::Ok : LastError();
    if (error == DriveError::Ok || !root_.Valid()) {
        root_ = std::move(fd);
        rootReadable_ = std::move(readable);
        rootMount_ = meta.mount;
    }
    return error;
}

bool OutsideMount(const Meta& meta, uint64_t mount) {
    return meta.mountRoot || (mount != 0 && meta.mount != 0 && meta.mount != mount);
}

bool Resolver::OutsideDrive(const Meta& meta) const { return OutsideMount(meta, rootMount_); }

DriveError Resolver::RootCopy(Fd& fd, uint64_t& mount) const {
    if (!root_.Valid()) return DriveError::NotReady;
    fd = Fd(::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
    mount = rootMount_;
    return fd.Valid() ? DriveError::Ok : LastError();
}

int Resolver::BaseOf(const DriveAt& at) const {
    if (!at.base) return root_.Get();
    const HeldDir* held = HeldOf(at);
    return held != nullptr && held->Owner() == this ? held->Get() : -1;
}

DrivePath Resolver::FromRoot(const DriveAt& at, size_t count) const {
    const HeldDir* held = HeldOf(at);
    DrivePath path = held != nullptr ? held->FromRoot() : DrivePath{};
    path.insert(path.end(), at.path.begin(), at.path.begin() + static_cast<long>(count));
    return path;
}

DriveError Resolver::OpenDir(const DriveAt& at, size_t count, DirFd& out) const {
    const int base = BaseOf(at);
    if (base < 0) return DriveError::NotReady;
    DriveError error = WalkBeneath(base, rootMount_, at.path, count, out);
    // A root removed since the check is a drive that is not ready; one that
    // led somewhere cannot have been.
    if ((error != DriveError::Ok || count == 0) && base == root_.Get() && RootGone()) error = DriveError::NotReady;
    if (error == DriveError::Ok) RunHook();
    return error;
}

DriveError Resolver::OpenBase(const DriveAt& at, DirFd& out, Meta& meta) const {
    const int base = BaseOf(at);
    if (base < 0) return DriveError::NotReady;
    const bool root = base == root_.Get();
    if (!ReadMeta(base, "", meta)) return DriveError::NotReady;
    if (root && meta.links == 0) return DriveError::NotReady;
    out = DirFd::Borrowed(base);
    RunHook();
    return DriveError::Ok;
}

DriveError Resolver::ReadableRoot(int& fd) const {
    if (!rootReadable_.Valid() || RootGone()) return DriveError::NotReady;
    fd = rootReadable_.Get();
    RunHook();
    return DriveError::Ok;
}

DriveError Resolver::Root(int& fd) const {
    if (!root_.Valid() || RootGone()) return DriveError::NotReady;
    fd = root_.Get();
    return DriveError::Ok;
}

bool Resolver::RootGone() const {
    Meta meta;
    return !ReadMeta(root_.Get(), "", meta) || meta.links == 0;
}

DriveError WalkBeneath(int base, uint64_t mount, const DrivePath& path, size_t count, DirFd& out) {
    std::string joined;
    for (size_t i = 0; i < count; ++i) {
        if (!ValidComponent(path[i])) return DriveError::PathNotFound;
        if (i > 0) joined += '/';
        joined += path[i];
    }
    if (count == 0) {
        out = DirFd::Borrowed(base);
        return DriveError::Ok;
    }
    if (joined.size() < PATH_MAX) {
        Fd fd(OpenAt2(base, joined.c_str(), kBeneath));
        if (fd.Valid()) {
            out = DirFd(std::move(fd));
            return DriveError::Ok;
        }
        // Where renames elsewhere keep openat2 from finishing, the walk
        // does it step by step.
        if (errno != ENOSYS && errno != EAGAIN) return OnTheWay(errno);
    }
    // One component at a time: no link (O_NOFOLLOW), and each step checked
    // to be on the drive's own mount.
    Fd cur(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!cur.Valid()) return LastError();
    for (size_t i = 0; i < count; ++i) {
        Fd next = OpenStep(cur.Get(), path[i].c_str());
        if (!next.Valid()) return OnTheWay(errno);
        Meta meta;
        if (!ReadMeta(next.Get(), "", meta)) return LastError();
        if (OutsideMount(meta, mount)) return DriveError::PathNotFound;
        cur = std::move(next);
    }
    out = DirFd(std::move(cur));
    return DriveError::Ok;
}

DriveError Resolver::OpenParent(const DriveAt& at, DirFd& dir) const {
    if (at.path.empty()) return DriveError::PathNotFound;
    if (!ValidComponent(at.path.back())) return DriveError::NotFound;
    return OpenDir(at, at.path.size() - 1, dir);
}

DriveError Resolver::OpenNamedDir(const DriveAt& at, size_t count, DirFd& out) const {
    if (DriveError e = OpenDir(at, count, out); e != DriveError::Ok) return e;
    const HeldDir* held = count == 0 ? HeldOf(at) : nullptr;
    return StillNamed(out.Get(), FromRoot(at, count), held != nullptr ? &held->Identity() : nullptr);
}

DriveError Resolver::InspectLast(const DriveAt& at, DirFd& dir, Target& t) const {
    if (DriveError e = OpenParent(at, dir); e != DriveError::Ok) return e;
    return Inspect(dir.Get(), FromRoot(at, at.path.size() - 1), at.path.back(), t);
}

DriveError Resolver::Hold(const DriveAt& at, std::shared_ptr<const DriveDir>& out) const {
    DirFd dir;
    if (DriveError e = OpenDir(at, at.path.size(), dir); e != DriveError::Ok) return e;
    Fd fd = std::move(dir).Keep();
    Meta meta;
    if (!fd.Valid() || !ReadMeta(fd.Get(), "", meta)) return LastError();
    out = std::make_shared<HeldDir>(this, std::move(fd), FromRoot(at, at.path.size()), meta);
    return DriveError::Ok;
}

DriveError Resolver::Inspect(int dir, const DrivePath& dirPath, const std::string& name, Target& t) const {
    if (!ValidComponent(name)) return DriveError::NotFound;
    if (!ReadMeta(dir, name, t.meta)) return LastError();
    if (OutsideDrive(t.meta)) return DriveError::NotFound;
    if (S_ISDIR(t.meta.mode) || S_ISREG(t.meta.mode)) {
        t.dir = dir;
        t.name = name;
        return DriveError::Ok;
    }
    if (!S_ISLNK(t.meta.mode)) return DriveError::NotFound;
    return FollowLink(dir, dirPath, name, t);
}

// A check, not a lookup to act on: the hook does not run.
DriveError Resolver::StillNamed(int dir, const DrivePath& path, const Meta* known) const {
    if (!root_.Valid()) return DriveError::PathNotFound;
    DirFd named;
    const DriveError walked = WalkBeneath(root_.Get(), rootMount_, path, path.size(), named);
    // Out of descriptors, the walk tells nothing of where dir is.
    if (walked == DriveError::TooManyFiles) return walked;
    Meta was, now;
    if (known != nullptr) was = *known;
    const bool same = walked == DriveError::Ok && (known != nullptr || ReadMeta(dir, "", was)) &&
                      ReadMeta(named.Get(), "", now) && now.SameObject(was);
    return same ? DriveError::Ok : DriveError::PathNotFound;
}

// A link is followed only to a regular file of this drive, by a path that
// climbs ("..") only before it descends and passes no other link.
DriveError Resolver::FollowLink(int dir, const DrivePath& dirPath, const std::string& name, Target& t) const {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return DriveError::NotFound;
    std::string_view text(buffer, static_cast<size_t>(n));
    DrivePath target = dirPath;
    if (text[0] == '/') {
        const std::string_view root = path_ == "/" ? std::string_view() : path_;
        if (!text.starts_with(root) || text.size() <= root.size() + 1 || text[root.size()] != '/')
            return DriveError::NotFound;
        text.remove_prefix(root.size());
        target.clear();
    } else if (StillNamed(dir, dirPath) != DriveError::Ok) {
        // The link is followed by names from the root: those that led to
        // dir must lead there still (not to another directory given the
        // name of one moved meanwhile).
        return DriveError::NotFound;
    }
    bool descended = false;
    for (const std::string& part : SplitNames(text, '/')) {
        if (part == ".") continue;
        if (part == "..") {
            if (descended || target.empty()) return DriveError::NotFound;
            target.pop_back();
            continue;
        }
        target.push_back(part);
        descended = true;
    }
    if (target.empty() || !ValidComponent(target.back())) return DriveError::NotFound;
    if (OpenDir(DriveAt(target), target.size() - 1, t.ownDir) != DriveError::Ok) return DriveError::NotFound;
    if (!ReadMeta(t.ownDir.Get(), target.back(), t.meta) || !S_ISREG(t.meta.mode) || OutsideDrive(t.meta))
        return DriveError::NotFound;
    t.dir = t.ownDir.Get();
    t.name = target.back();
    t.viaLink = true;
    return DriveError::Ok;
}

DriveError Resolver::Name(HostFile& file, const DriveAt& at, Naming naming) const {
    CopyOrigin* copy = file.Copy();
    if (copy == nullptr || copy->owner != this || copy->named) return DriveError::Denied;
    if (at.path.empty()) return DriveError::PathNotFound;
    if (!ValidComponent(at.path.back())) return DriveError::NotFound;
    DirFd dir;
    if (DriveError e = OpenNamedDir(at, at.path.size() - 1, dir); e != DriveError::Ok) return e;
    const char* name = at.path.back().c_str();
    // What the name stands for now: nothing, or a file or link that
    // Replace may take the place of. A new name needs no look: its link or
    // rename fails with EEXIST over anything at all.
    if (Meta meta; naming == Naming::Replace) {
        if (ReadMeta(dir.Get(), at.path.back(), meta)) {
            if (S_ISDIR(meta.mode)) return DriveError::IsDirectory;
            if ((!S_ISREG(meta.mode) && !S_ISLNK(meta.mode)) || OutsideDrive(meta)) return DriveError::Denied;
        } else if (errno != ENOENT) {
            return LastError();
        }
    }
    const int fd = file.Descriptor();
    int done = -1;
    if (copy->kind == CopyKind::Temporary) {
        done = naming == Naming::New ? RenameNew(copy->dir.Get(), copy->temporary.c_str(), dir.Get(), name)
                                     : ::renameat(copy->dir.Get(), copy->temporary.c_str(), dir.Get(), name);
    } else if (naming == Naming::New) {
        done = LinkUnnamed(fd, copy->kind, dir.Get(), name);
    } else {
        // A link fails over an existing name: a fresh name first, then one
        // rename over the old file. Cut short between the two, the fresh
        // name is a leftover, and the old file stands. Locked, so that
        // RemoveLeftovers passes over the fresh name meanwhile.
        ::flock(fd, LOCK_EX | LOCK_NB);
        std::string fresh;
        done = LinkFresh(fd, copy->kind, dir.Get(), fresh);
        if (done == 0 && ::renameat(dir.Get(), fresh.c_str(), dir.Get(), name) != 0) {
            const int e = errno;
            ::unlinkat(dir.Get(), fresh.c_str(), 0);
            errno = e;
            done = -1;
        }
    }
    if (done != 0) return LastError();
    copy->named = true;
    return DriveError::Ok;
}

void SetResolveHook(std::function<void()> hook) { Hook() = std::move(hook); }

void ForceComponentWalk(bool walk) { gWalkOnly.store(walk, std::memory_order_relaxed); }

}  // namespace dos::host
