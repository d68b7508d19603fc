// The drive backend on a FAT volume. Paths are walked from the root or a
// held directory by name, without case; listings keep the on-disk order.
// Every change reaches the device in an order that leaves the old state
// whole at any cut: data, then each copy of the table, then the entries,
// with a flush between the steps; what is taken out of a directory goes
// first and its clusters are freed last.
#include "platform/disk/fat/fat_drive.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "platform/disk/fat/fat_state.h"
#include "platform/disk/fat/image_probe.h"

namespace dos {
namespace fat {

// Taken afresh at each call, so a caller that needs one stamp for several entries, as MakeDir does
// for the new directory's entry and its "." and "..", calls it once and passes the value on.
uint32_t NowStamp() { return StampFromUnixTime(static_cast<int64_t>(std::time(nullptr))); }

// Only FAT32 keeps its root in a cluster chain. The fixed root of the other types goes by 0, the
// number Directory::Load takes for it.
uint32_t State::Root() const { return volume->Geo().type == FatType::Fat32 ? volume->Geo().rootCluster : 0; }

// Hands out the one cached copy of a directory, loading it on first use. Changes made through the
// pointer are seen by the next caller. A failed load leaves nothing in the map, so a later call
// tries the device again. The pointer is of no use once the entry is erased from dirs, as
// RemoveDir does.
DriveError State::Dir(uint32_t cluster, Directory*& dir) {
    cluster = DirRef(cluster);
    auto it = dirs.find(cluster);
    if (it == dirs.end()) {
        Directory loaded;
        if (DriveError e = Directory::Load(*volume, cluster, loaded); e != DriveError::Ok) return e;
        it = dirs.emplace(cluster, std::move(loaded)).first;
    }
    dir = &it->second;
    return DriveError::Ok;
}

// Identities: directories by their first cluster, files by where their
// short entry stands, files without names by a serial; three ranges that
// never meet.
FileIdentity State::DirId(uint32_t cluster) const {
    return {tag, uint64_t{1} << 62 | (DirRef(cluster) == Root() ? 0 : cluster), 0};
}
// The 1 added to the offset keeps a real file apart from the 0 returned when its directory cannot
// be read: an entry at byte 0x4C20 gives 0x4C21. Since the slot decides the identity, a file keeps
// it through a rewrite of its entry.
FileIdentity State::FileId(const Location& at) {
    Directory* dir = nullptr;
    if (Dir(at.dir, dir) != DriveError::Ok) return {tag, 0, 0};
    return {tag, dir->SlotOffset(*volume, at.slot) + 1, 0};
}
FileIdentity State::UnnamedId(uint64_t serial) const { return {tag, uint64_t{1} << 61 | serial, 0}; }

// The location must be that of this very entry: a file's identity is made from it, while a
// directory's comes from its first cluster. Whatever size a directory's entry holds is reported as
// 0.
DriveEntry State::Describe(const DirEntry& e, const Location& at) {
    DriveEntry out;
    out.name = e.name;
    out.attr = e.attr;
    out.time = e.stamp;
    const bool isDir = (e.attr & attr::Directory) != 0;
    out.size = isDir ? 0 : e.size;
    out.id = isDir ? DirId(e.cluster) : FileId(at);
    return out;
}

namespace {

// Holds a cluster number and not the loaded Directory, so it does not keep the directory in being;
// Resolve therefore tests the number again at each use.
struct HeldDir final : DriveDir {
    explicit HeldDir(uint32_t c) : cluster(c) {}
    uint32_t cluster;
};

}  // namespace

// Walks the first count names of the path, starting at the held directory if there is one and else
// at the root. Lookup leaves out the last name, which need not exist; callers that want a
// directory pass the full length.
DriveError State::Resolve(const DriveAt& at, size_t count, uint32_t& cluster) {
    cluster = Root();
    if (const auto* held = dynamic_cast<const HeldDir*>(at.base.get())) {
        cluster = held->cluster;
        // A directory removed meanwhile is gone, whatever its clusters hold.
        if (cluster != Root() && (cluster > volume->Geo().MaxCluster() || volume->Entry(cluster) == 0))
            return DriveError::PathNotFound;
    }
    for (size_t i = 0; i < count; ++i) {
        Directory* dir = nullptr;
        if (DriveError e = Dir(cluster, dir); e != DriveError::Ok) return e;
        const auto found = dir->Find(at.path[i]);
        // Cluster 0 in a subdirectory's entry would lead back to the root, so it is refused like a
        // missing name.
        if (!found || !(found->attr & attr::Directory) || found->cluster == 0) return DriveError::PathNotFound;
        // Must pass before the child's path length is recorded and the walk moves on, or a
        // directory that contains itself would be entered.
        if (DriveError e = Descend(DirRef(cluster), found->cluster); e != DriveError::Ok) return e;
        // Length of the path in short names, with one backslash before each: from 0 at the root,
        // GAMES gives 0 + 1 + 5 = 6 and DOOM below it 6 + 1 + 4 = 11. AddEntry builds on this
        // number to hold new names to the DOS limit.
        pathChars[found->cluster] = pathChars[DirRef(cluster)] + 1 + ShortDisplay(found->shortName, 0).size();
        cluster = found->cluster;
    }
    return DriveError::Ok;
}

// Records which directory a child was entered from and refuses one that is its own ancestor. With
// 5 in the root and 9 in 5, an entry in 9 that names 5 is checked against 9, 5 and the root; 5 is
// among them, so the walk ends in GeneralFailure.
DriveError State::Descend(uint32_t parent, uint32_t child) {
    // A pair already recorded has passed the check below, so walking the same path again costs one
    // look into the map.
    if (const auto it = parents.find(child); it != parents.end() && it->second == parent) return DriveError::Ok;
    // The way up as the walks found it; never longer than the directories
    // known, whatever the map holds.
    std::set<uint32_t> above;
    // The set serves twice: it collects the ancestors, and its failed insert ends the loop should
    // the recorded parents themselves form a ring.
    for (uint32_t at = parent; above.insert(at).second && at != Root();) {
        const auto up = parents.find(at);
        if (up == parents.end()) break;
        at = up->second;
    }
    if (child == Root() || above.count(child)) return DriveError::GeneralFailure;
    parents[child] = parent;
    return DriveError::Ok;
}

// Finds the directory that holds the last name and then the name itself. Ok with found left empty
// means that the directory is there and the name is not; whether that is an error is for the
// caller to say.
DriveError State::Lookup(const DriveAt& at, uint32_t& cluster, std::optional<DirEntry>& found) {
    found.reset();
    // An empty path has no last name, and size() - 1 below would wrap round.
    if (at.path.empty()) return DriveError::NotFound;
    if (DriveError e = Resolve(at, at.path.size() - 1, cluster); e != DriveError::Ok) return e;
    Directory* dir = nullptr;
    if (DriveError e = Dir(cluster, dir); e != DriveError::Ok) return e;
    found = dir->Find(at.path.back());
    return DriveError::Ok;
}

// The limit passed on is the volume's whole cluster count, since a chain that visits no cluster
// twice cannot be longer.
DriveError State::ChainOf(const DirEntry& entry, std::vector<uint32_t>& chain) const {
    return volume->Chain(entry.cluster, chain, volume->Geo().clusterCount);
}

// Counts, for each cluster, how many entries name it as their first. Unshared uses the counts to
// find chains that run into one another. Entries() leaves out "." and "..", which would otherwise
// count a directory and its parent again.
DriveError State::CountFirsts() {
    firsts.emplace();
    // No entry is expected to name a FAT32 root, so it gets its one claim here; an entry that
    // names it too brings the count to 2.
    if (Root() != 0) (*firsts)[Root()] = 1;
    // Without recursion, and each directory once: a damaged tree may be
    // deep or lead back into itself. A directory not read so far is read
    // for the count alone and not kept, so that a volume of many
    // directories costs one at a time.
    std::set<uint32_t> walked{DirRef(Root())};
    std::vector<uint32_t> pending{Root()};
    while (!pending.empty()) {
        const uint32_t at = pending.back();
        pending.pop_back();
        // Declared inside the loop so that its memory goes before the next directory is read. A
        // copy in dirs is preferred below, as it is kept in step with the writes.
        Directory loaded;
        const Directory* dir = nullptr;
        if (const auto it = dirs.find(DirRef(at)); it != dirs.end()) {
            dir = &it->second;
        } else if (DriveError e = Directory::Load(*volume, DirRef(at), loaded); e == DriveError::Ok) {
            dir = &loaded;
        } else {
            // What a directory that cannot be read names stays unknown, and
            // any chain might be one of them: no count at all.
            firsts.reset();
            return e;
        }
        for (const DirEntry& e : dir->Entries()) {
            if (e.cluster == 0) continue;
            // Counted before the test for a directory already walked: two entries naming the same
            // directory must give 2, though its contents are counted once.
            ++(*firsts)[e.cluster];
            if ((e.attr & attr::Directory) && walked.insert(e.cluster).second) pending.push_back(e.cluster);
        }
    }
    return DriveError::Ok;
}

// Keeps the counts in step when an entry is written or removed. Before the first count there is
// nothing to adjust, as CountFirsts will read the directories as they then stand. Cluster 0
// belongs to an empty file and is not counted.
void State::Named(uint32_t first, int by) {
    if (!firsts || first == 0) return;
    // The lookup itself creates a 0 for a cluster not yet counted, which the erase at the end
    // takes away again.
    uint32_t& count = (*firsts)[first];
    if (by > 0) {
        ++count;
    } else if (count > 0) {
        --count;
    }
    if (count == 0) firsts->erase(first);
}

// Refuses a chain when another entry starts on one of its clusters, as changing or freeing it
// would then harm that entry's data. For the chain 5, 6, 7 a count of 2 on 5 or of 1 on 6 is
// enough. The first call may walk the whole directory tree; later ones use the counts kept by
// Named.
DriveError State::Unshared(const std::vector<uint32_t>& chain) {
    if (chain.empty()) return DriveError::Ok;
    if (!firsts) {
        if (DriveError e = CountFirsts(); e != DriveError::Ok) return e;
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto it = firsts->find(chain[i]);
        // The chain's own entry names its first cluster.
        const uint32_t own = i == 0 ? 1 : 0;
        if (it != firsts->end() && it->second > own) return DriveError::GeneralFailure;
    }
    return DriveError::Ok;
}

// Must succeed before anything is written, so that a damaged or shared chain leaves both the entry
// and its clusters as they were.
DriveError State::ChainToChange(const DirEntry& entry, std::vector<uint32_t>& chain) {
    if (DriveError e = ChainOf(entry, chain); e != DriveError::Ok) return e;
    return Unshared(chain);
}

// Gives a name to clusters the caller has already filled, or to none when first is 0. The long
// entries, if needed, and the short one are built as one block and written together. On success at
// is the slot of the short entry, the one RewriteEntry later needs.
DriveError State::AddEntry(uint32_t cluster, const std::string& name, uint8_t attributes, uint32_t stamp,
                           uint32_t first, uint32_t size, Location& at) {
    std::u16string units;
    if (!StorableName(name, units) || DeviceName(name)) return DriveError::Denied;
    Directory* dir = nullptr;
    if (DriveError e = Dir(cluster, dir); e != DriveError::Ok) return e;
    ShortName alias;
    uint8_t caseBits = 0;
    bool needsLong = false;
    // The callback lets ShortFor try its aliases against the names this directory already has.
    // False means that none was left, which is reported as a full disk.
    if (!ShortFor(
            units, [&](const ShortName& s) { return dir->ShortTaken(s); }, alias, caseBits, needsLong))
        return DriveError::DiskFull;
    // "\\" and the path, within the 67 bytes of "C:", the path and its NUL.
    constexpr size_t kLongestPath = 64;
    const size_t chars = pathChars[DirRef(cluster)] + 1 + ShortDisplay(alias, 0).size();
    if (chars > kLongestPath) return DriveError::PathNotFound;
    // A new directory gets its length here, so that entries can be added to it before any walk has
    // passed through it.
    if (attributes & attr::Directory) pathChars[first] = chars;
    // The checksum of the alias ties the long entries to the short one behind them. A name of 20
    // units takes ceil(20 / 13) = 2 long entries, so with the short one 3 slots.
    std::vector<uint8_t> slots = needsLong ? PackLong(units, Checksum(alias)) : std::vector<uint8_t>{};
    slots.resize(slots.size() + kSlotBytes);
    PackShort(&slots[slots.size() - kSlotBytes], alias, caseBits, attributes, stamp, first, size);
    const auto count = static_cast<uint32_t>(slots.size() / kSlotBytes);
    // Comes before FreeRun, which may grow the directory and so change the table already.
    if (DriveError e = volume->BeginChange(); e != DriveError::Ok) return e;
    uint32_t free = 0;
    if (DriveError e = dir->FreeRun(*volume, count, free); e != DriveError::Ok) return e;
    // Entries written over the directory's end carry the end after them:
    // what lies beyond it was never an entry and must not become one.
    bool atEnd = false;
    for (uint32_t i = free; i < free + count; ++i) atEnd = atEnd || dir->SlotBytes(i)[0] == 0;
    // With count 3 and free 10, where slot 10 held the end mark and slot 13 holds old bytes, 4
    // slots are written and slot 13 becomes the new end. Nothing is added if the run ends with the
    // last slot or a 0 already follows it.
    const uint32_t written =
        atEnd && free + count < dir->SlotCount() && dir->SlotBytes(free + count)[0] != 0 ? count + 1 : count;
    slots.resize(size_t{written} * kSlotBytes, 0);
    // The table first: the entry must never name clusters it does not yet
    // hold.
    if (DriveError e = volume->CommitTable(); e != DriveError::Ok) return e;
    if (DriveError e = dir->WriteSlots(*volume, free, slots.data(), written); e != DriveError::Ok) return e;
    // Counted only after the write has succeeded, so that the counts follow what the directory
    // holds.
    Named(first, +1);
    // The short entry is the last of count slots; the end mark that may follow is not part of the
    // entry.
    at = {DirRef(cluster), free + count - 1};
    return DriveError::Ok;
}

// Changes the short entry in place. Name and case bits are taken over from the slot, so the long
// entries before it and their checksum still fit and are left alone.
DriveError State::RewriteEntry(const Location& at, uint32_t first, uint32_t size, uint32_t stamp, uint8_t attributes) {
    Directory* dir = nullptr;
    if (DriveError e = Dir(at.dir, dir); e != DriveError::Ok) return e;
    // An entry may be the only change (a replacement left empty, a time
    // set): the marks go first all the same.
    if (DriveError e = volume->BeginChange(); e != DriveError::Ok) return e;
    // The table goes out before the entry, as first may name a chain that the device's table does
    // not hold yet.
    if (DriveError e = volume->CommitTable(); e != DriveError::Ok) return e;
    uint8_t slot[kSlotBytes];
    std::copy(dir->SlotBytes(at.slot), dir->SlotBytes(at.slot) + kSlotBytes, slot);
    ShortName name;
    std::copy(slot, slot + 11, name.begin());
    const uint8_t caseBits = slot[12];
    PackShort(slot, name, caseBits, attributes, stamp, first, size);
    // The creation stamp stays as it was.
    std::copy(dir->SlotBytes(at.slot) + 13, dir->SlotBytes(at.slot) + 18, slot + 13);
    // Read before WriteSlots, which replaces the bytes in memory too; afterwards the old first
    // cluster could no longer be told.
    const uint32_t was = SlotCluster(dir->SlotBytes(at.slot));
    if (DriveError e = dir->WriteSlots(*volume, at.slot, slot, 1); e != DriveError::Ok) return e;
    Named(was, -1);
    Named(first, +1);
    return DriveError::Ok;
}

// Marks the short entry and its long ones deleted but leaves the clusters alone. The caller must
// have fetched the chain before and frees it afterwards with FreeChain.
DriveError State::RemoveEntry(uint32_t cluster, const DirEntry& e) {
    Directory* dir = nullptr;
    if (DriveError error = Dir(cluster, dir); error != DriveError::Ok) return error;
    if (DriveError error = volume->BeginChange(); error != DriveError::Ok) return error;
    // Both ends count: firstSlot 10 and slot 12 make 3. Without long entries the two are equal and
    // give 1.
    const uint32_t count = e.slot - e.firstSlot + 1;
    std::vector<uint8_t> slots(dir->SlotBytes(e.firstSlot), dir->SlotBytes(e.firstSlot) + size_t{count} * kSlotBytes);
    // Only the first byte of each slot changes. A 0 here instead would end the directory and hide
    // the entries behind it.
    for (uint32_t i = 0; i < count; ++i) slots[size_t{i} * kSlotBytes] = kDeleted;
    if (DriveError error = dir->WriteSlots(*volume, e.firstSlot, slots.data(), count); error != DriveError::Ok)
        return error;
    Named(e.cluster, -1);
    return DriveError::Ok;
}

// To be called after the entry is gone: a cut in between then leaves clusters that are taken but
// unnamed, while the other order could leave an entry naming free ones.
DriveError State::FreeChain(const std::vector<uint32_t>& chain) {
    if (chain.empty()) return DriveError::Ok;
    volume->Release(chain);
    return volume->CommitTable();
}

namespace {

// Turns the calls of Drive into steps on the shared State. Changes go the same way: look up,
// refuse what must not be touched, then write, so that a refusal leaves the volume as it was.
class FatDrive final : public Drive {
public:
    explicit FatDrive(std::shared_ptr<State> state) : s_(std::move(state)) {}
    // The result is lost here; a caller that wants to know of a failure calls Close itself first.
    ~FatDrive() override { Close(); }

