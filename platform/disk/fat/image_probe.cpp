/*
 * Finds the FAT volume in an image from at most two sectors: the first, and the boot sector of one
 * partition. The first is tested for foreign file systems, then as a boot sector, and only then
 * read as a partition table. A failure leaves its reason in why.
 */
#include "platform/disk/fat/image_probe.h"

#include <cstring>

namespace dos::fat {
namespace {

constexpr uint64_t kSector = 512;

// Built byte by byte, so the host's byte order and alignment do not matter: 00 08 00 00 gives
// 2048.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bit 0x10 marks the hidden form of a type: 0x16 passes as 0x06.
bool IsFatPartition(uint8_t type) {
    for (int t : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E})
        if (type == t || type == (t | 0x10)) return true;
    return false;
}

// A name in the OEM field that says which file system it is.
const char* Foreign(const uint8_t* sector) {
    if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return "an exFAT volume, which is not supported";
    if (std::memcmp(sector + 3, "NTFS    ", 8) == 0) return "an NTFS volume, which is not supported";
    return nullptr;
}

std::optional<Geometry> PartitionVolume(const uint8_t* sector, uint64_t offset, uint64_t bytes, std::string& why) {
    if (const char* foreign = Foreign(sector)) {
        why = foreign;
        return std::nullopt;
    }
    auto g = ParseBootSector(sector, bytes, why);
    if (g) g->offset = offset;
    return g;
}

}  // namespace

std::optional<Geometry> ProbeImage(BlockDevice& device, std::string& why) {
    const uint64_t size = device.Size();
    uint8_t sector[kSector];
    if (size < kSector || device.Read(0, sector, kSector) != DriveError::Ok) {
        why = "too short for a disk image";
        return std::nullopt;
    }
    if (const char* foreign = Foreign(sector)) {
        why = foreign;
        return std::nullopt;
    }
    // Kept apart from why, because its exact text decides below whether the partition table is
    // tried.
    std::string bare;
    if (auto g = ParseBootSector(sector, size, bare)) return g;
    // A boot sector that passed the first checks and failed the others is
    // a damaged volume, not a partition table.
    if (bare != "no FAT boot sector") {
        why = bare;
        return std::nullopt;
    }
    if (sector[510] != 0x55 || sector[511] != 0xAA) {
        why = "neither a FAT volume nor a partitioned disk";
        return std::nullopt;
    }
    bool extended = false;
    for (int i = 0; i < 4; ++i) {
        // Entries are 16 bytes each from 446; the last, at 494, ends just before the signature at
        // 510.
        const uint8_t* entry = sector + 446 + 16 * i;
        const uint8_t type = entry[4];
        if (type == 0xEE) {
            why = "a GPT disk, which is not supported";
            return std::nullopt;
        }
        // Only noted for the final message; the later slots are still searched.
        if (type == 0x05 || type == 0x0F || type == 0x85) extended = true;
        if (!IsFatPartition(type)) continue;
        // Widened before multiplying: sector 8388608 starts at 4 GiB, beyond 32 bits.
        const uint64_t start = uint64_t{Le32(entry + 8)} * kSector;
        const uint64_t length = uint64_t{Le32(entry + 12)} * kSector;
        uint8_t boot[kSector];
        if (start == 0 || start + kSector > size || device.Read(start, boot, kSector) != DriveError::Ok) {
            why = "the image is shorter than its first partition (truncated)";
            return std::nullopt;
        }
        if (start + length > size) {
            why = "the image is shorter than its first partition (truncated)";
            return std::nullopt;
        }
        // The first entry of a FAT type settles the result, even when its boot sector is refused.
        return PartitionVolume(boot, start, length, why);
    }
    why = extended ? "only an extended partition, which is not supported" : "no FAT partition";
    return std::nullopt;
}

}  // namespace dos::fat
