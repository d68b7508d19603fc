#pragma once
// The drive backend on a FAT disk image (fat_*.h): DOS's own semantics on
// the volume's own structures.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/disk/drive.h"
#include "platform/disk/fat/block_device.h"

namespace dos {

// A drive on the volume the device holds; nothing and the reason when the
// device holds no usable FAT volume. identity tells the drive's objects
// apart from every other drive's.
std::unique_ptr<Drive> MakeFatDrive(std::unique_ptr<BlockDevice> device, uint64_t identity, std::string& why);

// The image file at path, opened and locked for the run.
std::unique_ptr<Drive> MakeImageDrive(const std::string& path, std::string& why);

}  // namespace dos