    DriveError Check() override {
        Directory* root = nullptr;
        return s_->Dir(s_->Root(), root);
    }

    DriveError OpenDir(const DriveAt& at, std::shared_ptr<const DriveDir>& dir) override {
        uint32_t cluster = 0;
        if (DriveError e = s_->Resolve(at, at.path.size(), cluster); e != DriveError::Ok) return e;
        dir = std::make_shared<HeldDir>(s_->DirRef(cluster));
        return DriveError::Ok;
    }

    DriveError Stat(const DriveAt& at, DriveEntry& entry) override {
        // An empty path means the base directory itself. It has no entry to describe, so only its
        // attribute and identity are filled in.
        if (at.path.empty()) {
            uint32_t cluster = 0;
            if (DriveError e = s_->Resolve(at, 0, cluster); e != DriveError::Ok) return e;
            entry = DriveEntry{};
            entry.attr = attr::Directory;
            entry.id = s_->DirId(cluster);
            return DriveError::Ok;
        }
        uint32_t dir = 0;
        std::optional<DirEntry> found;
        if (DriveError e = s_->Lookup(at, dir, found); e != DriveError::Ok) return e;
        if (!found) return DriveError::NotFound;
        entry = s_->Describe(*found, {s_->DirRef(dir), found->slot});
        return DriveError::Ok;
    }

