#include "platform/disk/host/host_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "platform/disk/host/host_attrib.h"

namespace dos::host {
namespace {

constexpr size_t kTokenBytes = 16;
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kTemporarySuffix = ".quorvane-tmp";

// The most a copy moves through memory at once.
constexpr size_t kChunk = size_t{1} << 20;
constexpr off_t kWriteBackStep = off_t{8} << 20;

// copy_file_range cannot copy between these two files at all.
bool KernelCannotCopy(int e) { return e == EXDEV || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS; }

// All of n bytes at offset at, which moves on; a full disk is an error.
DriveError WriteAll(int fd, const unsigned char* data, size_t n, off_t& at) {
    while (n > 0) {
        const ssize_t w = RetryEintr([&] { return ::pwrite(fd, data, n, at); });
        if (w < 0) return LastError();
        if (w == 0) return DriveError::DiskFull;
        data += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return DriveError::Ok;
}

// length bytes from in at inAt to out at outAt, both moving on: by the
// kernel while it can, else through memory. Short only where in ends.
DriveError CopyRange(int in, off_t& inAt, int out, off_t& outAt, off_t length, bool& kernel) {
    while (length > 0 && kernel) {
        loff_t from = inAt, to = outAt;
        const ssize_t n =
            RetryEintr([&] { return ::copy_file_range(in, &from, out, &to, static_cast<size_t>(length), 0); });
        if (n < 0 && !KernelCannotCopy(errno)) return LastError();
        // 0 before the end: the kernel gives up here; reading tells the rest.
        if (n <= 0) {
            kernel = false;
            break;
        }
        inAt += n;
        outAt += n;
        length -= n;
    }
    std::vector<unsigned char> buffer;
    while (length > 0) {
        buffer.resize(static_cast<size_t>(std::min<off_t>(length, static_cast<off_t>(kChunk))));
        const ssize_t n = RetryEintr([&] { return ::pread(in, buffer.data(), buffer.size(), inAt); });
        if (n < 0) return LastError();
        if (n == 0) break;
        if (DriveError e = WriteAll(out, buffer.data(), static_cast<size_t>(n), outAt); e != DriveError::Ok) return e;
        inAt += n;
        length -= n;
    }
    return DriveError::Ok;
}

// A hole of length bytes at outAt, which moves past it: left unwritten
// beyond the target's end, written as zeros over data the target has.
DriveError SkipHole(int out, off_t& outAt, off_t length, off_t outSize) {
    const off_t end = outAt + length;
    const off_t overlapEnd = std::min(end, outSize);
    if (outAt < overlapEnd) {
        const std::vector<unsigned char> zeros(
            static_cast<size_t>(std::min<off_t>(overlapEnd - outAt, static_cast<off_t>(kChunk))));
        while (outAt < overlapEnd) {
            const auto n = static_cast<size_t>(std::min<off_t>(overlapEnd - outAt, static_cast<off_t>(zeros.size())));
            if (DriveError e = WriteAll(out, zeros.data(), n, outAt); e != DriveError::Ok) return e;
        }
    }
    outAt = end;
    return DriveError::Ok;
}

// n random bytes from the kernel; where a filter refuses getrandom, from a
// generator seeded once.
void FillRandom(unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (errno != EINTR) {
            break;
        }
    }
    if (got == n) return;
    static std::mt19937_64 fallback{std::random_device{}()};
    for (; got < n; ++got) out[got] = static_cast<unsigned char>(fallback());
}

}  // namespace

std::string UniqueFileName() {
    unsigned char token[kTokenBytes];
    FillRandom(token, sizeof token);
    std::string name = ".";
    for (const unsigned char byte : token) {
        name += kHexDigits[byte >> 4];
        name += kHexDigits[byte & 0xF];
    }
    name += kTemporarySuffix;
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != 1 + 2 * kTokenBytes + kTemporarySuffix.size() || !name.starts_with('.') ||
        !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view token = name.substr(1, 2 * kTokenBytes);
    return token.find_first_not_of(kHexDigits) == std::string_view::npos;
}

int LinkUnnamed(int fd, CopyKind kind, int dir, const char* name) {
    if (kind == CopyKind::LinkFd) return ::linkat(fd, "", dir, name, AT_EMPTY_PATH);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, proc.c_str(), dir, name, AT_SYMLINK_FOLLOW);
}

HostFile::~HostFile() {
    ApplyTime();
    DiscardTemporary();
}

DriveError HostFile::Writable() const {
    switch (access_) {
        case Access::ReadWrite: return DriveError::Ok;
        case Access::ReadOnlyMedium: return DriveError::WriteProtected;
        case Access::ReadThrough:
        case Access::ReadOnly: break;
    }
    return DriveError::Denied;
}

