#pragma once
// One mapped drive as the DOS services see it: a tree of directories and
// files addressed by name components from a directory the drive holds open
// (its root, or one handed out by OpenDir). The DOS layer (dos_disk.cpp)
// parses DOS paths, keeps the current directories, applies the DOS rules and
// turns every DriveError into the code its call gives; a drive only walks
// its own tree and reports what happened.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/disk/dos.h"

namespace dos {

// What went wrong, whatever the backend. The critical errors carry their DOS
// code (150 + the critical-error code); the others get theirs per call.
enum class DriveError : uint8_t {
    Ok = 0,
    NotFound,      // the last component is not there, or not visible
    PathNotFound,  // a directory on the way is missing or not a directory
    IsDirectory,   // a file was asked for and a directory found
    Exists,
    NotEmpty,
    Denied,
    DiskFull,
    TooManyFiles,  // the process is out of file descriptors
    Unsupported,   // the file system cannot do it (a clone)
    WriteProtected = 150,
    NotReady = 152,
    SeekError = 156,
    UnknownMedia = 157,
    SectorNotFound = 158,
    GeneralFailure = 162,
};

// The DOS calls, for the error-code table.
enum class DosCall : uint8_t {
    MakeDir,
    RemoveDir,
    ChangeDir,
    Create,
    Open,
    Close,
    ReadWrite,
    Delete,
    Attributes,
    FindFirst,
    FindNext,
    FileTime,
    Replace,  // the naming of a copy, with a rename's codes
    CheckDrive,
    OpenFileInfo,  // attributes and state of an open file
    Commit,
    Leftovers,
};

// The DOS code a call gives for a drive error: its own code when the call can
// give it, otherwise the last code of the call's list, as MS-DOS does.
int DosErrorCode(DosCall call, DriveError error);

// Name components; empty for the directory they start from. Never "", "."
// or "..", never a slash.
using DrivePath = std::vector<std::string>;

// The names of a path, split at each separator, empty ones left out.
inline DrivePath SplitNames(std::string_view path, char separator) {
    DrivePath names;
    while (!path.empty()) {
        const size_t at = path.find(separator);
        const std::string_view name = path.substr(0, at);
        if (!name.empty()) names.emplace_back(name);
        if (at == std::string_view::npos) break;
        path.remove_prefix(at + 1);
    }
    return names;
}

// A directory of a drive held open: names resolve from it whatever becomes
// of the path that led to it. Only the drive that handed it out reads it.
class DriveDir {
public:
    virtual ~DriveDir() = default;
};

// Where an operation acts: a path from a held directory, or from the
// drive's root when there is none.
struct DriveAt {
    DriveAt() = default;
    DriveAt(DrivePath p) : path(std::move(p)) {}  // from the root
    DriveAt(std::shared_ptr<const DriveDir> b, DrivePath p) : base(std::move(b)), path(std::move(p)) {}
    std::shared_ptr<const DriveDir> base;
    DrivePath path;
};

struct DriveEntry {
    std::string name;  // empty for the root
    uint8_t attr = 0;
    uint32_t time = 0;  // packed DOS date and time
    HostTime modified;  // the same time, exactly, where the drive keeps it so
    int64_t size = 0;
    int64_t holes = 0;  // of size, the bytes of a file's holes, which take no room on its disk
    FileIdentity id;
    bool viaLink = false;  // a symbolic link read through to a file of this drive
    // A temporary file of the program's that a run cut short left: no
    // entry of the drive's, listed only so that a search can tell of it.
    bool leftover = false;
};

class DriveFile {
public:
    virtual ~DriveFile() = default;  // closes a file still open, without a status
    virtual DriveError Read(void* buffer, size_t bytes, size_t& done) = 0;
    // A full disk is no error: done comes back short.
    virtual DriveError Write(const void* buffer, size_t bytes, size_t& done) = 0;
    virtual DriveError GetTime(uint32_t& stamp) = 0;
    // The stamp must be valid. It holds through later writes: the file gets
    // it again when it closes.
    virtual DriveError SetTime(uint32_t stamp) = 0;
    // SetTime for a copy of source: a backend that keeps more than the
    // stamp gives it source's time and permissions as exactly as both files
    // keep them, where source is one of its own files too.
    virtual DriveError CopyTimeFrom(DriveFile& source, uint32_t stamp) {
        (void)source;
        return SetTime(stamp);
    }
    virtual DriveError Close() = 0;
    virtual DriveError Describe(FileState& state) = 0;
    // What the file was as its open found it, where the open looked at it;
    // else what it is now.
    virtual DriveError DescribeOpened(FileState& state) { return Describe(state); }
    // Read-only, hidden, system and archive, stored on the open file; fails
    // rather than store less, except that a file system that keeps no
    // stored attributes keeps read-only alone.
    virtual DriveError SetAttributes(uint8_t attributes) = 0;
    // Copies up to bytes from source's position to this file's, both moving
    // on, in the kernel where it can; a hole of source stays a hole, its
    // bytes counted in done. done < bytes only at source's end.
    virtual DriveError CopyFrom(DriveFile& source, size_t bytes, size_t& done) = 0;
    // Makes this file, still empty, share all of source's data; Unsupported
    // unless both lie on one file system that clones.
    virtual DriveError CloneFrom(DriveFile& source) = 0;
    // A hint that the file's first bytes will be read soon: the disk may
    // start on them now. Nothing to report; a backend may do nothing.
    virtual void ReadAhead() {}
    // The backend's own file under any wrapping, for calls between two files
    // of one backend.
    virtual DriveFile& Underlying() { return *this; }
};

// What a thread warming a drive's directory (WarmDir::Warm) reports, and
// asks before it reads any data ahead.
class WarmSink {
public:
    virtual ~WarmSink() = default;
    // Whether the warm-up goes on: false once it is stopped or replaced.
    virtual bool Going() const = 0;
    // A subdirectory found, and its attributes.
    virtual void Found(std::string_view name, uint8_t attributes) = 0;
    // Whether the first bytes of a file may be read ahead: waits while
    // the warm-up is as far ahead of the program as it may be; false once
    // it is to end.
    virtual bool MayRead(int64_t bytes) = 0;
};

// A directory of a drive for the threads that warm the host's caches
// ahead of the program, holding whatever it is reached from: no check or
// close of the drive takes that away meanwhile. Its calls may run on any
// thread, never touch the drive's own state, and change nothing on disk.
class WarmDir {
public:
    virtual ~WarmDir() = default;
    enum class Extent : uint8_t {
        Subdirectories,  // their names and attributes, to Found
        Entries,         // every entry, as a listing looks at it
        EntriesAndData,  // and the first bytes of each file with data
    };
    // The directory path below this one.
    virtual std::unique_ptr<const WarmDir> Below(const DrivePath& path) const = 0;
    // Lists the directory and looks at its entries as extent says, so that
    // the drive's own calls find them in memory. Nothing to report.
    virtual void Warm(Extent extent, WarmSink& sink) const = 0;
};

class Drive {
public:
    virtual ~Drive() = default;
    // Opens the drive's root afresh and holds it until the next check; every
    // later operation starts from what this found. Denied for a root that
    // is there but cannot be read; a check that fails keeps the root held
    // before.
    virtual DriveError Check() = 0;
    // Holds the directory at for later operations.
    virtual DriveError OpenDir(const DriveAt& at, std::shared_ptr<const DriveDir>& dir) = 0;
    virtual DriveError Stat(const DriveAt& at, DriveEntry& entry) = 0;
    // Stat for a caller that needs no stored attributes (an identity, a
    // time, whether it is there): a backend may leave them unread, as if
    // none were stored.
    virtual DriveError Look(const DriveAt& at, DriveEntry& entry) { return Stat(at, entry); }
    // The visible entries of a directory, without "." and ".." (and without
    // a volume label), in the order ListOrdered says; unreachable: the names
    // of what the drive shows there but is neither a file nor a directory of
    // its own (a link it does not follow, a FIFO, a socket, a device, a
    // mount point), so that leaving them out is counted. The leftovers of
    // CreateUnnamed are neither.
    virtual DriveError List(const DriveAt& dir, std::vector<DriveEntry>& entries,
                            std::vector<std::string>& unreachable) = 0;
    // The entries of List that are directories, as List gives them and in
    // its order, without what it reports unreachable. A backend that can
    // tell files from directories without looking at them skips the files.
    virtual DriveError ListDirectories(const DriveAt& dir, std::vector<DriveEntry>& entries) {
        std::vector<std::string> unreachable;
        const DriveError error = List(dir, entries, unreachable);
        std::erase_if(entries, [](const DriveEntry& e) { return (e.attr & attr::Directory) == 0; });
        return error;
    }
    virtual DriveError MakeDir(const DriveAt& at) = 0;
    // A directory that holds nothing but leftovers of CreateUnnamed is
    // removed with them.
    virtual DriveError RemoveDir(const DriveAt& at) = 0;
    virtual DriveError Delete(const DriveAt& at) = 0;
    // Whether Delete of at could succeed for this user now, without trying.
    virtual DriveError CheckDelete(const DriveAt& at) = 0;
    // Read-only, hidden, system and archive; fails rather than store less.
    virtual DriveError SetAttributes(const DriveAt& at, uint8_t attributes) = 0;
    // An existing file: for reading only, or for reading and writing where
    // the drive allows it.
    virtual DriveError Open(const DriveAt& at, OpenMode mode, std::unique_ptr<DriveFile>& file) = 0;
    // Open for reading of at, which a listing found to be the file id: a
    // backend may take the listing's look for its own, where the object it
    // opens is still that one.
    virtual DriveError OpenListed(const DriveAt& at, const FileIdentity& id, std::unique_ptr<DriveFile>& file) {
        (void)id;
        return Open(at, OpenMode::Read, file);
    }
    // Creates or truncates, never through a link.
    virtual DriveError Create(const DriveAt& at, std::unique_ptr<DriveFile>& file) = 0;
    // A file with no name yet in the directory dir, for writing; where the
    // file system has none, a temporary file of a fresh name that only the
    // program gives and that no listing shows.
    virtual DriveError CreateUnnamed(const DriveAt& dir, std::unique_ptr<DriveFile>& file) = 0;
    // Gives file, made by this drive's CreateUnnamed and still open, the
    // name at. New: Exists over any existing name. Replace: takes the place
    // of an existing file in one step, whatever its mode; never of a
    // directory.
    virtual DriveError Name(DriveFile& file, const DriveAt& at, Naming naming) = 0;
    // Makes everything written to the drive's file system durable,
    // reporting write-back errors.
    virtual DriveError Sync() = 0;
    // Deletes in dir the temporary files of CreateUnnamed that a run cut
    // short left behind, known by names only the program gives.
    virtual DriveError RemoveLeftovers(const DriveAt& dir, unsigned& removed) = 0;
    // The file system's figures; a total of 0 where it reports no size.
    virtual DriveError Space(int64_t& freeBytes, int64_t& totalBytes) = 0;
    // Whether a copy made here keeps its source's holes, as CopyFrom from a
    // host file does: such a copy takes room only for the source's data.
    virtual bool KeepsHoles() const { return false; }
    // Whether List gives the entries in an order of the disk's own, which a
    // search keeps; otherwise a search sorts them by name.
    virtual bool ListOrdered() const { return false; }
    // Whether names and patterns match without regard to case, as on DOS.
    virtual bool FoldsCase() const { return false; }
    // The volume label (name, attribute and stamp); NotFound where there is
    // none.
    virtual DriveError Label(DriveEntry& label) {
        (void)label;
        return DriveError::NotFound;
    }
    // The directory at for warm-up threads; none (the default) where the
    // drive's objects are not cached by the host, or cannot be reached from
    // another thread.
    virtual std::unique_ptr<const WarmDir> ForWarming(const DriveAt& at) {
        (void)at;
        return nullptr;
    }
    // Ends the drive's use for the run: what is still to be written is
    // written and the disk marked clean, or the error says why not.
    virtual DriveError Close() { return DriveError::Ok; }
};

}  // namespace dos