    DriveError List(const DriveAt& at, std::vector<DriveEntry>& entries,
                    std::vector<std::string>& unreachable) override {
        entries.clear();
        unreachable.clear();
        uint32_t cluster = 0;
        if (DriveError e = s_->Resolve(at, at.path.size(), cluster); e != DriveError::Ok) return e;
        Directory* dir = nullptr;
        if (DriveError e = s_->Dir(cluster, dir); e != DriveError::Ok) return e;
        for (const DirEntry& e : dir->Entries()) entries.push_back(s_->Describe(e, {s_->DirRef(cluster), e.slot}));
        return DriveError::Ok;
    }

    DriveError MakeDir(const DriveAt& at) override {
        uint32_t parent = 0;
        std::optional<DirEntry> found;
        if (DriveError e = LookupToWrite(at, parent, found); e != DriveError::Ok) return e;
        if (found) return DriveError::Exists;
        std::u16string units;
        // AddEntry makes the same test, but only after a cluster has been taken and written; here
        // a bad name is refused at no cost.
        if (!StorableName(at.path.back(), units) || DeviceName(at.path.back())) return DriveError::Denied;
        Volume& v = *s_->volume;
        if (DriveError e = v.BeginChange(); e != DriveError::Ok) return e;
        std::vector<uint32_t> chain;
        if (DriveError e = v.Extend(chain, 1); e != DriveError::Ok) return e;
        const uint32_t stamp = NowStamp();
        // Zeroed for the whole cluster: a first byte of 0 marks the end of a directory, so old
        // contents after ".." cannot show up as entries.
        std::vector<uint8_t> data(v.Geo().ClusterBytes(), 0);
        ShortName dot, dotdot;
        dot.fill(' ');
        dotdot.fill(' ');
        dot[0] = dotdot[0] = dotdot[1] = '.';
        PackShort(&data[0], dot, 0, attr::Directory, stamp, chain[0], 0);
        // ".." of a directory in the root names cluster 0, whatever the root's.
        PackShort(&data[kSlotBytes], dotdot, 0, attr::Directory, stamp, parent == s_->Root() ? 0 : parent, 0);
        Location where;
        // The contents go out before the entry that names them, so the directory is complete when
        // it becomes visible.
        DriveError e = v.Write(v.Geo().ClusterOffset(chain[0]), data.data(), data.size());
        if (e == DriveError::Ok) e = s_->AddEntry(parent, at.path.back(), attr::Directory, stamp, chain[0], 0, where);
        if (e != DriveError::Ok) {
            v.Release(chain);
            return e;
        }
        return DriveError::Ok;
    }

