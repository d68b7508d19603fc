/*
 * Holds one FAT directory as a copy of its slots in memory and converts between raw slots and
 * entries with long names. Load fills the copy, and Walk decodes it for listings, the label and
 * lookups by name. To add an entry, FreeRun finds or makes room and WriteSlots then puts packed
 * slots into both the copy and the device. An empty cluster list marks the fixed root, which
 * cannot grow. The name index is built by the first Find and dropped by Load and WriteSlots,
 * because it holds copies of entries that would otherwise go stale.
 */
#include "platform/disk/fat/fat_dir.h"

#include <algorithm>
#include <cstring>

namespace dos::fat {
namespace {

// Fields are put together byte by byte, low byte first, so neither the host's byte order nor the
// alignment of p matters.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Keeps the low 16 bits of v and drops the rest, which lets PackShort pass a whole stamp or
// cluster number to store its lower half.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Where the 13 units of a long entry lie in it.
constexpr int kUnitAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// A FAT directory holds at most 65536 slots.
constexpr uint32_t kMaxSlots = 65536;

}  // namespace

// Cluster 0 stands for the fixed root, read in one piece from its own area; any other number
// starts a chain that is read cluster by cluster. After an error dir may be half filled, so it is
// usable only after Ok.
DriveError Directory::Load(Volume& volume, uint32_t cluster, Directory& dir) {
    const Geometry& g = volume.Geo();
    dir.cluster_ = cluster;
    dir.index_.reset();
    dir.clusters_.clear();
    dir.clusterBytes_ = g.ClusterBytes();
    if (cluster == 0) {
        dir.bytes_.resize(g.RootBytes());
        return volume.Read(g.RootOffset(), dir.bytes_.data(), dir.bytes_.size());
    }
    // The most clusters a directory of kMaxSlots can take, and at least one. With 32-byte slots
    // and 4096-byte clusters that is 65536 * 32 / 4096 = 512.
    const uint64_t limit = std::max<uint64_t>(1, uint64_t{kMaxSlots} * kSlotBytes / g.ClusterBytes());
    if (DriveError e = volume.Chain(cluster, dir.clusters_, limit); e != DriveError::Ok) return e;
    if (dir.clusters_.empty()) return DriveError::GeneralFailure;
    dir.bytes_.resize(dir.clusters_.size() * size_t{g.ClusterBytes()});
    for (size_t i = 0; i < dir.clusters_.size(); ++i)
        if (DriveError e =
                volume.Read(g.ClusterOffset(dir.clusters_[i]), &dir.bytes_[i * g.ClusterBytes()], g.ClusterBytes());
            e != DriveError::Ok)
            return e;
    return DriveError::Ok;
}

// Clusters of a chain need not be neighbours on the device, so the slot's byte position picks the
// cluster first. With 32-byte slots and 2048-byte clusters, slot 70 is at byte 2240: 192 bytes
// into the second cluster.
uint64_t Directory::SlotOffset(const Volume& volume, uint32_t slot) const {
    const Geometry& g = volume.Geo();
    const uint64_t at = uint64_t{slot} * kSlotBytes;
    if (clusters_.empty()) return g.RootOffset() + at;
    return g.ClusterOffset(clusters_[at / clusterBytes_]) + at % clusterBytes_;
}

// Visits every short entry in use, with its long name where a complete
// run of long entries of its checksum stands right before it.
template <class Visit>
void Directory::Walk(Visit visit) const {
    // A long name is stored last part first, so units is filled from its end. A 20-unit name has
    // entries 0x42 and 0x01: the first sets 26 units and fills 13 to 25, the second fills 0 to 12.
    // expect goes 2, 1, then -1, which tells a finished run from no run at all.
    std::u16string units;
    int expect = 0;  // the next order number of the run, 0: none
    uint8_t sum = 0;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < SlotCount(); ++i) {
        const uint8_t* s = SlotBytes(i);
        if (s[0] == 0) break;
        if (s[0] == kDeleted) {
            expect = 0;
            continue;
        }
        if ((s[11] & 0x3F) == kLongAttr) {
            const int order = s[0] & 0x3F;
            if (s[0] & 0x40) {
                // Order 0 would leave no room for the units, and 20 entries already hold 260 of
                // them.
                if (order == 0 || order > 20) {
                    expect = 0;
                    continue;
                }
                units.assign(size_t(order) * 13, u'\0');
                sum = s[13];
                runStart = i;
                expect = order;
            }
            // A gap, a wrong order or another checksum drops the whole run, so its short entry is
            // shown by its alias.
            if (expect == 0 || order != expect || s[13] != sum) {
                expect = 0;
                continue;
            }
            for (int k = 0; k < 13; ++k)
                units[size_t(order - 1) * 13 + size_t(k)] = static_cast<char16_t>(Le16(s + kUnitAt[k]));
            --expect;
            if (expect == 0) expect = -1;  // complete: the short entry comes next
            continue;
        }
        DirEntry e;
        std::copy(s, s + 11, e.shortName.begin());
        e.caseBits = s[12];
        e.attr = s[11];
        // Date in the upper half, time in the lower, as PackShort writes them.
        e.stamp = uint32_t{Le16(s + 24)} << 16 | Le16(s + 22);
        e.size = Le32(s + 28);
        e.cluster = SlotCluster(s);
        e.slot = i;
        e.firstSlot = i;
        // The checksum ties the run to this short name. A mismatch means the short entry was
        // changed without its long entries, which are then ignored.
        if (expect == -1 && Checksum(e.shortName) == sum) {
            // A name that fills its last entry exactly has no terminator; find then gives npos and
            // substr takes all the units.
            const size_t end = units.find(u'\0');
            e.name = Utf16ToUtf8(units.substr(0, end));
            // Set even when the name is refused below, so that the entry still spans its long
            // slots.
            e.firstSlot = runStart;
            // A long name no tool may write (a separator, a control
            // character, "..") would be a path, not a name: the alias stands.
            std::u16string storable;
            if (!StorableName(e.name, storable)) e.name.clear();
        }
        if (e.name.empty()) e.name = ShortDisplay(e.shortName, e.caseBits);
        expect = 0;
        visit(e);
    }
}

