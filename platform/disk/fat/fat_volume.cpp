/*
 * Checks a boot sector into a geometry and keeps one copy of the allocation table in memory, on
 * which all chain work is done. Mount loads that copy and counts from it the free clusters and how
 * often each cluster is named. BeginChange must come before the first change and marks the volume
 * dirty. After it, data is written straight to the device, while table changes gather as dirty
 * sectors until CommitTable flushes the data and writes them out. Close commits and sets the clean
 * marks. One failed write or flush stops all later writing.
 */
#include "platform/disk/fat/fat_volume.h"

#include <algorithm>
#include <cstring>

namespace dos::fat {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// These bits of table entry 1 are set while the volume is clean, the opposite sense of the dirty
// bit in the boot sector.
constexpr uint32_t kFat16Clean = 0x8000;
constexpr uint32_t kFat32Clean = 0x08000000;

}  // namespace

std::optional<Geometry> ParseBootSector(const uint8_t* b, uint64_t volumeBytes, std::string& why) {
    Geometry g;
    if (b[0] != 0xEB && b[0] != 0xE9) {
        why = "no FAT boot sector";
        return std::nullopt;
    }
    const uint8_t media = b[21];
    g.bytesPerSector = Le16(b + 11);
    g.sectorsPerCluster = b[13];
    if ((media != 0xF0 && media < 0xF8) || !PowerOfTwo(g.bytesPerSector) || g.bytesPerSector < 512 ||
        g.bytesPerSector > 4096 || !PowerOfTwo(g.sectorsPerCluster)) {
        why = "no FAT boot sector";
        return std::nullopt;
    }
    g.reservedSectors = Le16(b + 14);
    g.fats = b[16];
    g.rootEntries = Le16(b + 17);
    // The 16-bit counts come first, and a zero there sends the reader to the 32-bit field.
    g.totalSectors = Le16(b + 19) != 0 ? Le16(b + 19) : Le32(b + 32);
    g.fatSectors = Le16(b + 22) != 0 ? Le16(b + 22) : Le32(b + 36);
    // A zero 16-bit table size means the FAT32 layout of the boot sector. It must agree below with
    // the type that follows from the cluster count.
    const bool fat32Layout = Le16(b + 22) == 0;
    // Set ahead for the plain refusals below, and cleared once everything has passed.
    why = "inconsistent FAT structures";
    if (g.reservedSectors == 0 || g.fats == 0 || g.fats > 4 || g.fatSectors == 0 || g.totalSectors == 0)
        return std::nullopt;
    const uint64_t rootSectors = (uint64_t{g.rootEntries} * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
    // Computed in 64 bits so that large fields cannot wrap. A floppy with 1 reserved sector, 2
    // tables of 9 and 224 root entries has 1 + 18 + 14 = 33.
    const uint64_t meta = g.reservedSectors + uint64_t{g.fats} * g.fatSectors + rootSectors;
    // Also keeps the subtraction below from going under zero.
    if (meta >= g.totalSectors) return std::nullopt;
    const uint64_t clusters = (g.totalSectors - meta) / g.sectorsPerCluster;
    if (clusters == 0 || clusters > 0x0FFFFFF5) return std::nullopt;
    g.clusterCount = static_cast<uint32_t>(clusters);
    // The cluster count alone decides the type: 2880 sectors less 33, at one sector per cluster,
    // are 2847 clusters and so FAT12.
    g.type = clusters < 4085 ? FatType::Fat12 : clusters < 65525 ? FatType::Fat16 : FatType::Fat32;
    // Clusters are numbered from 2, so the table has two more entries than there are clusters.
    const uint64_t entries = uint64_t{g.clusterCount} + 2;
    const uint64_t tableBytes = g.type == FatType::Fat12   ? (entries * 3 + 1) / 2
                                : g.type == FatType::Fat16 ? entries * 2
                                                           : entries * 4;
    // RawEntry and SetRaw index the table without a check and depend on this. For 2847 clusters
    // FAT12 needs 4274 bytes, and 9 sectors hold 4608.
    if (tableBytes > uint64_t{g.fatSectors} * g.bytesPerSector) return std::nullopt;
    if (g.type == FatType::Fat32) {
        if (!fat32Layout || g.rootEntries != 0) return std::nullopt;
        g.extFlags = Le16(b + 40);
        g.rootCluster = Le32(b + 44);
        g.fsInfoSector = Le16(b + 48);
        if (g.rootCluster < 2 || g.rootCluster > g.MaxCluster()) return std::nullopt;
        // Bit 80 says that only one table is kept up to date, and the low four bits say which.
        if ((g.extFlags & 0x80) && (g.extFlags & 0x0F) >= g.fats) return std::nullopt;
        // The information sector is only a help, so a bad position drops it instead of refusing
        // the volume.
        if (g.fsInfoSector >= g.reservedSectors) g.fsInfoSector = 0;
    } else if (g.rootEntries == 0 || fat32Layout) {
        return std::nullopt;
    }
    if (g.VolumeBytes() > volumeBytes) {
        why = "the image is shorter than its volume (truncated)";
        return std::nullopt;
    }
    why.clear();
    return g;
}

Volume::Volume(std::unique_ptr<BlockDevice> device, const Geometry& geometry)
    : device_(std::move(device)), geo_(geometry) {}

Volume::~Volume() { Close(); }

std::unique_ptr<Volume> Volume::Mount(std::unique_ptr<BlockDevice> device, const Geometry& geometry,
                                      std::string& why) {
    std::unique_ptr<Volume> v(new Volume(std::move(device), geometry));
    const Geometry& g = v->geo_;
    if (g.offset + g.VolumeBytes() > v->device_->Size()) {
        why = "the image is shorter than its volume (truncated)";
        return nullptr;
    }
    // Without the single-table flag the first copy is the one read.
    const uint32_t active = g.type == FatType::Fat32 && (g.extFlags & 0x80) ? (g.extFlags & 0x0F) : 0;
    v->table_.resize(uint64_t{g.fatSectors} * g.bytesPerSector);
    uint8_t boot[512];
    if (v->device_->Read(g.FatOffset(active), v->table_.data(), v->table_.size()) != DriveError::Ok ||
        v->device_->Read(g.offset, boot, sizeof boot) != DriveError::Ok) {
        why = "the image cannot be read";
        return nullptr;
    }
    v->bootDirtyByte_ = g.type == FatType::Fat32 ? 65 : 37;
    const uint32_t fat1 = v->RawEntry(1);
    // Either mark is enough to count the volume as dirty; FAT12 has only the one in the boot
    // sector.
    v->wasDirty_ = (boot[v->bootDirtyByte_] & 1) != 0 || (g.type == FatType::Fat16 && !(fat1 & kFat16Clean)) ||
                   (g.type == FatType::Fat32 && !(fat1 & kFat32Clean));
    // Counts how many table entries point at each cluster. Chain relies on it to find chains that
    // meet or loop, and Extend to pass over clusters still named.
    v->named_.assign(size_t{g.MaxCluster()} + 1, 0);
    for (uint32_t c = 2; c <= g.MaxCluster(); ++c) {
        const uint32_t next = v->Entry(c);
        if (next == 0) ++v->free_;
        v->Name(next, +1);
    }
    return v;
}

uint32_t Volume::RawEntry(uint32_t n) const {
    switch (geo_.type) {
        case FatType::Fat12: {
            // Two FAT12 entries share three bytes: entry 2 is the low 12 bits of bytes 3 and 4,
            // entry 3 the high 12 bits of bytes 4 and 5.
            const size_t at = n + n / 2;
            const uint32_t pair = Le16(&table_[at]);
            return n & 1 ? pair >> 4 : pair & 0xFFF;
        }
        case FatType::Fat16: return Le16(&table_[size_t{n} * 2]);
        case FatType::Fat32: return Le32(&table_[size_t{n} * 4]);
    }
    return 0;
}

void Volume::SetRaw(uint32_t n, uint32_t value) {
    size_t at = 0, width = 0;
    switch (geo_.type) {
        case FatType::Fat12: {
            at = n + n / 2;
            width = 2;
            uint32_t pair = Le16(&table_[at]);
            // The four bits that belong to the neighbouring entry are kept.
            pair = n & 1 ? (pair & 0x000F) | (value & 0xFFF) << 4 : (pair & 0xF000) | (value & 0xFFF);
            table_[at] = static_cast<uint8_t>(pair);
            table_[at + 1] = static_cast<uint8_t>(pair >> 8);
            break;
        }
        case FatType::Fat16:
            at = size_t{n} * 2;
            width = 2;
            table_[at] = static_cast<uint8_t>(value);
            table_[at + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case FatType::Fat32:
            at = size_t{n} * 4;
            width = 4;
            // The top four bits of a FAT32 entry are not part of the cluster number and stay as
            // they were found.
            Put32(&table_[at], (Le32(&table_[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
            break;
    }
    dirtySectors_.insert(static_cast<uint32_t>(at / geo_.bytesPerSector));
    // A FAT12 entry can cross a sector border: with 512-byte sectors entry 341 takes bytes 511 and
    // 512, so sectors 0 and 1 are both marked.
    dirtySectors_.insert(static_cast<uint32_t>((at + width - 1) / geo_.bytesPerSector));
}

uint32_t Volume::Entry(uint32_t cluster) const {
    const uint32_t v = RawEntry(cluster);
    return geo_.type == FatType::Fat32 ? v & 0x0FFFFFFF : v;
}

bool Volume::IsEnd(uint32_t value) const {
    switch (geo_.type) {
        case FatType::Fat12: return value >= 0xFF8;
        case FatType::Fat16: return value >= 0xFFF8;
        case FatType::Fat32: return value >= 0x0FFFFFF8;
    }
    return true;
}

void Volume::Name(uint32_t cluster, int by) {
    // Zero and the end marks are values of table entries but name no cluster, so callers may pass
    // them unchecked.
    if (cluster < 2 || cluster > geo_.MaxCluster()) return;
    uint8_t& n = named_[cluster];
    if (n == 255 || (by < 0 && n == 0)) return;  // too many to count down again
    n = static_cast<uint8_t>(n + by);
}

void Volume::SetEntry(uint32_t cluster, uint32_t value) {
    // The old value has to be read before SetRaw replaces it, or the cluster it named would keep a
    // count too many.
    Name(Entry(cluster), -1);
    Name(value, +1);
    if (value == kEndOfChain)
        value = geo_.type == FatType::Fat12 ? 0xFFF : geo_.type == FatType::Fat16 ? 0xFFFF : kEndOfChain;
    SetRaw(cluster, value);
}

DriveError Volume::Chain(uint32_t first, std::vector<uint32_t>& chain, uint64_t limit) const {
    chain.clear();
    if (first == 0) return DriveError::Ok;
    uint32_t c = first;
    for (;;) {
        // The first cluster may be named by no table entry and each later one by exactly one. In
        // 5, 6, 7 and back to 6, cluster 6 is named twice, so the walk stops there and a loop
        // cannot go on without end.
        if (c < 2 || c > geo_.MaxCluster() || chain.size() >= limit || chain.size() >= geo_.clusterCount ||
            named_[c] != (c == first ? 0 : 1))
            return DriveError::GeneralFailure;
        chain.push_back(c);
        const uint32_t next = Entry(c);
        if (IsEnd(next)) return DriveError::Ok;
        c = next;  // a free (0) or bad cluster fails the range check or the next
        if (c == 0 || (geo_.type == FatType::Fat12   ? c == 0xFF7
                       : geo_.type == FatType::Fat16 ? c == 0xFFF7
                                                     : c == 0x0FFFFFF7))
            return DriveError::GeneralFailure;
    }
}

DriveError Volume::Extend(std::vector<uint32_t>& chain, uint32_t count) {
    if (count == 0) return DriveError::Ok;
    if (count > free_) return DriveError::DiskFull;
    std::vector<uint32_t> taken;
    uint32_t c = nextFree_;
    // Starts where the last search stopped and wraps round to 2, looking at no more clusters than
    // the volume has.
    for (uint32_t scanned = 0; taken.size() < count && scanned < geo_.clusterCount; ++scanned) {
        if (c < 2 || c > geo_.MaxCluster()) c = 2;
        // A free cluster that a damaged chain still names is left to it.
        if (Entry(c) == 0 && named_[c] == 0) taken.push_back(c);
        ++c;
    }
    // free_ also counts the clusters passed over above, so the search can come up short; nothing
    // has been changed by then.
    if (taken.size() < count) return DriveError::DiskFull;
    // Adding 9 and 10 to a chain ending in 5 sets 9 to 10, 10 to the end mark, and then 5 to 9.
    for (size_t i = 0; i < taken.size(); ++i) SetEntry(taken[i], i + 1 < taken.size() ? taken[i + 1] : kEndOfChain);
    if (!chain.empty()) SetEntry(chain.back(), taken.front());
    chain.insert(chain.end(), taken.begin(), taken.end());
    free_ -= count;
    nextFree_ = c;
    return DriveError::Ok;
}

void Volume::Release(const std::vector<uint32_t>& chain) {
    for (uint32_t c : chain) {
        // A cluster already free is skipped, so that free_ does not count it twice.
        if (Entry(c) == 0) continue;
        SetEntry(c, 0);
        ++free_;
    }
}

void Volume::Truncate(std::vector<uint32_t>& chain, size_t keep) {
    if (keep >= chain.size()) return;
    Release(std::vector<uint32_t>(chain.begin() + static_cast<long>(keep), chain.end()));
    chain.resize(keep);
    // This also takes back the last count on the first released cluster, which Extend would
    // otherwise go on passing over. With keep at 0 there is no cluster left to mark.
    if (!chain.empty()) SetEntry(chain.back(), kEndOfChain);
}

DriveError Volume::Fail(DriveError e) {
    // A device that failed a write is not trusted with another.
    if (e != DriveError::Ok) failed_ = true;
    return e;
}

DriveError Volume::CanWrite() const {
    return !device_->Writable() || failed_ ? DriveError::WriteProtected : DriveError::Ok;
}

DriveError Volume::Write(uint64_t offset, const void* buffer, size_t bytes) {
    if (DriveError e = CanWrite(); e != DriveError::Ok) return e;
    unflushed_ = true;
    return Fail(device_->Write(offset, buffer, bytes));
}

DriveError Volume::Read(uint64_t offset, void* buffer, size_t bytes) { return device_->Read(offset, buffer, bytes); }

DriveError Volume::Barrier() {
    if (DriveError e = CanWrite(); e != DriveError::Ok) return e;
    // Nothing written since the last flush means nothing to wait for, so callers may ask for a
    // barrier freely.
    if (!unflushed_) return DriveError::Ok;
    unflushed_ = false;
    return Fail(device_->Flush());
}

DriveError Volume::CommitTable() {
    if (dirtySectors_.empty()) return Barrier();
    // The data goes first, so that the table on the device does not chain clusters whose contents
    // have not arrived.
    if (DriveError e = Barrier(); e != DriveError::Ok) return e;
    const bool single = geo_.type == FatType::Fat32 && (geo_.extFlags & 0x80);
    const uint32_t active = single ? (geo_.extFlags & 0x0F) : 0;
    const uint32_t bps = geo_.bytesPerSector;
    std::vector<uint32_t> copies;
    copies.push_back(active);
    if (!single)
        for (uint32_t copy = 1; copy < geo_.fats; ++copy) copies.push_back(copy);
    for (uint32_t copy : copies) {
        // Runs of neighbouring sectors go in one write.
        for (auto it = dirtySectors_.begin(); it != dirtySectors_.end();) {
            // Dirty sectors 3, 4, 5 and 9 go out as two writes, 3 to 5 and then 9.
            auto end = it;
            uint32_t last = *it;
            while (std::next(end) != dirtySectors_.end() && *std::next(end) == last + 1) last = *++end;
            const uint64_t at = uint64_t{*it} * bps;
            if (DriveError e = Write(geo_.FatOffset(copy) + at, &table_[at], size_t{last - *it + 1} * bps);
                e != DriveError::Ok)
                return e;
            it = std::next(end);
        }
        // Each copy is flushed before the next is begun, so a crash does not catch two copies half
        // written.
        if (DriveError e = Barrier(); e != DriveError::Ok) return e;
    }
    dirtySectors_.clear();
    return DriveError::Ok;
}

DriveError Volume::WriteMarks(bool clean) {
    uint8_t boot[512];
    if (DriveError e = device_->Read(geo_.offset, boot, sizeof boot); e != DriveError::Ok) return Fail(e);
    if (geo_.type == FatType::Fat32 && geo_.fsInfoSector != 0) {
        const uint64_t at = geo_.offset + uint64_t{geo_.fsInfoSector} * geo_.bytesPerSector;
        uint8_t info[512];
        if (DriveError e = device_->Read(at, info, sizeof info); e != DriveError::Ok) return Fail(e);
        if (Le32(info) == 0x41615252 && Le32(info + 484) == 0x61417272) {
            // Unknown while the run changes the volume, exact after it.
            Put32(info + 488, clean ? free_ : 0xFFFFFFFF);
            // A search position past the last cluster is stored as unknown.
            Put32(info + 492, clean && nextFree_ <= geo_.MaxCluster() ? nextFree_ : 0xFFFFFFFF);
            if (DriveError e = Write(at, info, sizeof info); e != DriveError::Ok) return e;
        }
    }
    if (wasDirty_) return Barrier();  // found dirty: left for a checker to see
    // FAT12 has no such bit in its table, so there the boot sector's byte is the only mark.
    if (geo_.type != FatType::Fat12) {
        const uint32_t bit = geo_.type == FatType::Fat16 ? kFat16Clean : kFat32Clean;
        const uint32_t raw = RawEntry(1);
        SetRaw(1, clean ? raw | bit : raw & ~bit);
    }
    if (clean) {
        // The table's mark first, the boot sector's last.
        if (DriveError e = CommitTable(); e != DriveError::Ok) return e;
        boot[bootDirtyByte_] = static_cast<uint8_t>(boot[bootDirtyByte_] & ~1);
        if (DriveError e = Write(geo_.offset + bootDirtyByte_, &boot[bootDirtyByte_], 1); e != DriveError::Ok)
            return e;
        return Barrier();
    }
    // The reverse of the clean order: the boot sector's mark goes first. A crash between the two
    // steps thus leaves the boot sector saying dirty in both directions.
    boot[bootDirtyByte_] = static_cast<uint8_t>(boot[bootDirtyByte_] | 1);
    if (DriveError e = Write(geo_.offset + bootDirtyByte_, &boot[bootDirtyByte_], 1); e != DriveError::Ok) return e;
    return CommitTable();
}

DriveError Volume::BeginChange() {
    if (DriveError e = CanWrite(); e != DriveError::Ok) return e;
    if (changing_) return DriveError::Ok;
    if (DriveError e = WriteMarks(false); e != DriveError::Ok) return e;
    // Set only once the marks are on the device, so a change cannot go ahead on a volume that
    // still says it is clean.
    changing_ = true;
    return DriveError::Ok;
}

DriveError Volume::Close() {
    // A volume that was not changed gets no write at all. After a failure the clean marks are not
    // set, and the caller gets an error.
    if (!changing_ || CanWrite() != DriveError::Ok) return failed_ ? DriveError::GeneralFailure : DriveError::Ok;
    // All table changes must be on the device before anything says the volume is clean.
    if (DriveError e = CommitTable(); e != DriveError::Ok) return e;
    if (DriveError e = WriteMarks(true); e != DriveError::Ok) return e;
    // Makes the destructor's second Close do nothing, and lets a later BeginChange mark the volume
    // dirty again.
    changing_ = false;
    return DriveError::Ok;
}

}  // namespace dos::fat