    DriveError RemoveDir(const DriveAt& at) override {
        if (at.path.empty()) return DriveError::Denied;
        uint32_t parent = 0;
        DirEntry found;
        if (DriveError e = Existing(at, parent, found, true); e != DriveError::Ok) return e;
        if (!(found.attr & attr::Directory)) return DriveError::PathNotFound;
        Directory* dir = nullptr;
        if (DriveError e = s_->Dir(found.cluster, dir); e != DriveError::Ok) return e;
        // Entries() leaves out "." and "..", so a directory with just these two counts as empty.
        if (!dir->Entries().empty()) return DriveError::NotEmpty;
        // A copy, because the erase below destroys the Directory that dir points to.
        const std::vector<uint32_t> chain = dir->Clusters();
        if (DriveError e = s_->Unshared(chain); e != DriveError::Ok) return e;
        if (DriveError e = s_->RemoveEntry(parent, found); e != DriveError::Ok) return e;
        // The cluster may soon serve another directory, which must not be met with the old
        // contents or the old parent.
        s_->dirs.erase(found.cluster);
        s_->parents.erase(found.cluster);
        return s_->FreeChain(chain);
    }

    DriveError Delete(const DriveAt& at) override {
        uint32_t parent = 0;
        DirEntry found;
        if (DriveError e = Existing(at, parent, found, true); e != DriveError::Ok) return e;
        if (found.attr & attr::Directory) return DriveError::IsDirectory;
        std::vector<uint32_t> chain;
        if (DriveError e = s_->ChainToChange(found, chain); e != DriveError::Ok) return e;
        if (DriveError e = s_->RemoveEntry(parent, found); e != DriveError::Ok) return e;
        return s_->FreeChain(chain);
    }

