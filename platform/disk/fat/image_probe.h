#pragma once
// What a disk image holds: a bare FAT volume when its first sector is a
// valid boot sector, otherwise the first primary FAT partition of its MBR.
#include <optional>
#include <string>

#include "platform/disk/fat/block_device.h"
#include "platform/disk/fat/fat_volume.h"

namespace dos::fat {

// The volume's geometry, offset included; nothing and a message saying what
// the image is instead (exFAT, NTFS, GPT, an extended partition only, a
// truncated image, inconsistent structures).
std::optional<Geometry> ProbeImage(BlockDevice& device, std::string& why);

}  // namespace dos::fat