std::vector<DirEntry> Directory::Entries() const {
    std::vector<DirEntry> out;
    Walk([&](const DirEntry& e) {
        if (e.attr & attr::Volume) return;
        if (e.shortName[0] == '.') return;  // "." and ".."
        out.push_back(e);
    });
    return out;
}

std::optional<DirEntry> Directory::Label() const {
    std::optional<DirEntry> label;
    Walk([&](const DirEntry& e) {
        // The directory bit must be clear as well, and the first such entry wins.
        if ((e.attr & (attr::Volume | attr::Directory)) == attr::Volume && !label) label = e;
    });
    return label;
}

// Looks up long names and aliases without regard to case. emplace leaves an existing key alone, so
// the earlier of two entries with equal names is the one found.
std::optional<DirEntry> Directory::Find(std::string_view name) const {
    if (!index_) {
        index_.emplace();
        std::vector<DirEntry> entries;
        Walk([&](const DirEntry& e) {
            if ((e.attr & attr::Volume) || e.shortName[0] == '.') return;
            index_->emplace(Folded(e.name), e);
            entries.push_back(e);
        });
        // Aliases after every name: where a file's long name is another's
        // alias ("report~1.txt" next to "Report for the board.txt"), the
        // name is that file's.
        for (const DirEntry& e : entries) index_->emplace(Folded(ShortDisplay(e.shortName, 0)), e);
    }
    const auto it = index_->find(Folded(name));
    if (it == index_->end()) return std::nullopt;
    return it->second;
}

// Compares the raw 11 bytes, so "." and ".." and a volume label count as taken too.
bool Directory::ShortTaken(const ShortName& name) const {
    for (uint32_t i = 0; i < SlotCount(); ++i) {
        const uint8_t* s = SlotBytes(i);
        if (s[0] == 0) break;
        if (s[0] == kDeleted || (s[11] & 0x3F) == kLongAttr) continue;
        if (std::equal(name.begin(), name.end(), s)) return true;
    }
    return false;
}

DriveError Directory::FreeRun(Volume& volume, uint32_t count, uint32_t& first) {
    uint32_t run = 0;
    bool ended = false;  // every slot from the first never-used one is free
    for (uint32_t i = 0; i < SlotCount(); ++i) {
        const uint8_t b = SlotBytes(i)[0];
        ended = ended || b == 0;
        // Free slots are counted across cluster borders; a slot in use starts the count again. If
        // the loop ends without success, run is the length of the free tail.
        run = ended || b == kDeleted ? run + 1 : 0;
        if (run == count) {
            first = i + 1 - count;
            return DriveError::Ok;
        }
    }
    if (clusters_.empty()) return DriveError::DiskFull;  // the fixed root is full
    const uint32_t perCluster = clusterBytes_ / kSlotBytes;
    // Only what the free tail lacks is added, rounded up to whole clusters: for count 3, run 1 and
    // 64 slots a cluster, (2 + 63) / 64 = 1.
    const uint32_t more = (count - run + perCluster - 1) / perCluster;
    if (SlotCount() + more * perCluster > kMaxSlots) return DriveError::DiskFull;
    // Extend works on a copy, so this object keeps describing the old directory until the new
    // clusters are ready.
    std::vector<uint32_t> grown = clusters_;
    if (DriveError e = volume.Extend(grown, more); e != DriveError::Ok) return e;
    // New clusters are zeroed on the device before the table links them.
    const std::vector<uint8_t> zero(clusterBytes_, 0);
    for (size_t i = clusters_.size(); i < grown.size(); ++i) {
        if (DriveError e = volume.Write(volume.Geo().ClusterOffset(grown[i]), zero.data(), zero.size());
            e != DriveError::Ok) {
            volume.Truncate(grown, clusters_.size());
            return e;
        }
    }
    if (DriveError e = volume.CommitTable(); e != DriveError::Ok) return e;
    // Must come before the resize, while SlotCount() is still the old count: with 128 slots and a
    // free tail of 1, the run starts at slot 127. The index may stay, since the added slots hold
    // no entries.
    first = SlotCount() - run;
    clusters_ = std::move(grown);
    bytes_.resize(clusters_.size() * size_t{clusterBytes_}, 0);
    return DriveError::Ok;
}