    // Makes the same tests of name and kind as Delete without changing anything. The chain is not
    // followed, so Delete may still refuse a damaged or shared one.
    DriveError CheckDelete(const DriveAt& at) override {
        if (at.path.empty()) return DriveError::IsDirectory;
        uint32_t parent = 0;
        DirEntry found;
        if (DriveError e = Existing(at, parent, found, true); e != DriveError::Ok) return e;
        if (found.attr & attr::Directory) return DriveError::IsDirectory;
        return s_->volume->CanWrite();
    }

    DriveError SetAttributes(const DriveAt& at, uint8_t attributes) override {
        if (at.path.empty()) return DriveError::Denied;
        uint32_t parent = 0;
        DirEntry found;
        if (DriveError e = Existing(at, parent, found, true); e != DriveError::Ok) return e;
        if (DriveError e = s_->volume->BeginChange(); e != DriveError::Ok) return e;
        // What kind of entry this is does not change, whatever the caller passes: a directory,
        // 0x10, asked to become hidden, 0x02, ends as 0x12.
        const auto kept = static_cast<uint8_t>(found.attr & (attr::Directory | attr::Volume));
        return s_->RewriteEntry({s_->DirRef(parent), found.slot}, found.cluster, found.size, found.stamp,
                                static_cast<uint8_t>(kept | attributes));
    }

