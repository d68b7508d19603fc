#pragma once
// The bytes a disk image drive lives on: read, write and flush at an offset,
// over an image file or over memory. A device never grows: a write past its
// end fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/drive.h"

namespace dos {

class BlockDevice {
public:
    virtual ~BlockDevice() = default;
    virtual uint64_t Size() const = 0;
    // False for a device that takes no writes at all.
    virtual bool Writable() const = 0;
    virtual DriveError Read(uint64_t offset, void* buffer, size_t bytes) = 0;
    virtual DriveError Write(uint64_t offset, const void* buffer, size_t bytes) = 0;
    // Makes every write before it durable before any write after it.
    virtual DriveError Flush() = 0;
};

// Memory shared with the test that made it, which reads it afterwards.
using SharedBytes = std::shared_ptr<std::vector<uint8_t>>;
std::unique_ptr<BlockDevice> MakeMemoryDevice(SharedBytes bytes, bool writable = true);

// An image file opened for the run: locked against a second copy of the
// program, opened read-only where it has no write bit or refuses writing.
struct ImageFile {
    std::unique_ptr<BlockDevice> device;
    uint64_t deviceId = 0;  // where the file lives, for identities
    uint64_t inode = 0;
    std::string error;  // why it could not be opened
};
ImageFile OpenImageFile(const std::string& path);

}  // namespace dos
