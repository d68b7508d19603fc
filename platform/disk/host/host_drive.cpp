// The drive backend on a host directory. Every object is reached through the
// resolver (host_resolver.h) from a directory it holds, and acted on by name
// relative to the directory the lookup ended in, so nothing outside the root
// is reached, whatever links the tree holds or however it or the path to
// the root changes meanwhile. FIFOs, sockets, devices, mount points and
// links other than to a regular file of the drive are neither listed nor
// opened.
#include "platform/disk/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/disk/host/host_attrib.h"
#include "platform/disk/host/host_file.h"
#include "platform/disk/host/host_list.h"
#include "platform/disk/host/host_resolver.h"
#include "platform/disk/host/host_warm.h"
#include "platform/disk/host_fd.h"

namespace dos {
namespace {

using host::CopyKind;
using host::CopyOrigin;
using host::DirFd;
using host::Fd;
using host::HostFile;
using host::LastError;
using host::Meta;
using host::Names;
using host::RetryEintr;
using host::Target;
using host::UniqueFileName;

constexpr int kCreateAttempts = 16;

DriveEntry MakeEntry(const std::string& name, const Meta& meta, uint8_t attributes, bool viaLink) {
    DriveEntry e;
    e.name = name;
    e.attr = attributes;
    e.time = StampFromUnixTime(meta.mtime);
    e.modified = {meta.mtime, meta.mtimeNs, true};
    e.size = S_ISDIR(meta.mode) ? 0 : meta.size;
    e.holes = S_ISREG(meta.mode) ? std::max<int64_t>(0, meta.size - meta.allocated) : 0;
    // A freed inode number is soon given to a new directory, a birth time
    // never is.
    e.id = {meta.device, meta.inode, S_ISDIR(meta.mode) ? meta.birth : 0};
    e.viaLink = viaLink;
    return e;
}

// A link is listed under its own name with the attributes of its file;
// without attributes, as if it stored none.
DriveEntry EntryFor(const std::string& listedName, const Target& t, bool attributes = true) {
    uint8_t stored = 0;
    const bool have = attributes && host::ReadStored(t.dir, t.name, stored);
    return MakeEntry(listedName, t.meta, host::Attributes(t.meta.mode, have, stored, listedName), t.viaLink);
}

// The object t names, opened; it must still be the regular file inspected,
// as look, where given, then holds. O_NONBLOCK keeps an open from hanging on
// a FIFO put in its place, and changes nothing for a regular file.
Fd OpenExisting(const Target& t, int access, struct stat* look = nullptr) {
    Fd fd(RetryEintr(
        [&] { return ::openat(t.dir, t.name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    if (!fd.Valid()) return fd;
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0 || !S_ISREG(now.st_mode) || static_cast<uint64_t>(now.st_dev) != t.meta.device ||
        static_cast<uint64_t>(now.st_ino) != t.meta.inode) {
        errno = ENOENT;
        return Fd();
    }
    if (look != nullptr) *look = now;
    return fd;
}

// A source opened to be read keeps its access time where this user may
// (its owner, or a privileged user): reading a source writes nothing to its
// disk. open takes the flag to add.
template <class Open>
Fd WithoutAccessTime(Open open) {
    Fd fd = open(O_NOATIME);
    if (fd.Valid() || errno != EPERM) return fd;  // EPERM: not allowed here after all
    return open(0);
}

// The program never changes its user: asked once.
uid_t EffectiveUser() {
    static const uid_t user = ::geteuid();
    return user;
}

// Whether this user may not keep the access time of a file of owner.
bool Foreign(uint32_t owner) {
    const uid_t me = EffectiveUser();
    return owner != me && me != 0;
}

// The source t names, opened for reading alone, with what the open found;
// its access time is kept unless it is known to be another user's.
DriveError OpenForReading(const Target& t, bool foreign, std::unique_ptr<DriveFile>& file) {
    struct stat look {};
    Fd fd;
    if (foreign)
        fd = OpenExisting(t, O_RDONLY, &look);
    else
        fd = WithoutAccessTime([&](int flag) { return OpenExisting(t, O_RDONLY | flag, &look); });
    if (!fd.Valid()) return LastError();
    file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadOnly, nullptr, &look);
    return DriveError::Ok;
}

Fd CreateExclusive(int dir, const char* name) {
    return Fd(
        RetryEintr([&] { return ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); }));
}

std::atomic<host::CopyWays> gCopyWays = host::CopyWays::All;

// How a drive makes its copies, found by a probe after each check.
enum class Route : uint8_t { Unknown, LinkFd, LinkProc, Temporary };

// The answers of a file system without O_TMPFILE (old kernels: EISDIR,
// EINVAL).
bool NoUnnamedFiles(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// Some file systems say EEXIST for a directory that is not empty.
bool NotEmpty(int e) { return e == ENOTEMPTY || e == EEXIST; }

// Failures that tell nothing of whether a way to name a file works.
bool Inconclusive(int e) {
    return e == ENOSPC || e == EDQUOT || e == EIO || e == EMFILE || e == ENFILE || e == ENOMEM || e == EROFS;
}

Fd OpenUnnamed(int dir) {
    return Fd(RetryEintr([&] { return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); }));
}

// Which way copies take in dir (dirOpen: dir open for reading): a file
// without a name linked by its descriptor, else through /proc, else a
// temporary file of a fresh name. The probe links a file of its own under
// a fresh name and unlinks it at once; cut short, it leaves a leftover like
// any other.
DriveError ProbeRoute(int dir, int dirOpen, Route& route) {
    Fd probe = OpenUnnamed(dirOpen);
    if (!probe.Valid()) {
        if (!NoUnnamedFiles(errno)) return LastError();
        route = Route::Temporary;
        return DriveError::Ok;
    }
    for (const CopyKind kind : {CopyKind::LinkFd, CopyKind::LinkProc}) {
        if (kind == CopyKind::LinkFd && gCopyWays.load(std::memory_order_relaxed) == host::CopyWays::NoLinkByFd)
            continue;
        int failure = EEXIST;
        for (int attempt = 0; attempt < kCreateAttempts && failure == EEXIST; ++attempt) {
            const std::string name = UniqueFileName();
            if (host::LinkUnnamed(probe.Get(), kind, dir, name.c_str()) == 0) {
                ::unlinkat(dir, name.c_str(), 0);
                route = kind == CopyKind::LinkFd ? Route::LinkFd : Route::LinkProc;
                return DriveError::Ok;
            }
            failure = errno;
        }
        if (Inconclusive(failure)) return host::FromErrno(failure);
        // Without CAP_DAC_READ_SEARCH, kernels before 6.10 say ENOENT.
        if (failure != ENOENT) break;
    }
    route = Route::Temporary;
    return DriveError::Ok;
}

// A temporary file of a fresh name in dir.
DriveError CreateTemporary(int dir, Fd& fd, std::string& name) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        name = UniqueFileName();
        fd = CreateExclusive(dir, name.c_str());
        if (fd.Valid()) return DriveError::Ok;
        if (errno != EEXIST) return LastError();
    }
    return DriveError::Denied;
}

// Whether name in dir is a leftover of the program's: a regular file of a
// temporary name. Anything else under such a name is no file of the
// program's and stays, counted where a directory is listed.
bool IsLeftover(int dir, const std::string& name, Meta& meta) {
    return host::IsTemporaryName(name) && host::ReadMeta(dir, name, meta) && S_ISREG(meta.mode) && !meta.mountRoot;
}

// Removes name in dir if it is a leftover that no open copy holds locked.
DriveError RemoveIfLeftover(int dir, const std::string& name, bool& removed) {
    removed = false;
    // Nothing but a regular file is opened, not even to look at it.
    Meta meta;
    if (!IsLeftover(dir, name, meta)) return DriveError::Ok;
    Fd fd(RetryEintr(
        [&] { return ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    Meta opened;
    if (!fd.Valid() || !host::ReadMeta(fd.Get(), "", opened) || !opened.SameObject(meta)) return DriveError::Ok;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return DriveError::Ok;
    Meta now;
    if (!host::ReadMeta(dir, name, now) || !now.SameObject(meta)) return DriveError::Ok;
    if (::unlinkat(dir, name.c_str(), 0) != 0) return LastError();
    removed = true;
    return DriveError::Ok;
}

// A new file under a unique name, renamed over name in one step.
DriveError CreateInPlaceOf(int dir, const char* name, std::unique_ptr<DriveFile>& file) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string temp = UniqueFileName();
        Fd fd = CreateExclusive(dir, temp.c_str());
        if (!fd.Valid() && errno == EEXIST) continue;
        if (!fd.Valid()) return LastError();
        if (::renameat(dir, temp.c_str(), dir, name) != 0) {
            const DriveError e = LastError();
            ::unlinkat(dir, temp.c_str(), 0);
            return e;
        }
        file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
        return DriveError::Ok;
    }
    return DriveError::Denied;
}

// An immutable or append-only object refuses to lose a name; where the
// flags cannot be read nothing is known against it.
bool Unremovable(int dir, const char* name, int kind) {
    Fd fd(RetryEintr([&] { return ::openat(dir, name, kind | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    int flags = 0;
    return fd.Valid() && ::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// The names in the directory dirPathFd, "." and ".." left out; those read
// before a failure are kept.
DriveError ListNames(int dirPathFd, std::vector<std::string>& names, Names which = Names::All) {
    Fd readable = WithoutAccessTime([&](int flag) {
        return Fd(RetryEintr([&] { return ::openat(dirPathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | flag); }));
    });
    if (!readable.Valid()) return LastError();
    return host::ReadNames(readable.Get(), names, which);
}

class HostDrive final : public Drive {
public:
    explicit HostDrive(std::string root) : resolver_(std::move(root)) {}

    DriveError Check() override {
        route_ = Route::Unknown;
        return resolver_.Check();
    }

    DriveError OpenDir(const DriveAt& at, std::shared_ptr<const DriveDir>& dir) override {
        return resolver_.Hold(at, dir);
    }

    DriveError Stat(const DriveAt& at, DriveEntry& entry) override { return Inspected(at, entry, true); }
    DriveError Look(const DriveAt& at, DriveEntry& entry) override { return Inspected(at, entry, false); }

    DriveError List(const DriveAt& at, std::vector<DriveEntry>& entries,
                    std::vector<std::string>& unreachable) override {
        unreachable.clear();
        return ListOf(at, Names::All, entries, &unreachable);
    }

    // The names the directory types as files, links or devices are not
    // looked at; the others get the whole look of List.
    DriveError ListDirectories(const DriveAt& at, std::vector<DriveEntry>& entries) override {
        return ListOf(at, Names::MaybeDirectories, entries, nullptr);
    }

    DriveError MakeDir(const DriveAt& at) override {
        DirFd dir;
        if (DriveError e = resolver_.OpenParent(at, dir); e != DriveError::Ok) return e;
        return ::mkdirat(dir.Get(), at.path.back().c_str(), 0777) == 0 ? DriveError::Ok : LastError();
    }

    DriveError RemoveDir(const DriveAt& at) override {
        if (at.path.empty()) return DriveError::Denied;
        DirFd dir;
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        if (!S_ISDIR(t.meta.mode) || t.viaLink) return DriveError::PathNotFound;
        if (DriveError e = ParentStillNamed(at, dir); e != DriveError::Ok) return e;
        const char* name = at.path.back().c_str();
        if (::unlinkat(dir.Get(), name, AT_REMOVEDIR) == 0) return DriveError::Ok;
        if (!NotEmpty(errno)) return LastError();
        // Leftovers of the program's are no part of what the directory
        // holds: they go with it, and nothing else does.
        unsigned removed = 0;
        if (RemoveLeftovers(at, removed) != DriveError::Ok || removed == 0) return DriveError::NotEmpty;
        if (::unlinkat(dir.Get(), name, AT_REMOVEDIR) == 0) return DriveError::Ok;
        return NotEmpty(errno) ? DriveError::NotEmpty : LastError();
    }

    DriveError Delete(const DriveAt& at) override {
        DirFd dir;
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        if (S_ISDIR(t.meta.mode)) return DriveError::IsDirectory;
        if (DriveError e = ParentStillNamed(at, dir); e != DriveError::Ok) return e;
        // A link goes itself; the file it names stays.
        return ::unlinkat(dir.Get(), at.path.back().c_str(), 0) == 0 ? DriveError::Ok : LastError();
    }

    DriveError CheckDelete(const DriveAt& at) override {
        DirFd dir;
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        if (S_ISDIR(t.meta.mode)) return DriveError::IsDirectory;
        if (DriveError e = ParentStillNamed(at, dir); e != DriveError::Ok) return e;
        // The directory must let this user take names out of it.
        if (::faccessat(dir.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
        if (Unremovable(dir.Get(), ".", O_RDONLY | O_DIRECTORY)) return DriveError::Denied;
        if (!t.viaLink && Unremovable(dir.Get(), at.path.back().c_str(), O_RDONLY)) return DriveError::Denied;
        // In a sticky directory only the owner of the file or of the
        // directory may.
        Meta dirMeta;
        const uid_t user = EffectiveUser();
        if (user != 0 && host::ReadMeta(dir.Get(), "", dirMeta) && (dirMeta.mode & S_ISVTX) && dirMeta.owner != user) {
            Meta own;
            if (!host::ReadMeta(dir.Get(), at.path.back(), own) || own.owner != user) return DriveError::Denied;
        }
        return DriveError::Ok;
    }

    DriveError SetAttributes(const DriveAt& at, uint8_t attributes) override {
        if (at.path.empty()) return DriveError::Denied;
        DirFd dir;
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        // Attributes are never changed through a link, nor on a file with
        // other names, which may lie outside the drive.
        if (t.viaLink || (S_ISREG(t.meta.mode) && t.meta.links > 1)) return DriveError::Denied;
        const bool isDir = S_ISDIR(t.meta.mode);
        const int flags = isDir ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY;
        Fd fd(RetryEintr([&] { return ::openat(t.dir, t.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC); }));
        if (!fd.Valid()) return LastError();
        Meta now;
        if (!host::ReadMeta(fd.Get(), "", now)) return LastError();
        if (!now.SameObject(t.meta)) return DriveError::NotFound;
        return host::StoreAttributes(fd.Get(), now.mode, at.path.back(), attributes & host::kStoredBits);
    }

    DriveError Open(const DriveAt& at, OpenMode mode, std::unique_ptr<DriveFile>& file) override {
        DirFd dir;
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        if (S_ISDIR(t.meta.mode)) return DriveError::IsDirectory;
        if (mode == OpenMode::Read) return OpenForReading(t, Foreign(t.meta.owner), file);
        // Read and write access; a file system mounted read-only gives read
        // access only.
        auto access = t.viaLink || t.meta.links > 1 ? HostFile::Access::ReadThrough : HostFile::Access::ReadWrite;
        Fd fd = OpenExisting(t, access == HostFile::Access::ReadWrite ? O_RDWR : O_RDONLY);
        if (!fd.Valid() && errno == EROFS) {
            access = HostFile::Access::ReadOnlyMedium;
            fd = OpenExisting(t, O_RDONLY);
        }
        if (!fd.Valid()) return LastError();
        file = std::make_unique<HostFile>(std::move(fd), access);
        return DriveError::Ok;
    }

    DriveError OpenListed(const DriveAt& at, const FileIdentity& id, std::unique_ptr<DriveFile>& file) override {
        // A name in a held directory that still stands for the regular file
        // listed is opened at once; anything else (a link, a file put in its
        // place) takes the whole look of Open.
        if (at.base != nullptr && at.path.size() == 1) {
            DirFd dir;
            if (resolver_.OpenParent(at, dir) == DriveError::Ok) {
                Target t;
                t.dir = dir.Get();
                t.name = at.path.back();
                t.meta.device = id.device;
                t.meta.inode = id.inode;
                const DriveError e = OpenForReading(t, false, file);
                if (e == DriveError::Ok || e == DriveError::TooManyFiles) return e;
            }
        }
        return Open(at, OpenMode::Read, file);
    }

    DriveError Create(const DriveAt& at, std::unique_ptr<DriveFile>& file) override {
        DirFd dir;
        if (DriveError e = resolver_.OpenParent(at, dir); e != DriveError::Ok) return e;
        const char* name = at.path.back().c_str();
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            Meta meta;
            if (!host::ReadMeta(dir.Get(), name, meta)) {
                if (errno != ENOENT) return LastError();
                Fd fd = CreateExclusive(dir.Get(), name);
                if (!fd.Valid() && errno == EEXIST) continue;  // made meanwhile: look again
                if (!fd.Valid()) return LastError();
                file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
                return DriveError::Ok;
            }
            if (S_ISDIR(meta.mode)) return DriveError::IsDirectory;
            // A link, or a file with other names, is replaced by a new file:
            // truncating would reach whatever else it shares data with.
            if (S_ISLNK(meta.mode) || (S_ISREG(meta.mode) && meta.links > 1))
                return CreateInPlaceOf(dir.Get(), name, file);
            if (!S_ISREG(meta.mode) || meta.mountRoot) return DriveError::Denied;
            Fd fd(RetryEintr(
                [&] { return ::openat(dir.Get(), name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
            if (!fd.Valid()) {
                if (errno == ENOENT || errno == ELOOP) continue;
                return LastError();
            }
            Meta now;
            if (!host::ReadMeta(fd.Get(), "", now)) return LastError();
            if (!S_ISREG(now.mode) || now.links != 1 || !now.SameObject(meta)) continue;
            if (::ftruncate(fd.Get(), 0) != 0) return LastError();
            file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
            return DriveError::Ok;
        }
        return DriveError::Denied;
    }

    DriveError CreateUnnamed(const DriveAt& at, std::unique_ptr<DriveFile>& file) override {
        DirFd dir;
        if (DriveError e = resolver_.OpenDir(at, at.path.size(), dir); e != DriveError::Ok) return e;
        // A file without a name puts nothing in the directory; the probe and
        // a temporary put a name there, so only where the directory is still
        // where its names lead. The copy's own name is checked when given.
        const bool unnamed = gCopyWays.load(std::memory_order_relaxed) != host::CopyWays::NoUnnamedFiles;
        const auto stillNamed = [&] {
            return resolver_.StillNamed(dir.Get(), resolver_.FromRoot(at, at.path.size()));
        };
        if (route_ == Route::Unknown || route_ == Route::Temporary || !unnamed)
            if (DriveError e = stillNamed(); e != DriveError::Ok) return e;
        // O_TMPFILE takes the O_PATH directory on newer kernels; older ones
        // want it opened for reading.
        Fd readable;
        int place = dir.Get();
        if (route_ == Route::Unknown || !placeFromPath_) {
            readable = Fd(RetryEintr([&] { return ::openat(dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
            if (readable.Valid()) place = readable.Get();
        }
        if (route_ == Route::Unknown) {
            if (DriveError e = ProbeRoute(dir.Get(), place, route_); e != DriveError::Ok) return e;
            Fd fromPath = OpenUnnamed(dir.Get());
            placeFromPath_ = fromPath.Valid();
        }
        auto copy = std::make_unique<CopyOrigin>();
        copy->owner = &resolver_;
        Fd fd;
        if (route_ != Route::Temporary && unnamed) {
            fd = OpenUnnamed(place);
            if (!fd.Valid() && !NoUnnamedFiles(errno)) return LastError();
            copy->kind = route_ == Route::LinkFd ? CopyKind::LinkFd : CopyKind::LinkProc;
            if (!fd.Valid())
                if (DriveError e = stillNamed(); e != DriveError::Ok) return e;
        }
        if (!fd.Valid()) {
            // Only a temporary needs its directory again; a copy without a
            // name holds one descriptor, so that a batch of them stays well
            // inside the process's limit.
            copy->dir = std::move(dir).Keep();
            if (!copy->dir.Valid()) return LastError();
            if (DriveError e = CreateTemporary(copy->dir.Get(), fd, copy->temporary); e != DriveError::Ok) return e;
            copy->kind = CopyKind::Temporary;
            // Held locked while open, so that RemoveLeftovers passes over
            // it; a file without a name is locked when it first gets one.
            ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        }
        file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite, std::move(copy));
        return DriveError::Ok;
    }

    DriveError Name(DriveFile& file, const DriveAt& at, Naming naming) override {
        auto* copy = dynamic_cast<HostFile*>(&file.Underlying());
        return copy != nullptr ? resolver_.Name(*copy, at, naming) : DriveError::Denied;
    }

    DriveError Sync() override {
        int root = -1;
        if (DriveError e = resolver_.ReadableRoot(root); e != DriveError::Ok) return e;
        return ::syncfs(root) == 0 ? DriveError::Ok : LastError();
    }

    DriveError RemoveLeftovers(const DriveAt& at, unsigned& removed) override {
        removed = 0;
        DirFd dir;
        if (DriveError e = resolver_.OpenNamedDir(at, at.path.size(), dir); e != DriveError::Ok) return e;
        std::vector<std::string> names;
        if (DriveError e = ListNames(dir.Get(), names); e != DriveError::Ok) return e;
        DriveError error = DriveError::Ok;
        for (const std::string& name : names) {
            bool gone = false;
            const DriveError e = RemoveIfLeftover(dir.Get(), name, gone);
            if (error == DriveError::Ok) error = e;
            removed += gone ? 1 : 0;
        }
        return error;
    }

    DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override {
        int root = -1;
        if (DriveError e = resolver_.Root(root); e != DriveError::Ok) return e;
        struct statvfs vfs {};
        if (::fstatvfs(root, &vfs) != 0) return LastError();
        freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
        totalBytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
        return DriveError::Ok;
    }

    bool KeepsHoles() const override { return true; }

    std::unique_ptr<const WarmDir> ForWarming(const DriveAt& at) override {
        Fd root;
        uint64_t mount = 0;
        if (resolver_.RootCopy(root, mount) != DriveError::Ok) return nullptr;
        return host::MakeWarmDir(std::move(root), mount, resolver_.FromRoot(at, at.path.size()));
    }

private:
    // Stat, the stored attributes read where asked for.
    DriveError Inspected(const DriveAt& at, DriveEntry& entry, bool attributes) const {
        DirFd dir;
        if (at.path.empty()) {
            Meta meta;
            if (DriveError e = resolver_.OpenBase(at, dir, meta); e != DriveError::Ok) return e;
            uint8_t stored = 0;
            const bool have = attributes && host::ReadStored(dir.Get(), "", stored);
            entry = MakeEntry("", meta, host::Attributes(meta.mode, have, stored, ""), false);
            return DriveError::Ok;
        }
        Target t;
        if (DriveError e = resolver_.InspectLast(at, dir, t); e != DriveError::Ok) return e;
        entry = EntryFor(at.path.back(), t, attributes);
        return DriveError::Ok;
    }

    // List, or for the names that may be directories, ListDirectories;
    // unreachable, where given, takes what is no file or directory of the
    // drive's.
    DriveError ListOf(const DriveAt& at, Names which, std::vector<DriveEntry>& entries,
                      std::vector<std::string>* unreachable) const {
        entries.clear();
        DirFd dir;
        if (DriveError e = resolver_.OpenDir(at, at.path.size(), dir); e != DriveError::Ok) return e;
        std::vector<std::string> names;
        const DriveError error = ListNames(dir.Get(), names, which);
        const DrivePath dirPath = resolver_.FromRoot(at, at.path.size());
        for (const std::string& name : names) {
            // The program's own temporary files are nothing of the drive's.
            if (Meta meta; IsLeftover(dir.Get(), name, meta)) {
                DriveEntry& e = entries.emplace_back();
                e.name = name;
                e.leftover = true;
                continue;
            }
            Target t;
            if (resolver_.Inspect(dir.Get(), dirPath, name, t) != DriveError::Ok) {
                if (unreachable != nullptr) unreachable->push_back(name);
            } else if (which == Names::All || S_ISDIR(t.meta.mode)) {
                // A link is followed to a regular file alone: never a directory.
                entries.push_back(EntryFor(name, t));
            }
        }
        return error;
    }

    // Nothing is deleted in a held directory that its names from the root no
    // longer lead to: moved out of the drive, it would be emptied outside.
    DriveError ParentStillNamed(const DriveAt& at, const DirFd& dir) const {
        return resolver_.StillNamed(dir.Get(), resolver_.FromRoot(at, at.path.size() - 1));
    }

    host::Resolver resolver_;
    Route route_ = Route::Unknown;
    bool placeFromPath_ = false;  // O_TMPFILE takes the O_PATH directory
};

}  // namespace

namespace host {
void RestrictCopyWays(CopyWays ways) { gCopyWays.store(ways, std::memory_order_relaxed); }
}  // namespace host

std::unique_ptr<Drive> MakeHostDrive(std::string hostRoot) {
    if (char* real = ::realpath(hostRoot.c_str(), nullptr)) {
        hostRoot = real;
        std::free(real);
    }
    return std::make_unique<HostDrive>(std::move(hostRoot));
}

}  // namespace dos