    DriveError Open(const DriveAt& at, OpenMode mode, std::unique_ptr<DriveFile>& file) override {
        uint32_t parent = 0;
        DirEntry found;
        if (DriveError e = Existing(at, parent, found, mode == OpenMode::ReadWrite); e != DriveError::Ok) return e;
        if (found.attr & attr::Directory) return DriveError::IsDirectory;
        std::vector<uint32_t> chain;
        const uint64_t cb = s_->volume->Geo().ClusterBytes();
        // Rounded up: 4097 bytes in clusters of 4096 need 2, and an empty file needs 0. In 64 bits
        // the sum cannot wrap for sizes near 4 GiB.
        const uint64_t needed = (uint64_t{found.size} + cb - 1) / cb;
        // A chain too short for the size, looping or leaving the volume is
        // a damaged one: nothing is read from it or written into it.
        if (DriveError e = s_->ChainOf(found, chain); e != DriveError::Ok) return e;
        if (chain.size() < needed) return DriveError::GeneralFailure;
        // Reading harms no other file, so the check, which may cost a walk of the whole tree, is
        // left to opening for writing.
        if (mode == OpenMode::ReadWrite) {
            if (DriveError e = s_->Unshared(chain); e != DriveError::Ok) return e;
        }
        file = MakeFile(s_, Location{s_->DirRef(parent), found.slot}, &found, std::move(chain),
                        mode == OpenMode::ReadWrite, {});
        return DriveError::Ok;
    }