DriveError HostFile::Read(void* buffer, size_t bytes, size_t& done) {
    done = 0;
    describedFresh_ = false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        const ssize_t n = RetryEintr([&] { return ::pread(fd_.Get(), out + done, bytes - done, pos_); });
        if (n < 0) return LastError();
        if (n == 0) break;
        done += static_cast<size_t>(n);
        pos_ += n;
    }
    return DriveError::Ok;
}

DriveError HostFile::Write(const void* buffer, size_t bytes, size_t& done) {
    done = 0;
    describedFresh_ = false;
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (done < bytes) {
        const ssize_t n = RetryEintr([&] { return ::pwrite(fd_.Get(), in + done, bytes - done, pos_); });
        if (n < 0) {
            // A full disk gives a short count, as DOS does.
            if (FromErrno(errno) == DriveError::DiskFull) break;
            return LastError();
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        pos_ += n;
        writtenSinceTime_ = true;
    }
    return DriveError::Ok;
}

int HostFile::Look(struct stat& st, bool take) {
    if (describedFresh_) {
        st = described_;
        describedFresh_ = !take;
        return 0;
    }
    return ::fstat(fd_.Get(), &st);
}

DriveError HostFile::GetTime(uint32_t& stamp) {
    if (timeSet_) {
        stamp = stamp_;
        return DriveError::Ok;
    }
    struct stat st {};
    if (Look(st, false) != 0) return LastError();
    stamp = StampFromUnixTime(st.st_mtim.tv_sec);
    return DriveError::Ok;
}

DriveError HostFile::SetTime(uint32_t stamp) {
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    int64_t seconds = 0;
    if (!UnixTimeFromStamp(stamp, seconds)) return DriveError::Denied;
    return KeepTime(stamp, {static_cast<time_t>(seconds), 0});
}

DriveError HostFile::CopyTimeFrom(DriveFile& source, uint32_t stamp) {
    auto* from = dynamic_cast<HostFile*>(&source.Underlying());
    if (from == nullptr) return SetTime(stamp);
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    struct stat st {};
    if (from->Look(st, true) != 0) return LastError();
    // The permission bits alone: the copy is this user's, so set-user-ID,
    // set-group-ID and sticky stay off. Read-only comes later, with the
    // attributes.
    if (::fchmod(fd_.Get(), st.st_mode & 0777) != 0) return LastError();
    return KeepTime(StampFromUnixTime(st.st_mtim.tv_sec), st.st_mtim);
}

DriveError HostFile::KeepTime(uint32_t stamp, const struct timespec& time) {
    describedFresh_ = false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    if (::futimens(fd_.Get(), times) != 0) return LastError();
    stamp_ = stamp;
    time_ = time;
    timeSet_ = true;
    writtenSinceTime_ = false;
    return DriveError::Ok;
}

DriveError HostFile::Close() {
    DriveError error = ApplyTime();
    if (DriveError e = DiscardTemporary(); error == DriveError::Ok) error = e;
    if (::close(fd_.Release()) != 0 && error == DriveError::Ok) error = LastError();
    return error;
}

DriveError HostFile::ApplyTime() {
    if (!timeSet_ || !writtenSinceTime_ || !fd_.Valid()) return DriveError::Ok;
    const struct timespec times[2] = {{0, UTIME_OMIT}, time_};
    return ::futimens(fd_.Get(), times) == 0 ? DriveError::Ok : LastError();
}

DriveError HostFile::DiscardTemporary() {
    if (!copy_ || copy_->kind != CopyKind::Temporary || copy_->named || !fd_.Valid()) return DriveError::Ok;
    copy_->named = true;  // tried once only
    // Only while its name still stands for this file.
    struct stat there {
    }, own{};
    if (::fstatat(copy_->dir.Get(), copy_->temporary.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(fd_.Get(), &own) != 0 || there.st_dev != own.st_dev || there.st_ino != own.st_ino)
        return DriveError::Ok;
    return ::unlinkat(copy_->dir.Get(), copy_->temporary.c_str(), 0) == 0 ? DriveError::Ok : LastError();
}

namespace {

FileState StateOf(const struct stat& st) {
    FileState state;
    state.size = st.st_size;
    state.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    state.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    state.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0};
    return state;
}

}  // namespace

HostFile::HostFile(Fd fd, Access access, std::unique_ptr<CopyOrigin> copy, const struct stat* opened)
    : fd_(std::move(fd)), access_(access), copy_(std::move(copy)) {
    if (opened == nullptr) return;
    opened_ = *opened;
    described_ = *opened;
    describedFresh_ = true;
}

DriveError HostFile::Describe(FileState& state) {
    struct stat st {};
    describedFresh_ = false;
    if (::fstat(fd_.Get(), &st) != 0) return LastError();
    described_ = st;
    describedFresh_ = true;
    state = StateOf(st);
    return DriveError::Ok;
}

DriveError HostFile::DescribeOpened(FileState& state) {
    if (!opened_) return Describe(state);
    state = StateOf(*opened_);
    return DriveError::Ok;
}

DriveError HostFile::SetAttributes(uint8_t attributes) {
    describedFresh_ = false;
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    if (attributes & ~kStoredBits) return DriveError::Denied;
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) return LastError();
    return StoreAttributes(fd_.Get(), st.st_mode, "", attributes, WithoutXattrs::KeepReadOnly);
}

