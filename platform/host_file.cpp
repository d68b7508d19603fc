/*
 * Passes DOS-style file calls to a POSIX descriptor and turns errno failures into DriveError
 * values. Read and Write loop over partial transfers and report the bytes moved through done, even
 * when they end in an error. A stamp given to SetTime is remembered, because later writes change
 * the modification time, and Close puts it back while the descriptor is still open.
 */
#include "platform/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dos::host {

DriveError HostFile::Read(void* buffer, size_t bytes, size_t& done) {
    done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < bytes) {
        const ssize_t n = RetryEintr([&] { return ::read(fd_.Get(), out + done, bytes - done); });
        if (n < 0) return LastError();
        // End of file is Ok with a short count, so a caller must look at done.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return DriveError::Ok;
}

DriveError HostFile::Write(const void* buffer, size_t bytes, size_t& done) {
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

DriveError HostFile::Flush() {
    return RetryEintr([&] { return ::fsync(fd_.Get()); }) == 0 ? DriveError::Ok : LastError();
}

DriveError HostFile::GetTime(uint32_t& stamp) {
    // The remembered stamp wins over fstat, whose time may have moved with writes since SetTime.
    if (timeSet_) {
        stamp = stamp_;
        return DriveError::Ok;
    }
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) return LastError();
    stamp = StampFromUnixTime(st.st_mtim.tv_sec);
    return DriveError::Ok;
}

DriveError HostFile::SetTime(uint32_t stamp) {
    if (access_ == Access::ReadThrough) return DriveError::Denied;
    int64_t seconds = 0;
    if (!UnixTimeFromStamp(stamp, seconds)) return DriveError::Denied;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    if (::futimens(fd_.Get(), times) != 0) return LastError();
    // Stored only once futimens has succeeded, so a failed call leaves an earlier stamp in force.
    stamp_ = stamp;
    seconds_ = seconds;
    timeSet_ = true;
    return DriveError::Ok;
}

DriveError HostFile::Close() {
    DriveError error = ApplyTime();
    // The descriptor is closed even if ApplyTime failed, and the first error is the one returned.
    // There is no retry on EINTR: Linux has freed the number by then, and another open may hold
    // it.
    if (::close(fd_.Release()) != 0 && error == DriveError::Ok) error = LastError();
    return error;
}

DriveError HostFile::ApplyTime() {
    if (!timeSet_ || !fd_.Valid()) return DriveError::Ok;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds_), 0}};
    return ::futimens(fd_.Get(), times) == 0 ? DriveError::Ok : LastError();
}

}  // namespace dos::host
