// The drive backend on a host directory; every host (POSIX) call of the disk
// services is made here. Each operation opens the root afresh and walks to
// its target component by component with O_NOFOLLOW, so nothing outside the
// root is reached, whatever links the tree holds or however it changes
// meanwhile. A symbolic link counts only when it names a regular file of the
// same drive reached without further links; FIFOs, sockets, devices and all
// other links are neither listed nor opened.
#include "platform/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace dos {
namespace {

constexpr const char* kAttribName = "user.DOSATTRIB";
constexpr uint8_t kStoredBits = attr::ReadOnly | attr::Hidden | attr::System | attr::Archive;
constexpr int kCreateAttempts = 16;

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

template <class Call>
auto RetryEintr(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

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

DriveError LastError() { return FromErrno(errno); }

bool ValidComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --- user.DOSATTRIB

uint32_t LittleEndian(const unsigned char* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | p[i];
    return value;
}

bool ParseHex(std::string_view text, uint8_t& stored) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    stored = static_cast<uint8_t>(value & kStoredBits);
    return true;
}

// Samba's binary forms follow the NUL of the hex text, NDR-aligned from the
// start of the value: version (u16), the union level (u16), then the record,
// 4-aligned. Versions 1 and 0xFFFF hold attrib first, 2 after a flags word,
// 3 to 5 after valid_flags, which must say attrib is valid.
bool ParseBinary(const unsigned char* v, size_t n, size_t textEnd, uint8_t& stored) {
    size_t pos = (textEnd + 2) & ~size_t{1};
    if (pos + 4 > n) return false;
    const uint32_t version = LittleEndian(v + pos, 2);
    if (LittleEndian(v + pos + 2, 2) != version) return false;
    pos = (pos + 4 + 3) & ~size_t{3};
    size_t at;
    switch (version) {
    case 1:
    case 0xFFFF: at = pos; break;
    case 2: at = pos + 4; break;
    case 3:
    case 4:
    case 5:
        if (pos + 4 > n || (LittleEndian(v + pos, 4) & 0x1) == 0) return false;
        at = pos + 4;
        break;
    default: return false;
    }
    if (at + 4 > n) return false;
    stored = static_cast<uint8_t>(LittleEndian(v + at, 4) & kStoredBits);
    return true;
}

bool DecodeAttrib(const unsigned char* v, size_t n, uint8_t& stored) {
    size_t textEnd = 0;
    while (textEnd < n && v[textEnd] != 0) ++textEnd;
    if (textEnd + 1 < n && ParseBinary(v, n, textEnd, stored)) return true;
    return ParseHex(std::string_view(reinterpret_cast<const char*>(v), textEnd), stored);
}

// getxattrat(2), from Linux 6.13; older headers do not name it, and its
// number is the same on these architectures.
#if defined(SYS_getxattrat)
constexpr long kGetXattrAt = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif

// The stored value for name in dirFd, the final link not followed, by
// getxattrat: a listing reads it for every entry, and the path through
// /proc costs more than the entry's stat. Where the kernel lacks the call
// (or a seccomp filter refuses it with EPERM), -1 with errno ENOSYS.
ssize_t GetStoredAt(int dirFd, const std::string& name, unsigned char* value, size_t size) {
    static std::atomic<bool> available = kGetXattrAt >= 0;
    if (available.load(std::memory_order_relaxed)) {
        struct {
            uint64_t value;
            uint32_t size;
            uint32_t flags;
        } args{reinterpret_cast<uintptr_t>(value), static_cast<uint32_t>(size), 0};
        const long n = ::syscall(kGetXattrAt, dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kAttribName,
                                 &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n;
        available.store(false, std::memory_order_relaxed);
    }
    errno = ENOSYS;
    return -1;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The attributes stored for name in dir (for dir itself when name is empty),
// read without opening the file: by getxattrat, or else through /proc.
bool ReadStored(int dirFd, const std::string& name, uint8_t& stored) {
    unsigned char value[256];
    ssize_t n;
    if (name.empty()) {
        n = ::getxattr(ProcPath(dirFd).c_str(), kAttribName, value, sizeof value);
    } else if ((n = GetStoredAt(dirFd, name, value, sizeof value)) < 0 && errno == ENOSYS) {
        n = ::lgetxattr((ProcPath(dirFd) + '/' + name).c_str(), kAttribName, value, sizeof value);
    }
    return n >= 0 && DecodeAttrib(value, static_cast<size_t>(n), stored);
}

bool ReadStoredFd(int fd, uint8_t& stored) {
    unsigned char value[256];
    const ssize_t n = ::fgetxattr(fd, kAttribName, value, sizeof value);
    return n >= 0 && DecodeAttrib(value, static_cast<size_t>(n), stored);
}

// Directory from the file type, read-only from the owner's write permission;
// hidden, system and archive from the stored value, or without one: archive
// for a file, hidden for a name beginning with ".".
uint8_t Attributes(const struct stat& st, bool haveStored, uint8_t stored,
                   std::string_view name) {
    uint8_t a = 0;
    const bool dir = S_ISDIR(st.st_mode);
    if (dir) a |= attr::Directory;
    if ((st.st_mode & S_IWUSR) == 0) a |= attr::ReadOnly;
    if (haveStored) {
        a |= stored & (attr::Hidden | attr::System | attr::Archive);
    } else {
        if (!dir) a |= attr::Archive;
        if (!name.empty() && name[0] == '.') a |= attr::Hidden;
    }
    return a;
}

// --- open files

class HostFile final : public DriveFile {
public:
    // A file reached through a link, or one with other names that may lie
    // outside the drive, is only read through.
    enum class Access { ReadWrite, ReadOnlyMedium, ReadThrough };
    HostFile(Fd fd, Access access) : fd_(std::move(fd)), access_(access) {}
    ~HostFile() override { ApplyTime(); }

    DriveError Read(void* buffer, size_t bytes, size_t& done) override {
        done = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        while (done < bytes) {
            const ssize_t n = RetryEintr([&] { return ::read(fd_.Get(), out + done, bytes - done); });
            if (n < 0) return LastError();
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return DriveError::Ok;
    }

    DriveError Write(const void* buffer, size_t bytes, size_t& done) override {
        done = 0;
        if (access_ == Access::ReadThrough) return DriveError::Denied;
        if (access_ == Access::ReadOnlyMedium) return DriveError::WriteProtected;
        const auto* in = static_cast<const unsigned char*>(buffer);
        while (done < bytes) {
            const ssize_t n = RetryEintr([&] { return ::write(fd_.Get(), in + done, bytes - done); });
            if (n < 0) {
                // A full disk gives a short count, as DOS does.
                if (FromErrno(errno) == DriveError::DiskFull) break;
                return LastError();
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return DriveError::Ok;
    }

    DriveError Flush() override {
        return RetryEintr([&] { return ::fsync(fd_.Get()); }) == 0 ? DriveError::Ok : LastError();
    }

    DriveError GetTime(uint32_t& stamp) override {
        if (timeSet_) {
            stamp = stamp_;
            return DriveError::Ok;
        }
        struct stat st {};
        if (::fstat(fd_.Get(), &st) != 0) return LastError();
        stamp = StampFromUnixTime(st.st_mtim.tv_sec);
        return DriveError::Ok;
    }

    DriveError SetTime(uint32_t stamp) override {
        if (access_ == Access::ReadThrough) return DriveError::Denied;
        int64_t seconds = 0;
        if (!UnixTimeFromStamp(stamp, seconds)) return DriveError::Denied;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
        if (::futimens(fd_.Get(), times) != 0) return LastError();
        stamp_ = stamp;
        seconds_ = seconds;
        timeSet_ = true;
        return DriveError::Ok;
    }

    DriveError Close() override {
        DriveError error = ApplyTime();
        if (::close(fd_.Release()) != 0 && error == DriveError::Ok) error = LastError();
        return error;
    }

private:
    // Writes after SetTime move the modification time on; the stamp is put
    // back when the file closes, after its last write.
    DriveError ApplyTime() {
        if (!timeSet_ || !fd_.Valid()) return DriveError::Ok;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds_), 0}};
        return ::futimens(fd_.Get(), times) == 0 ? DriveError::Ok : LastError();
    }

    Fd fd_;
    Access access_;
    bool timeSet_ = false;
    uint32_t stamp_ = 0;
    int64_t seconds_ = 0;
};

// Drops O_NONBLOCK, used only so that an open can never hang on a FIFO.
void MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// What a name in a directory turned out to be: the directory and name of the
// object itself, which for a link is the file it names.
struct Target {
    Fd ownDir;  // the link target's directory, when followed
    int dir = -1;
    std::string name;
    struct stat st {};
    bool viaLink = false;
};

class HostDrive final : public Drive {
public:
    explicit HostDrive(std::string root) : root_(std::move(root)) {}

    DriveError Stat(const DrivePath& path, DriveEntry& entry) override {
        Fd dir;
        if (DriveError e = OpenDir(path, path.empty() ? 0 : path.size() - 1, dir); e != DriveError::Ok)
            return e;
        if (path.empty()) {
            struct stat st {};
            if (::fstat(dir.Get(), &st) != 0) return DriveError::NotReady;
            uint8_t stored = 0;
            const bool have = ReadStored(dir.Get(), "", stored);
            entry = MakeEntry("", st, Attributes(st, have, stored, ""), false, BirthOf(dir.Get(), ""));
            return DriveError::Ok;
        }
        Target t;
        if (DriveError e = Inspect(dir.Get(), path, path.size() - 1, t); e != DriveError::Ok)
            return e;
        entry = EntryFor(path.back(), t);
        return DriveError::Ok;
    }

    DriveError List(const DrivePath& dirPath, std::vector<DriveEntry>& entries) override {
        entries.clear();
        Fd dir;
        if (DriveError e = OpenDir(dirPath, dirPath.size(), dir); e != DriveError::Ok) return e;
        Fd readable(RetryEintr(
            [&] { return ::openat(dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!readable.Valid()) return LastError();
        DIR* stream = ::fdopendir(readable.Get());
        if (stream == nullptr) return LastError();
        readable.Release();
        DrivePath path = dirPath;
        path.emplace_back();
        DriveError error = DriveError::Ok;
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(stream);
            if (d == nullptr) {
                if (errno != 0) error = LastError();
                break;
            }
            path.back() = d->d_name;
            if (!ValidComponent(path.back())) continue;
            Target t;
            if (Inspect(dir.Get(), path, path.size() - 1, t) == DriveError::Ok)
                entries.push_back(EntryFor(path.back(), t));
        }
        ::closedir(stream);
        return error;
    }

    DriveError MakeDir(const DrivePath& path) override {
        Fd dir;
        if (DriveError e = OpenParent(path, dir); e != DriveError::Ok) return e;
        return ::mkdirat(dir.Get(), path.back().c_str(), 0777) == 0 ? DriveError::Ok : LastError();
    }

    DriveError RemoveDir(const DrivePath& path) override {
        if (path.empty()) return DriveError::Denied;
        Fd dir;
        if (DriveError e = OpenParent(path, dir); e != DriveError::Ok) return e;
        struct stat st {};
        if (::fstatat(dir.Get(), path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return LastError();
        if (!S_ISDIR(st.st_mode)) return DriveError::PathNotFound;
        if (::unlinkat(dir.Get(), path.back().c_str(), AT_REMOVEDIR) == 0) return DriveError::Ok;
        // Some file systems say EEXIST for a directory that is not empty.
        return errno == EEXIST ? DriveError::NotEmpty : LastError();
    }

    DriveError Delete(const DrivePath& path) override {
        Fd dir;
        Target t;
        if (DriveError e = InspectLast(path, dir, t); e != DriveError::Ok) return e;
        if (S_ISDIR(t.st.st_mode)) return DriveError::IsDirectory;
        // A link goes itself; the file it names stays.
        return ::unlinkat(dir.Get(), path.back().c_str(), 0) == 0 ? DriveError::Ok : LastError();
    }

    DriveError SetAttributes(const DrivePath& path, uint8_t attributes) override {
        if (path.empty()) return DriveError::Denied;
        Fd dir;
        Target t;
        if (DriveError e = InspectLast(path, dir, t); e != DriveError::Ok) return e;
        // Attributes are never changed through a link, nor on a file with
        // other names, which may lie outside the drive.
        if (t.viaLink || (S_ISREG(t.st.st_mode) && t.st.st_nlink > 1)) return DriveError::Denied;
        const bool isDir = S_ISDIR(t.st.st_mode);
        const int flags = isDir ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY;
        Fd fd(RetryEintr(
            [&] { return ::openat(t.dir, t.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC); }));
        if (!fd.Valid()) return LastError();
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) return LastError();
        if (!SameObject(st, t.st)) return DriveError::NotFound;
        return StoreAttributes(fd.Get(), st, path.back(), attributes & kStoredBits);
    }

    DriveError Open(const DrivePath& path, std::unique_ptr<DriveFile>& file) override {
        Fd dir;
        Target t;
        if (DriveError e = InspectLast(path, dir, t); e != DriveError::Ok) return e;
        if (S_ISDIR(t.st.st_mode)) return DriveError::IsDirectory;
        // Read and write access; a file system mounted read-only gives read
        // access only.
        auto access = t.viaLink || t.st.st_nlink > 1 ? HostFile::Access::ReadThrough
                                                     : HostFile::Access::ReadWrite;
        Fd fd = OpenExisting(t, access == HostFile::Access::ReadWrite ? O_RDWR : O_RDONLY);
        if (!fd.Valid() && errno == EROFS) {
            access = HostFile::Access::ReadOnlyMedium;
            fd = OpenExisting(t, O_RDONLY);
        }
        if (!fd.Valid()) return LastError();
        file = std::make_unique<HostFile>(std::move(fd), access);
        return DriveError::Ok;
    }

    DriveError Create(const DrivePath& path, std::unique_ptr<DriveFile>& file) override {
        Fd dir;
        if (DriveError e = OpenParent(path, dir); e != DriveError::Ok) return e;
        const char* name = path.back().c_str();
        for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
            struct stat st {};
            if (::fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return LastError();
                Fd fd = CreateExclusive(dir.Get(), name);
                if (!fd.Valid() && errno == EEXIST) continue;  // made meanwhile: look again
                if (!fd.Valid()) return LastError();
                file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
                return DriveError::Ok;
            }
            if (S_ISDIR(st.st_mode)) return DriveError::IsDirectory;
            // A link, or a file with other names, is replaced by a new file:
            // truncating would reach whatever else it shares data with.
            if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1))
                return CreateInPlaceOf(dir.Get(), name, file);
            if (!S_ISREG(st.st_mode)) return DriveError::Denied;
            Fd fd(RetryEintr([&] {
                return ::openat(dir.Get(), name,
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }));
            if (!fd.Valid()) {
                if (errno == ENOENT || errno == ELOOP) continue;
                return LastError();
            }
            struct stat now {};
            if (::fstat(fd.Get(), &now) != 0) return LastError();
            if (!S_ISREG(now.st_mode) || now.st_nlink != 1 || !SameObject(now, st)) continue;
            if (::ftruncate(fd.Get(), 0) != 0) return LastError();
            MakeBlocking(fd.Get());
            file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
            return DriveError::Ok;
        }
        return DriveError::Denied;
    }

    DriveError CreateNew(const DrivePath& path, std::unique_ptr<DriveFile>& file) override {
        Fd dir;
        if (DriveError e = OpenParent(path, dir); e != DriveError::Ok) return e;
        Fd fd = CreateExclusive(dir.Get(), path.back().c_str());
        if (!fd.Valid()) return LastError();
        file = std::make_unique<HostFile>(std::move(fd), HostFile::Access::ReadWrite);
        return DriveError::Ok;
    }

    DriveError Replace(const DrivePath& from, const DrivePath& to) override {
        Fd fromDir, toDir;
        if (DriveError e = OpenParent(from, fromDir); e != DriveError::Ok) return e;
        if (DriveError e = OpenParent(to, toDir); e != DriveError::Ok) return e;
        struct stat st {};
        if (::fstatat(fromDir.Get(), from.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return LastError();
        if (S_ISDIR(st.st_mode)) return DriveError::IsDirectory;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return DriveError::NotFound;
        if (::fstatat(toDir.Get(), to.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) return DriveError::IsDirectory;
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return DriveError::Denied;
        } else if (errno != ENOENT) {
            return LastError();
        }
        if (::renameat(fromDir.Get(), from.back().c_str(), toDir.Get(), to.back().c_str()) != 0)
            return LastError();
        DriveError error = SyncDir(toDir.Get());
        struct stat a {}, b {};
        if (error == DriveError::Ok && ::fstat(fromDir.Get(), &a) == 0 &&
            ::fstat(toDir.Get(), &b) == 0 && !SameObject(a, b))
            error = SyncDir(fromDir.Get());
        return error;
    }

    DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override {
        Fd root;
        if (DriveError e = OpenDir({}, 0, root); e != DriveError::Ok) return e;
        struct statvfs vfs {};
        if (::fstatvfs(root.Get(), &vfs) != 0) return LastError();
        freeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
        totalBytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
        return DriveError::Ok;
    }

private:
    // The directory reached by the first count components of path, as an
    // O_PATH descriptor; no link is followed on the way. A root that cannot
    // be opened, or has been swapped for a link, is a drive that is not
    // ready.
    DriveError OpenDir(const DrivePath& path, size_t count, Fd& out) const {
        Fd cur(RetryEintr([&] {
            return ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (!cur.Valid()) return DriveError::NotReady;
        for (size_t i = 0; i < count; ++i) {
            if (!ValidComponent(path[i])) return DriveError::PathNotFound;
            Fd next(RetryEintr([&] {
                return ::openat(cur.Get(), path[i].c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }));
            if (!next.Valid()) {
                const DriveError e = LastError();
                return e == DriveError::NotFound ? DriveError::PathNotFound : e;
            }
            cur = std::move(next);
        }
        out = std::move(cur);
        return DriveError::Ok;
    }

    // The object the path names, its parent directory held open in dir.
    DriveError InspectLast(const DrivePath& path, Fd& dir, Target& t) const {
        if (DriveError e = OpenParent(path, dir); e != DriveError::Ok) return e;
        return Inspect(dir.Get(), path, path.size() - 1, t);
    }

    DriveError OpenParent(const DrivePath& path, Fd& dir) const {
        if (path.empty()) return DriveError::PathNotFound;
        if (!ValidComponent(path.back())) return DriveError::NotFound;
        return OpenDir(path, path.size() - 1, dir);
    }

    // Classifies path[index] in dir: a directory or regular file stands for
    // itself, a link for the regular file of this drive it names; anything
    // else is not there.
    DriveError Inspect(int dir, const DrivePath& path, size_t index, Target& t) const {
        const std::string& name = path[index];
        if (!ValidComponent(name)) return DriveError::NotFound;
        if (::fstatat(dir, name.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
        if (S_ISDIR(t.st.st_mode) || S_ISREG(t.st.st_mode)) {
            t.dir = dir;
            t.name = name;
            return DriveError::Ok;
        }
        if (!S_ISLNK(t.st.st_mode)) return DriveError::NotFound;
        return FollowLink(dir, DrivePath(path.begin(), path.begin() + static_cast<long>(index)),
                          name, t);
    }

    // A link is followed only to a regular file of this drive, by a path that
    // climbs ("..") only before it descends and passes no other link.
    DriveError FollowLink(int dir, DrivePath target, const std::string& name, Target& t) const {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return DriveError::NotFound;
        std::string_view text(buffer, static_cast<size_t>(n));
        if (text[0] == '/') {
            const std::string_view root = root_ == "/" ? std::string_view() : root_;
            if (!text.starts_with(root) || text.size() <= root.size() + 1 || text[root.size()] != '/')
                return DriveError::NotFound;
            text.remove_prefix(root.size());
            target.clear();
        }
        bool descended = false;
        while (!text.empty()) {
            const size_t slash = text.find('/');
            const std::string_view part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (descended || target.empty()) return DriveError::NotFound;
                target.pop_back();
                continue;
            }
            target.emplace_back(part);
            descended = true;
        }
        if (target.empty()) return DriveError::NotFound;
        if (OpenDir(target, target.size() - 1, t.ownDir) != DriveError::Ok)
            return DriveError::NotFound;
        if (!ValidComponent(target.back()) ||
            ::fstatat(t.ownDir.Get(), target.back().c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(t.st.st_mode))
            return DriveError::NotFound;
        t.dir = t.ownDir.Get();
        t.name = target.back();
        t.viaLink = true;
        return DriveError::Ok;
    }

    // When a directory was made, in nanoseconds, where the file system keeps
    // it (0 elsewhere): a freed inode number is soon given to a new
    // directory, a birth time never is.
    static uint64_t BirthOf(int dir, const std::string& name) {
        struct statx sx {};
        const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
        if (::statx(dir, name.c_str(), flags, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) == 0) return 0;
        return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
    }

    static DriveEntry MakeEntry(const std::string& name, const struct stat& st, uint8_t attributes,
                                bool viaLink, uint64_t birth) {
        DriveEntry e;
        e.name = name;
        e.attr = attributes;
        e.time = StampFromUnixTime(st.st_mtim.tv_sec);
        e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        e.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), birth};
        e.viaLink = viaLink;
        return e;
    }

    // A link is listed under its own name with the attributes of its file.
    static DriveEntry EntryFor(const std::string& listedName, const Target& t) {
        uint8_t stored = 0;
        const bool have = ReadStored(t.dir, t.name, stored);
        const uint64_t birth = S_ISDIR(t.st.st_mode) ? BirthOf(t.dir, t.name) : 0;
        return MakeEntry(listedName, t.st, Attributes(t.st, have, stored, listedName), t.viaLink, birth);
    }

    static Fd OpenExisting(const Target& t, int access) {
        Fd fd(RetryEintr([&] {
            return ::openat(t.dir, t.name.c_str(),
                            access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }));
        if (!fd.Valid()) return fd;
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !SameObject(st, t.st)) {
            errno = ENOENT;
            return Fd();
        }
        MakeBlocking(fd.Get());
        return fd;
    }

    static Fd CreateExclusive(int dir, const char* name) {
        return Fd(RetryEintr([&] {
            return ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }));
    }

    // A new file under a unique name, renamed over name in one step.
    static DriveError CreateInPlaceOf(int dir, const char* name, std::unique_ptr<DriveFile>& file) {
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

    static DriveError SyncDir(int dirPathFd) {
        Fd fd(RetryEintr([&] { return ::openat(dirPathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!fd.Valid()) return LastError();
        return RetryEintr([&] { return ::fsync(fd.Get()); }) == 0 ? DriveError::Ok : LastError();
    }

    // Writing user.* attributes needs write permission, so a read-only
    // object is made writable first; read-only is set again last, and the
    // old mode comes back if the value cannot be stored. The result must read
    // back as asked, or the call fails.
    static DriveError StoreAttributes(int fd, const struct stat& st, const std::string& name,
                                      uint8_t wanted) {
        const mode_t mode = st.st_mode & 07777;
        const mode_t writable = mode | S_IWUSR;
        if (writable != mode && ::fchmod(fd, writable) != 0) return LastError();
        char text[8];
        const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(wanted));
        if (::fsetxattr(fd, kAttribName, text, static_cast<size_t>(length), 0) != 0) {
            const int e = errno;
            // Without extended attributes only the defaults can be had.
            const uint8_t defaults = Attributes(st, false, 0, name);
            const uint8_t hsa = attr::Hidden | attr::System | attr::Archive;
            if (e != ENOTSUP || (defaults & hsa) != (wanted & hsa)) {
                if (writable != mode) ::fchmod(fd, mode);
                return e == ENOTSUP ? DriveError::Denied : FromErrno(e);
            }
        }
        const mode_t finalMode = (wanted & attr::ReadOnly) ? mode & ~mode_t{0222} : writable;
        if (finalMode != writable && ::fchmod(fd, finalMode) != 0) return LastError();
        struct stat now {};
        if (::fstat(fd, &now) != 0) return LastError();
        uint8_t stored = 0;
        const bool have = ReadStoredFd(fd, stored);
        return (Attributes(now, have, stored, name) & kStoredBits) == wanted ? DriveError::Ok
                                                                             : DriveError::Denied;
    }

    std::string root_;
};

}  // namespace

std::unique_ptr<Drive> MakeHostDrive(std::string hostRoot) {
    if (char* real = ::realpath(hostRoot.c_str(), nullptr)) {
        hostRoot = real;
        std::free(real);
    }
    return std::make_unique<HostDrive>(std::move(hostRoot));
}

}  // namespace dos