DriveError HostFile::CopyFrom(DriveFile& source, size_t bytes, size_t& done) {
    done = 0;
    describedFresh_ = false;
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    writtenSinceTime_ = true;
    auto* from = dynamic_cast<HostFile*>(&source.Underlying());
    if (from == nullptr) return CopyByReading(source, bytes, done);
    const int in = from->fd_.Get(), out = fd_.Get();
    struct stat inSt {};
    off_t inAt = from->pos_, outAt = pos_;
    if (from->Look(inSt, true) != 0) return LastError();
    if (inAt >= inSt.st_size) return DriveError::Ok;  // the source's end
    const off_t start = inAt;
    const off_t room = std::numeric_limits<off_t>::max() - inAt;
    const off_t end =
        std::min(inSt.st_size, inAt + (bytes > static_cast<size_t>(room) ? room : static_cast<off_t>(bytes)));
    DriveError error = DriveError::Ok;
    off_t outSize = 0;
    if (inSt.st_blocks * 512 >= inSt.st_size) {
        // Blocks for every byte: no hole to look for.
        error = CopyRange(in, inAt, out, outAt, end - inAt, kernelCopies_);
        outSize = outAt;
    } else {
        struct stat outSt {};
        if (::fstat(out, &outSt) != 0) return LastError();
        outSize = outSt.st_size;
        // Data and holes of the source in turn, so that a hole stays a hole.
        while (inAt < end && error == DriveError::Ok) {
            off_t data = ::lseek(in, inAt, SEEK_DATA);
            if (data < 0) data = errno == ENXIO ? end : inAt;  // no more data, or no word on holes
            data = std::min(data, end);
            if (data > inAt) {
                error = SkipHole(out, outAt, data - inAt, outSize);
                inAt = data;
                continue;
            }
            off_t hole = ::lseek(in, inAt, SEEK_HOLE);
            hole = hole <= inAt ? end : std::min(hole, end);
            error = CopyRange(in, inAt, out, outAt, hole - inAt, kernelCopies_);
            outSize = std::max(outSize, outAt);
            if (inAt < hole) break;  // the source ended early
        }
    }
    // A hole at the end has no data to give the copy its size.
    if (error == DriveError::Ok && outAt > outSize && ::ftruncate(out, outAt) != 0) error = LastError();
    StartWriteBack(outAt);
    from->pos_ = inAt;
    pos_ = outAt;
    done = static_cast<size_t>(inAt - start);
    return error;
}

void HostFile::ReadAhead() {
    // The first megabyte at most: a large file is read ahead by the kernel
    // as it is read.
    ::posix_fadvise(fd_.Get(), 0, kChunk, POSIX_FADV_WILLNEED);
}

void HostFile::StartWriteBack(off_t upTo) {
    // The disk starts on what is written while the copying goes on, so that
    // the flush that makes a batch durable finds little left to do.
    if (upTo - writeBackFrom_ < kWriteBackStep) return;
    ::sync_file_range(fd_.Get(), writeBackFrom_, upTo - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = upTo;
}

DriveError HostFile::CopyByReading(DriveFile& source, size_t bytes, size_t& done) {
    off_t outAt = pos_;
    std::vector<unsigned char> buffer(std::min(bytes, kChunk));
    DriveError error = DriveError::Ok;
    while (done < bytes) {
        const size_t want = std::min(bytes - done, buffer.size());
        size_t got = 0;
        error = source.Read(buffer.data(), want, got);
        // What was read is written, even before a read error.
        if (DriveError e = WriteAll(fd_.Get(), buffer.data(), got, outAt); error == DriveError::Ok) error = e;
        if (error != DriveError::Ok) break;
        done += got;
        if (got < want) break;  // the source's end
    }
    pos_ = outAt;
    return error;
}

DriveError HostFile::CloneFrom(DriveFile& source) {
    describedFresh_ = false;
    if (DriveError e = Writable(); e != DriveError::Ok) return e;
    auto* from = dynamic_cast<HostFile*>(&source.Underlying());
    if (from == nullptr) return DriveError::Unsupported;
    writtenSinceTime_ = true;
    if (::ioctl(fd_.Get(), FICLONE, from->fd_.Get()) == 0) return DriveError::Ok;
    switch (errno) {
        case EOPNOTSUPP:
        case EXDEV:
        case EINVAL:
        case ENOTTY:
        case ENOSYS: return DriveError::Unsupported;
        default: return LastError();
    }
}

}  // namespace dos::host
