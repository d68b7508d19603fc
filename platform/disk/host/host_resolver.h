#pragma once
// The one way from a drive path to a host object. The drive's root is opened
// by its canonical path at each check and held until the next; every lookup
// after that starts from a held directory (the root, or one handed out to
// the DOS layer) and stays beneath it: no symbolic link on the way, no "..",
// no mount point crossed. Only a last component that is a link is read, and
// followed only to a regular file of the same drive.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/disk/drive.h"
#include "platform/disk/host/host_file.h"
#include "platform/disk/host_fd.h"

namespace dos::host {

// What a host object is, as the drive needs it.
struct Meta {
    mode_t mode = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;
    uint32_t owner = 0;
    int64_t size = 0;
    // The bytes of disk its data takes.
    int64_t allocated = 0;
    int64_t mtime = 0;   // seconds since 1970
    uint64_t birth = 0;  // nanoseconds since 1970, 0 where the file system keeps none
    uint64_t mount = 0;  // the mount's id, 0 where the kernel tells none
    bool mountRoot = false;
    uint32_t mtimeNs = 0;  // the nanoseconds of mtime
    bool SameObject(const Meta& other) const { return device == other.device && inode == other.inode; }
};

// name in dirFd (dirFd itself when name is empty), a final link not followed.
bool ReadMeta(int dirFd, const std::string& name, Meta& meta);
// Whether what meta describes lies outside the mount mount (its id, 0 where
// unknown): a mount point, or on another mount.
bool OutsideMount(const Meta& meta, uint64_t mount);
// The directory reached by the first count components of path from base,
// which lies on the mount mount, as an O_PATH descriptor (base itself,
// borrowed, for none): no link, ".." or mount point on the way.
DriveError WalkBeneath(int base, uint64_t mount, const DrivePath& path, size_t count, DirFd& out);

// The object a name stands for: the directory that holds it and its name
// there; for a link that is followed, the file it names.
struct Target {
    DirFd ownDir;  // the link target's directory, when followed
    int dir = -1;
    std::string name;
    Meta meta;
    bool viaLink = false;
};

class Resolver {
public:
    // root: the drive's canonical host path. The root is opened at once.
    explicit Resolver(std::string root);

    // Opens the root afresh by its path, passing no link; on failure the
    // root held before stays. Denied for a root that cannot be read, which
    // is held only where no root was.
    DriveError Check();

    // The directory reached by the first count components of at.path from
    // at's base, as an O_PATH descriptor; for no component, at's base
    // itself, borrowed.
    DriveError OpenDir(const DriveAt& at, size_t count, DirFd& out) const;
    // OpenDir of at's base alone, with what it is: one look tells both that
    // a root is still there and what it is.
    DriveError OpenBase(const DriveAt& at, DirFd& out, Meta& meta) const;
    // The parent of at's last component, which must be a valid name.
    DriveError OpenParent(const DriveAt& at, DirFd& dir) const;
    // OpenDir, where at's names from the root still lead to that
    // directory: a held directory follows a move anywhere, even out of the
    // drive, and nothing is made there then.
    DriveError OpenNamedDir(const DriveAt& at, size_t count, DirFd& out) const;
    // What name in dir stands for; dirPath is dir's names from the root,
    // from which a relative link is read. A mount point is not there.
    DriveError Inspect(int dir, const DrivePath& dirPath, const std::string& name, Target& t) const;
    // Inspect of at's last component, its parent held in dir.
    DriveError InspectLast(const DriveAt& at, DirFd& dir, Target& t) const;
    // The names from the root of at's first count components.
    DrivePath FromRoot(const DriveAt& at, size_t count) const;
    // The directory at, held for later lookups.
    DriveError Hold(const DriveAt& at, std::shared_ptr<const DriveDir>& out) const;
    // The root held, for calls about its whole file system; valid until the
    // next check. Not ready for a root removed since.
    DriveError Root(int& fd) const;
    // The root held, opened for reading, for a flush of its file system:
    // none is opened then, so a process at its limit of descriptors can
    // still make its copies durable.
    DriveError ReadableRoot(int& fd) const;
    // The root held, as a descriptor of its own, and the mount it lies on:
    // for work that must outlive the next check.
    DriveError RootCopy(Fd& fd, uint64_t& mount) const;
    // Gives file, a copy in the making of this drive, the name at: the one
    // place where a copy comes to stand under a name.
    DriveError Name(HostFile& file, const DriveAt& at, Naming naming) const;
    // Whether path, from the root, still leads to the directory dir (a held
    // directory follows a move, out of the drive too): Ok, PathNotFound
    // where it does not, TooManyFiles where no descriptor is left to look.
    // known: what dir is, where the caller holds it already.
    DriveError StillNamed(int dir, const DrivePath& path, const Meta* known = nullptr) const;

private:
    int BaseOf(const DriveAt& at) const;
    DriveError FollowLink(int dir, const DrivePath& dirPath, const std::string& name, Target& t) const;
    bool OutsideDrive(const Meta& meta) const;
    bool RootGone() const;

    std::string path_;
    Fd root_;
    Fd rootReadable_;  // the same, opened for reading: a flush needs one
    uint64_t rootMount_ = 0;
};

// Test seam: runs each time a lookup has reached the directory an operation
// is about to act in, between the two steps where a race would strike.
void SetResolveHook(std::function<void()> hook);
// Test seam: lookups walk one component at a time, as where the kernel has
// no openat2.
void ForceComponentWalk(bool walk);

}  // namespace dos::host
