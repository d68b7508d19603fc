/*
 * Backs a disk image with either a shared byte vector or an open file behind one interface, and
 * opens image files for that use. Both backends refuse a write on a protected device before they
 * look at its range, and refuse a transfer that does not lie wholly inside the device, so a bad
 * range moves no bytes at all. OpenImageFile checks the path, opens and locks the file, then hands
 * the descriptor and size to the device; a failure on the way comes back as text in error with no
 * device set.
 */
#include "platform/disk/fat/block_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk/host_fd.h"

namespace dos {
namespace {

// Compares by subtraction because offset + bytes could wrap round. With a size of 1000, offset 900
// takes 100 bytes but not 101, and offset 1000 takes only an empty transfer. The order of the
// tests matters: size - offset would itself wrap for an offset past the end.
bool Inside(uint64_t size, uint64_t offset, size_t bytes) { return offset <= size && bytes <= size - offset; }

class MemoryDevice final : public BlockDevice {
public:
    MemoryDevice(SharedBytes bytes, bool writable) : bytes_(std::move(bytes)), writable_(writable) {}
    uint64_t Size() const override { return bytes_->size(); }
    bool Writable() const override { return writable_; }
    DriveError Read(uint64_t offset, void* buffer, size_t bytes) override {
        if (!Inside(Size(), offset, bytes)) return DriveError::SectorNotFound;
        // memcpy must not be given a null pointer even for zero bytes, and an empty vector's
        // data() may be null.
        if (bytes > 0) std::memcpy(buffer, bytes_->data() + offset, bytes);
        return DriveError::Ok;
    }
    DriveError Write(uint64_t offset, const void* buffer, size_t bytes) override {
        if (!writable_) return DriveError::WriteProtected;
        if (!Inside(Size(), offset, bytes)) return DriveError::SectorNotFound;
        if (bytes > 0) std::memcpy(bytes_->data() + offset, buffer, bytes);
        return DriveError::Ok;
    }
    DriveError Flush() override { return DriveError::Ok; }

private:
    // Shared with the caller, so writes show in its vector at once, and Size follows the vector
    // rather than a stored figure.
    SharedBytes bytes_;
    bool writable_;
};

class FileDevice final : public BlockDevice {
public:
    FileDevice(host::Fd fd, uint64_t size, bool writable) : fd_(std::move(fd)), size_(size), writable_(writable) {}
    uint64_t Size() const override { return size_; }
    bool Writable() const override { return writable_; }
    DriveError Read(uint64_t offset, void* buffer, size_t bytes) override {
        if (!Inside(size_, offset, bytes)) return DriveError::SectorNotFound;
        auto* at = static_cast<uint8_t*>(buffer);
        // pread may give fewer bytes than asked, so the loop moves on by what came until nothing
        // is left. After an error the buffer may be partly filled.
        while (bytes > 0) {
            const ssize_t n =
                host::RetryEintr([&] { return ::pread(fd_.Get(), at, bytes, static_cast<off_t>(offset)); });
            if (n < 0) return DriveError::GeneralFailure;
            if (n == 0) return DriveError::SectorNotFound;  // cut short under us
            at += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
        return DriveError::Ok;
    }
    DriveError Write(uint64_t offset, const void* buffer, size_t bytes) override {
        if (!writable_) return DriveError::WriteProtected;
        if (!Inside(size_, offset, bytes)) return DriveError::SectorNotFound;
        const auto* at = static_cast<const uint8_t*>(buffer);
        // A short count is carried on from where it stopped, as in Read; bytes written before a
        // failure stay written.
        while (bytes > 0) {
            const ssize_t n =
                host::RetryEintr([&] { return ::pwrite(fd_.Get(), at, bytes, static_cast<off_t>(offset)); });
            if (n <= 0)
                return errno == EROFS || errno == EPERM ? DriveError::WriteProtected : DriveError::GeneralFailure;
            at += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
        return DriveError::Ok;
    }
    DriveError Flush() override {
        if (!writable_) return DriveError::Ok;
        // Writes never change the file's length, so syncing the data is enough and its timestamps
        // may lag behind.
        return ::fdatasync(fd_.Get()) == 0 ? DriveError::Ok : DriveError::GeneralFailure;
    }

private:
    host::Fd fd_;
    // Taken at the open and not refreshed: a file that shrinks later still passes Inside, and Read
    // then meets the end as a pread of 0.
    uint64_t size_;
    bool writable_;
};

}  // namespace

std::unique_ptr<BlockDevice> MakeMemoryDevice(SharedBytes bytes, bool writable) {
    return std::make_unique<MemoryDevice>(std::move(bytes), writable);
}

ImageFile OpenImageFile(const std::string& path) {
    ImageFile image;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        image.error = std::strerror(errno);
        return image;
    }
    // Tested before the open as well as after it, since merely opening a FIFO can block and
    // opening a device can have effects of its own.
    if (!S_ISREG(st.st_mode)) {
        image.error = S_ISBLK(st.st_mode) ? "a block device, not an image file" : "not an image file";
        return image;
    }
    // No write bit means write-protected, even for a user who could write.
    bool writable = (st.st_mode & 0222) != 0;
    host::Fd fd;
    if (writable) {
        fd = host::Fd(host::RetryEintr([&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); }));
        if (!fd.Valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) writable = false;
    }
    if (!fd.Valid()) fd = host::Fd(host::RetryEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.Valid()) {
        image.error = std::strerror(errno);
        return image;
    }
    // Asks again through the descriptor, as the path may name another file by now. This also
    // refills st, so the size, device and inode below belong to the file that was opened.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        image.error = "not an image file";
        return image;
    }
    // Another copy of the program may have it open: one writer at a time.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes flock fail with EWOULDBLOCK instead of waiting for the other holder to let
        // go.
        image.error = errno == EWOULDBLOCK ? "in use by another copy of the program" : std::strerror(errno);
        return image;
    }
    image.deviceId = st.st_dev;
    image.inode = st.st_ino;
    // The lock belongs to the open file, so moving the descriptor into the device keeps it held
    // until that descriptor is closed.
    image.device = std::make_unique<FileDevice>(std::move(fd), static_cast<uint64_t>(st.st_size), writable);
    return image;
}

}  // namespace dos
