#pragma once
// One directory of a FAT volume, read whole into memory and kept in step
// with the device by the writes made through it: its entries in on-disk
// order with their long names, the volume label, free slots and the
// directory's growth.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/disk/fat/fat_names.h"
#include "platform/disk/fat/fat_volume.h"

namespace dos::fat {

inline constexpr uint32_t kSlotBytes = 32;
inline constexpr uint8_t kLongAttr = 0x0F;
inline constexpr uint8_t kDeleted = 0xE5;

struct DirEntry {
    std::string name;  // the long name where a valid one goes with it, else the short one
    ShortName shortName{};
    uint8_t caseBits = 0;
    uint8_t attr = 0;
    uint32_t stamp = 0;  // packed: date << 16 | time
    uint32_t size = 0;
    uint32_t cluster = 0;
    uint32_t slot = 0;       // of the short entry
    uint32_t firstSlot = 0;  // of its first long entry, or slot
};

class Directory {
public:
    // cluster 0: the fixed root of FAT12/16.
    static DriveError Load(Volume& volume, uint32_t cluster, Directory& dir);

    uint32_t Cluster() const { return cluster_; }
    // Files and directories, "." and ".." and the label left out.
    std::vector<DirEntry> Entries() const;
    std::optional<DirEntry> Label() const;
    // The entry a name names, compared without case with its long name and
    // with its short one.
    std::optional<DirEntry> Find(std::string_view name) const;
    bool ShortTaken(const ShortName& name) const;
    // The number of a free run of count slots, the directory grown by
    // zeroed clusters where it has none; DiskFull for a full fixed root.
    DriveError FreeRun(Volume& volume, uint32_t count, uint32_t& first);
    // Writes count slots from first, as one write per cluster.
    DriveError WriteSlots(Volume& volume, uint32_t first, const uint8_t* bytes, uint32_t count);
    const uint8_t* SlotBytes(uint32_t slot) const { return &bytes_[size_t{slot} * kSlotBytes]; }
    uint64_t SlotOffset(const Volume& volume, uint32_t slot) const;
    const std::vector<uint32_t>& Clusters() const { return clusters_; }
    uint32_t SlotCount() const { return static_cast<uint32_t>(bytes_.size() / kSlotBytes); }

private:
    template <class Visit>
    void Walk(Visit visit) const;

    uint32_t cluster_ = 0;
    // Entries by their folded long and short names, built by the first
    // Find after a change: a run that looks up every file it copies costs
    // one walk of the directory, not one per file.
    mutable std::optional<std::unordered_map<std::u32string, DirEntry>> index_;
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> clusters_;  // empty for the fixed root
    uint32_t clusterBytes_ = 0;
};

// The first cluster a short entry names.
uint32_t SlotCluster(const uint8_t* slot);
// The bytes of a short entry.
void PackShort(uint8_t* slot, const ShortName& name, uint8_t caseBits, uint8_t attr, uint32_t stamp, uint32_t cluster,
               uint32_t size);
// The long entries for units, last one first, as they stand before the
// short entry; count() = ceil(units / 13).
std::vector<uint8_t> PackLong(const std::u16string& units, uint8_t checksum);

}  // namespace dos::fat
