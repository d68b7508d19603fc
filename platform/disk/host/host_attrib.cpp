// The user.DOSATTRIB codec and the attribute rules of host objects.
#include "platform/disk/host/host_attrib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/disk/host_fd.h"

namespace dos::host {
namespace {

constexpr const char* kAttribName = "user.DOSATTRIB";

uint32_t LittleEndian(const unsigned char* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = value << 8 | p[i];
    return value;
}

bool ParseHex(std::string_view text, uint8_t& stored) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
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

}  // namespace

bool DecodeAttrib(const unsigned char* v, size_t n, uint8_t& stored) {
    size_t textEnd = 0;
    while (textEnd < n && v[textEnd] != 0) ++textEnd;
    if (textEnd + 1 < n && ParseBinary(v, n, textEnd, stored)) return true;
    return ParseHex(std::string_view(reinterpret_cast<const char*>(v), textEnd), stored);
}

namespace {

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
        const long n =
            ::syscall(kGetXattrAt, dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kAttribName, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return n;
        available.store(false, std::memory_order_relaxed);
    }
    errno = ENOSYS;
    return -1;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool ReadStoredFd(int fd, uint8_t& stored) {
    unsigned char value[256];
    const ssize_t n = ::fgetxattr(fd, kAttribName, value, sizeof value);
    return n >= 0 && DecodeAttrib(value, static_cast<size_t>(n), stored);
}

}  // namespace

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

uint8_t Attributes(mode_t mode, bool haveStored, uint8_t stored, std::string_view name) {
    uint8_t a = 0;
    const bool dir = S_ISDIR(mode);
    if (dir) a |= attr::Directory;
    if ((mode & S_IWUSR) == 0) a |= attr::ReadOnly;
    if (haveStored) {
        a |= stored & (attr::Hidden | attr::System | attr::Archive);
    } else {
        if (!dir) a |= attr::Archive;
        if (!name.empty() && name[0] == '.') a |= attr::Hidden;
    }
    return a;
}

// Writing user.* attributes needs write permission, so a read-only object
// is made writable first; read-only is set again last, and the old mode
// comes back if the value cannot be stored.
DriveError StoreAttributes(int fd, mode_t fullMode, std::string_view name, uint8_t wanted, WithoutXattrs without) {
    const mode_t mode = fullMode & 07777;
    const mode_t writable = mode | S_IWUSR;
    if (writable != mode && ::fchmod(fd, writable) != 0) return LastError();
    char text[8];
    const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(wanted));
    bool noXattrs = false;
    if (::fsetxattr(fd, kAttribName, text, static_cast<size_t>(length), 0) != 0) {
        const int e = errno;
        noXattrs = e == ENOTSUP;
        // Without extended attributes only the defaults can be had, or
        // read-only alone where that is enough.
        const uint8_t defaults = Attributes(fullMode, false, 0, name);
        const uint8_t hsa = attr::Hidden | attr::System | attr::Archive;
        if (!noXattrs || (without == WithoutXattrs::Refuse && (defaults & hsa) != (wanted & hsa))) {
            if (writable != mode) ::fchmod(fd, mode);
            return noXattrs ? DriveError::Denied : FromErrno(e);
        }
    }
    const mode_t finalMode = (wanted & attr::ReadOnly) ? mode & ~mode_t{0222} : writable;
    if (finalMode != writable && ::fchmod(fd, finalMode) != 0) return LastError();
    struct stat now {};
    if (::fstat(fd, &now) != 0) return LastError();
    uint8_t stored = 0;
    const bool have = ReadStoredFd(fd, stored);
    const uint8_t checked = noXattrs && without == WithoutXattrs::KeepReadOnly ? attr::ReadOnly : kStoredBits;
    return ((Attributes(now.st_mode, have, stored, name) ^ wanted) & checked) == 0 ? DriveError::Ok
                                                                                   : DriveError::Denied;
}

}  // namespace dos::host
