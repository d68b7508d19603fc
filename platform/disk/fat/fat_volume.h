#pragma once
// One FAT12, FAT16 or FAT32 volume on a block device: its geometry, the
// allocation table held in memory, cluster reads and writes, the dirty marks
// and the order in which changes reach the device. A change of the table is
// kept in memory until CommitTable writes it, the first copy and then the
// others, each after a flush, so that the data it points at is on the device
// before any table names it.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/fat/block_device.h"

namespace dos::fat {

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

inline constexpr uint32_t kEndOfChain = 0x0FFFFFFF;

struct Geometry {
    uint64_t offset = 0;  // of the volume on the device
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fats = 0;
    uint32_t rootEntries = 0;  // FAT12/16: slots of the fixed root directory
    uint64_t totalSectors = 0;
    uint32_t fatSectors = 0;
    uint32_t rootCluster = 0;   // FAT32
    uint32_t fsInfoSector = 0;  // FAT32; 0 when there is none
    uint16_t extFlags = 0;      // FAT32: bit 7 set means one active FAT, bits 0-3 which
    uint32_t clusterCount = 0;
    FatType type = FatType::Fat12;
    uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
    uint64_t FatOffset(uint32_t copy) const {
        return offset + (uint64_t{reservedSectors} + uint64_t{copy} * fatSectors) * bytesPerSector;
    }
    uint64_t RootOffset() const { return FatOffset(fats); }
    uint64_t RootBytes() const { return uint64_t{rootEntries} * 32; }
    uint64_t DataOffset() const {
        const uint64_t rootSectors = (RootBytes() + bytesPerSector - 1) / bytesPerSector;
        return RootOffset() + rootSectors * bytesPerSector;
    }
    uint64_t ClusterOffset(uint32_t cluster) const { return DataOffset() + uint64_t{cluster - 2} * ClusterBytes(); }
    uint32_t MaxCluster() const { return clusterCount + 1; }
    uint64_t VolumeBytes() const { return totalSectors * bytesPerSector; }
};

// The geometry a boot sector describes, checked against a volume of
// volumeBytes; nothing and the reason when it is no FAT volume or an
// inconsistent one.
std::optional<Geometry> ParseBootSector(const uint8_t* sector, uint64_t volumeBytes, std::string& why);

class Volume {
public:
    // Reads the tables of a volume at geometry.offset; nothing and the
    // reason when they cannot be read or the image is too short.
    static std::unique_ptr<Volume> Mount(std::unique_ptr<BlockDevice> device, const Geometry& geometry,
                                         std::string& why);
    ~Volume();

    const Geometry& Geo() const { return geo_; }
    BlockDevice& Device() { return *device_; }
    uint32_t FreeClusters() const { return free_; }

    // --- the table, as in memory
    uint32_t Entry(uint32_t cluster) const;
    bool IsEnd(uint32_t value) const;
    // The clusters of a chain from first, checked: GeneralFailure for a
    // chain that loops, leaves the volume, meets a free or bad cluster, is
    // longer than limit clusters, or shares a cluster with another chain
    // (first named by a table entry too, or a cluster named by two).
    DriveError Chain(uint32_t first, std::vector<uint32_t>& chain, uint64_t limit) const;
    // count free clusters, linked to each other and after the last of chain
    // (if any), appended to it; DiskFull when there are not enough.
    DriveError Extend(std::vector<uint32_t>& chain, uint32_t count);
    // Gives the clusters back; written at the next CommitTable.
    void Release(const std::vector<uint32_t>& chain);
    void Truncate(std::vector<uint32_t>& chain, size_t keep);

    // --- writing, in order. Every write goes through these, which refuse
    // once the volume is write-protected or a write has failed.
    DriveError CanWrite() const;
    // The dirty marks, on the first change of the run.
    DriveError BeginChange();
    DriveError Write(uint64_t offset, const void* buffer, size_t bytes);
    DriveError Read(uint64_t offset, void* buffer, size_t bytes);
    // A flush, where anything was written since the last.
    DriveError Barrier();
    // Data first, then each copy of the table that changed, a flush after
    // each step; a flush alone where the table is unchanged.
    DriveError CommitTable();
    // Writes what is left, the exact free count and the clean marks.
    DriveError Close();
    bool Failed() const { return failed_; }

private:
    Volume(std::unique_ptr<BlockDevice> device, const Geometry& geometry);
    void SetEntry(uint32_t cluster, uint32_t value);
    // Counts cluster (where it is one) as named by one entry more or less.
    void Name(uint32_t cluster, int by);
    DriveError Fail(DriveError e);
    DriveError WriteMarks(bool clean);
    uint32_t RawEntry(uint32_t index) const;
    void SetRaw(uint32_t index, uint32_t value);

    std::unique_ptr<BlockDevice> device_;
    Geometry geo_;
    std::vector<uint8_t> table_;  // the first (or active) copy
    // For each cluster, how many table entries name it (255: at least that
    // many): more than one, or any for a chain's first, is a cross-link.
    std::vector<uint8_t> named_;
    std::set<uint32_t> dirtySectors_;  // of the table, by index
    uint32_t free_ = 0;
    uint32_t nextFree_ = 2;
    bool changing_ = false;  // the dirty marks are on the device
    bool wasDirty_ = false;  // found dirty at mount: left so
    bool failed_ = false;
    bool unflushed_ = false;  // written since the last flush
    uint8_t bootDirtyByte_ = 0;
};

}  // namespace dos::fat