    // An existing name is not touched on the device here: the file starts with an empty chain and
    // carries the old one along. A new name is entered at once, with cluster 0 and size 0.
    DriveError Create(const DriveAt& at, std::unique_ptr<DriveFile>& file) override {
        uint32_t parent = 0;
        std::optional<DirEntry> found;
        if (DriveError e = LookupToWrite(at, parent, found); e != DriveError::Ok) return e;
        if (DriveError e = s_->volume->CanWrite(); e != DriveError::Ok) return e;
        if (found) {
            if (found->attr & attr::Directory) return DriveError::IsDirectory;
            // The old data stays under the name until the new is complete.
            std::vector<uint32_t> old;
            if (DriveError e = s_->ChainToChange(*found, old); e != DriveError::Ok) return e;
            DirEntry fresh = *found;
            fresh.attr = attr::Archive;
            fresh.size = 0;
            fresh.stamp = 0;
            file = MakeFile(s_, Location{s_->DirRef(parent), found->slot}, &fresh, {}, true, std::move(old));
            return DriveError::Ok;
        }
        Location where;
        const uint32_t stamp = NowStamp();
        if (DriveError e = s_->AddEntry(parent, at.path.back(), attr::Archive, stamp, 0, 0, where);
            e != DriveError::Ok)
            return e;
        DirEntry fresh;
        fresh.attr = attr::Archive;
        fresh.stamp = stamp;
        file = MakeFile(s_, where, &fresh, {}, true, {});
        return DriveError::Ok;
    }

    // The path names a directory, which only has to exist. No entry is written, so the file has no
    // location until Name gives it one.
    DriveError CreateUnnamed(const DriveAt& at, std::unique_ptr<DriveFile>& file) override {
        uint32_t cluster = 0;
        if (DriveError e = s_->Resolve(at, at.path.size(), cluster); e != DriveError::Ok) return e;
        if (DriveError e = s_->volume->CanWrite(); e != DriveError::Ok) return e;
        file = MakeFile(s_, std::nullopt, nullptr, {}, true, {});
        return DriveError::Ok;
    }

    // An existing entry under the name is no error here; NameFile gets it along with naming and
    // settles what becomes of it.
    DriveError Name(DriveFile& file, const DriveAt& at, Naming naming) override {
        uint32_t parent = 0;
        std::optional<DirEntry> found;
        if (DriveError e = LookupToWrite(at, parent, found); e != DriveError::Ok) return e;
        return NameFile(*s_, file.Underlying(), parent, at.path.back(), found, naming);
    }

    DriveError Sync() override {
        // A volume that cannot be written has nothing to bring to the device, so this is a success
        // unless the volume got there by a failure.
        if (s_->volume->CanWrite() != DriveError::Ok)
            return s_->volume->Failed() ? DriveError::GeneralFailure : DriveError::Ok;
        // The table is committed before the barrier, so that the barrier covers it as well.
        if (DriveError e = s_->volume->CommitTable(); e != DriveError::Ok) return e;
        return s_->volume->Barrier();
    }