// The caller must keep first + count within SlotCount(); nothing here checks it.
DriveError Directory::WriteSlots(Volume& volume, uint32_t first, const uint8_t* bytes, uint32_t count) {
    index_.reset();
    uint8_t* at = &bytes_[size_t{first} * kSlotBytes];
    const std::vector<uint8_t> before(at, at + size_t{count} * kSlotBytes);
    std::memcpy(at, bytes, before.size());
    const uint32_t perCluster = clusters_.empty() ? SlotCount() : clusterBytes_ / kSlotBytes;
    for (uint32_t i = first; i < first + count;) {
        // Each write stops at a cluster border, as the next cluster may lie elsewhere. With 64
        // slots a cluster, 4 slots from 62 go out as 62 to 63 and 64 to 65; the fixed root counts
        // as one cluster.
        const uint32_t end = std::min(first + count, (i / perCluster + 1) * perCluster);
        if (DriveError e =
                volume.Write(SlotOffset(volume, i), &bytes_[size_t{i} * kSlotBytes], size_t{end - i} * kSlotBytes);
            e != DriveError::Ok) {
            // What the device did not take is not shown either.
            std::memcpy(at, before.data(), before.size());
            return e;
        }
        i = end;
    }
    return DriveError::Ok;
}

// The number is stored in two halves: 1 at byte 20 and 5 at byte 26 give 0x10005, or 65541.
uint32_t SlotCluster(const uint8_t* slot) { return uint32_t{Le16(slot + 20)} << 16 | Le16(slot + 26); }

void PackShort(uint8_t* s, const ShortName& name, uint8_t caseBits, uint8_t attributes, uint32_t stamp,
               uint32_t cluster, uint32_t size) {
    // Byte 13 is not set below and relies on this for its zero.
    std::memset(s, 0, kSlotBytes);
    std::copy(name.begin(), name.end(), s);
    s[11] = attributes;
    s[12] = caseBits;
    // Created and last accessed when written: the same stamp.
    Put16(s + 14, stamp);
    Put16(s + 16, stamp >> 16);
    // The last access has room for a date only, without a time.
    Put16(s + 18, stamp >> 16);
    Put16(s + 20, cluster >> 16);
    Put16(s + 22, stamp);
    Put16(s + 24, stamp >> 16);
    Put16(s + 26, cluster);
    Put32(s + 28, size);
}

// Gives the slots in disk order, highest part first, to stand right before the short entry whose
// checksum they carry. Walk refuses more than 20 entries, so units must not exceed 260; an empty
// name gives no slots.
std::vector<uint8_t> PackLong(const std::u16string& units, uint8_t checksum) {
    const size_t count = (units.size() + 12) / 13;
    std::vector<uint8_t> out(count * kSlotBytes, 0);
    for (size_t n = count; n >= 1; --n) {
        uint8_t* s = &out[(count - n) * kSlotBytes];
        s[0] = static_cast<uint8_t>(n | (n == count ? 0x40 : 0));
        s[11] = kLongAttr;
        s[13] = checksum;
        for (size_t k = 0; k < 13; ++k) {
            const size_t at = (n - 1) * 13 + k;
            // The name is followed by one zero and then 0xFFFF up to the end of the entry. For 20
            // units, the entry of units 13 to 25 has its zero at 20 and filler from 21; a name of
            // exactly 13 units gets neither.
            const uint32_t unit = at < units.size() ? units[at] : at == units.size() ? 0 : 0xFFFF;
            Put16(s + kUnitAt[k], unit);
        }
    }
    return out;
}

}  // namespace dos::fat
