#pragma once
// What the FAT drive and its open files share: the volume, the directories
// read so far, and the steps that add, rewrite and take out entries in the
// order that keeps every old file whole after a crash at any write.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk/drive.h"
#include "platform/disk/fat/fat_dir.h"
#include "platform/disk/fat/fat_volume.h"

namespace dos::fat {

// Where a file's short entry stands.
struct Location {
    uint32_t dir = 0;  // the directory's first cluster, 0 for a fixed root
    uint32_t slot = 0;
};

struct State {
    std::unique_ptr<Volume> volume;
    std::map<uint32_t, Directory> dirs;  // read whole, kept in step with the device
    uint64_t tag = 0;                    // the device field of every identity
    uint64_t unnamed = 0;                // files without names made so far
    // The length of each directory's DOS path from the root ("\\A\\B" is 4),
    // by first cluster, in short names, as the walks found them: a name may
    // only be made where its whole path stays within DOS's 64 characters.
    std::map<uint32_t, size_t> pathChars;
    // Each directory's parent, by first cluster, as the walks went down
    // into it: a damaged entry that leads back up is found at the step.
    std::map<uint32_t, uint32_t> parents;
    // How many entries name each cluster as their first (FAT32's root
    // counted as named), over the whole volume: from one walk of every
    // directory at the first change that frees or writes an existing chain,
    // then kept in step by the entry steps below.
    std::optional<std::map<uint32_t, uint32_t>> firsts;

    uint32_t Root() const;
    // A directory's first cluster as the drive keeps it: the root's as Root().
    uint32_t DirRef(uint32_t cluster) const { return cluster == 0 ? Root() : cluster; }
    DriveError Dir(uint32_t cluster, Directory*& dir);
    FileIdentity DirId(uint32_t cluster) const;
    FileIdentity FileId(const Location& at);
    FileIdentity UnnamedId(uint64_t serial) const;
    DriveEntry Describe(const DirEntry& e, const Location& at);

    // The first count components of at's path, all directories, from its
    // base or the root.
    DriveError Resolve(const DriveAt& at, size_t count, uint32_t& dir);
    // The step of a walk from parent into the directory child: GeneralFailure
    // where child is parent or one of its ancestors, which would make a tree
    // without end. (A chain running into another is refused by the volume.)
    DriveError Descend(uint32_t parent, uint32_t child);
    // at's directory, and the entry its last component names if any.
    DriveError Lookup(const DriveAt& at, uint32_t& dir, std::optional<DirEntry>& found);
    // The chain an entry names, checked whole (Volume::Chain).
    DriveError ChainOf(const DirEntry& entry, std::vector<uint32_t>& chain) const;
    // Before a chain an entry names is freed or written into: GeneralFailure
    // where another entry's chain starts on any of its clusters, which two
    // chains that meet in the table alone do not show. Freeing it would give
    // that file's data away. Where a directory of the volume cannot be
    // read, its error: what it names is not known.
    DriveError Unshared(const std::vector<uint32_t>& chain);
    // ChainOf, then Unshared: the chain of an entry about to be freed.
    DriveError ChainToChange(const DirEntry& entry, std::vector<uint32_t>& chain);

    // Entries are written after a flush that puts everything they name on
    // the device first (CommitTable begins with one); the flush after them
    // comes with the next step that depends on them (freeing a chain they
    // no longer name, a commit, the close), so that a batch of copies costs
    // no flush per name.
    //
    // The entries for name in dir: long ones where the name needs them and
    // the short one, in one write per cluster. Denied for a name the volume
    // cannot store, PathNotFound where its path would be too long for DOS.
    DriveError AddEntry(uint32_t dir, const std::string& name, uint8_t attributes, uint32_t stamp, uint32_t cluster,
                        uint32_t size, Location& at);
    // The short entry at rewritten in place with a chain already complete.
    DriveError RewriteEntry(const Location& at, uint32_t cluster, uint32_t size, uint32_t stamp, uint8_t attributes);
    // Marks an entry and its long entries deleted.
    DriveError RemoveEntry(uint32_t dir, const DirEntry& e);
    // Gives a chain back after the entries naming it are gone.
    DriveError FreeChain(const std::vector<uint32_t>& chain);

private:
    DriveError CountFirsts();
    void Named(uint32_t first, int by);
};

uint32_t NowStamp();

// An open file of the drive (fat_file.cpp). A file without a location has
// no name yet.
std::unique_ptr<DriveFile> MakeFile(std::shared_ptr<State> state, std::optional<Location> at, const DirEntry* existing,
                                    std::vector<uint32_t> chain, bool writable, std::vector<uint32_t> oldChain);
// Names an unnamed file of this drive's at at (fat_file.cpp).
DriveError NameFile(State& state, DriveFile& file, uint32_t dir, const std::string& name,
                    const std::optional<DirEntry>& target, Naming naming);

}  // namespace dos::fat