    DriveError RemoveLeftovers(const DriveAt& at, unsigned& removed) override {
        // A file without a name leaves no name behind: nothing to find.
        removed = 0;
        uint32_t cluster = 0;
        return s_->Resolve(at, at.path.size(), cluster);
    }

    DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override {
        const Geometry& g = s_->volume->Geo();
        // Widened before multiplying: 2^21 clusters of 4096 bytes are 2^33, too much for 32 bits.
        freeBytes = static_cast<int64_t>(uint64_t{s_->volume->FreeClusters()} * g.ClusterBytes());
        totalBytes = static_cast<int64_t>(uint64_t{g.clusterCount} * g.ClusterBytes());
        return DriveError::Ok;
    }

    bool ListOrdered() const override { return true; }
    bool FoldsCase() const override { return true; }

    DriveError Label(DriveEntry& label) override {
        Directory* root = nullptr;
        if (DriveError e = s_->Dir(s_->Root(), root); e != DriveError::Ok) return e;
        const auto found = root->Label();
        if (!found) return DriveError::NotFound;
        label = DriveEntry{};
        label.name = LabelDisplay(found->shortName);
        label.attr = attr::Volume;
        label.time = found->stamp;
        return DriveError::Ok;
    }

    DriveError Close() override { return s_->volume->Close(); }

private:
    // Lookup for a change: a name that is only the alias of an entry whose
    // long name is another (REPORT~1.TXT of "Report for the board.txt") is
    // denied, as DOS programs may read by it but a copy named so must not
    // take that file's place.
    DriveError LookupToWrite(const DriveAt& at, uint32_t& parent, std::optional<DirEntry>& found) {
        // An absent name passes with found empty, so Create and MakeDir can go on to add it. Names
        // that differ only in case also pass, as both sides are folded.
        if (DriveError e = s_->Lookup(at, parent, found); e != DriveError::Ok) return e;
        if (found && Folded(found->name) != Folded(at.path.back())) return DriveError::Denied;
        return DriveError::Ok;
    }
    // The entry at names, which must be there; toWrite as LookupToWrite.
    DriveError Existing(const DriveAt& at, uint32_t& parent, DirEntry& entry, bool toWrite = false) {
        std::optional<DirEntry> found;
        if (DriveError e = toWrite ? LookupToWrite(at, parent, found) : s_->Lookup(at, parent, found);
            e != DriveError::Ok)
            return e;
        if (!found) return DriveError::NotFound;
        entry = *found;
        return DriveError::Ok;
    }
    std::shared_ptr<State> s_;
};

}  // namespace
}  // namespace fat

// Returns null with the reason in why if the image is not recognised, cannot be mounted or has an
// unreadable root. Reading the root here makes such a volume fail at once, and leaves the root
// cached for the first call.
std::unique_ptr<Drive> MakeFatDrive(std::unique_ptr<BlockDevice> device, uint64_t identity, std::string& why) {
    const auto geometry = fat::ProbeImage(*device, why);
    if (!geometry) return nullptr;
    auto state = std::make_shared<fat::State>();
    state->volume = fat::Volume::Mount(std::move(device), *geometry, why);
    if (!state->volume) return nullptr;
    state->tag = identity;
    fat::Directory* root = nullptr;
    if (state->Dir(state->Root(), root) != DriveError::Ok) {
        why = "inconsistent FAT structures (the root directory cannot be read)";
        return nullptr;
    }
    return std::make_unique<fat::FatDrive>(std::move(state));
}

std::unique_ptr<Drive> MakeImageDrive(const std::string& path, std::string& why) {
    ImageFile image = OpenImageFile(path);
    if (!image.device) {
        why = image.error;
        return nullptr;
    }
    // Kept apart from host identities, which are real device numbers.
    const uint64_t identity = uint64_t{0xFA7} << 52 ^ image.deviceId << 32 ^ image.inode;
    return MakeFatDrive(std::move(image.device), identity, why);
}

}  // namespace dos
