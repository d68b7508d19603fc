#pragma once
// The DOS disk, directory and file services the program is written
// against. Paths use drive letters, a colon and backslashes. Every failure is
// a DOS status code, never an exception:
//  - the I/O status, left by change/make/remove directory, the drive check,
//    delete, open, create, read, write, close and the calls that make,
//    name and commit copies; IoResult() returns it and clears it;
//  - the DOS status, left by find first/next, get/set attributes, get/set
//    file time and identity; DosError() returns it and it holds until the
//    next such call.
// Critical errors are 150 + code: 150 write protected, 152 not ready,
// 162 general failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

namespace attr {
inline constexpr uint8_t ReadOnly = 0x01;
inline constexpr uint8_t Hidden = 0x02;
inline constexpr uint8_t System = 0x04;
inline constexpr uint8_t Volume = 0x08;
inline constexpr uint8_t Directory = 0x10;
inline constexpr uint8_t Archive = 0x20;
// A find's attributes for every kind of entry.
inline constexpr uint8_t Every = 0x3F;
}  // namespace attr

namespace status {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int InvalidDrive = 15;
inline constexpr int CurrentDirectory = 16;
inline constexpr int NotSameDevice = 17;
inline constexpr int NoMoreFiles = 18;
inline constexpr int WriteProtected = 150;
inline constexpr int NotReady = 152;
inline constexpr int GeneralFailure = 162;
}  // namespace status

// Where a file or directory lives on the host, so that a later step can
// check it still addresses the same object.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t birth = 0;  // a directory's creation time where the host keeps it
    bool operator==(const FileIdentity&) const = default;
};

// A modification time as a host keeps it, finer than the packed stamp.
struct HostTime {
    int64_t seconds = 0;  // since 1970, UTC
    uint32_t nanoseconds = 0;
    bool known = false;  // false where the drive keeps the packed stamp alone
    bool operator==(const HostTime&) const = default;
};

struct SearchState;  // a find's snapshot, private to the disk services

struct SearchRec {
    uint8_t attr = 0;
    uint32_t time = 0;  // packed: date << 16 | time
    HostTime modified;  // the same time, exactly, where the drive keeps it so
    int64_t size = 0;
    // Of size, the bytes in the file's holes.
    int64_t holes = 0;
    std::string name;  // the host name, unshortened
    FileIdentity id;
    std::shared_ptr<SearchState> state;
    // The names of entries of the searched directory that matched the
    // pattern but were left out because no DOS path can name them (a
    // backslash, '*' or '?' in the name, or ':' as its second character);
    // set by FindFirst.
    std::vector<std::string> unnamableFiles;
    std::vector<std::string> unnamableDirs;
    // Those that the drive cannot reach as a file or a directory of its own
    // (a link it does not follow, a FIFO, a socket, a device, a mount
    // point); set by FindFirst.
    std::vector<std::string> unreachable;
    // Whether the directory searched holds temporary files of the
    // program's that a run cut short left (RemoveLeftovers takes them),
    // which no search lists; set by FindFirst.
    bool leftovers = false;
};

// What an open file is now, to tell whether it changed while it was read.
struct FileState {
    int64_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
    // The change time likewise, where the drive keeps one: a writer that
    // puts the modification time back cannot put it back.
    int64_t changedNs = 0;
    FileIdentity id;
    bool operator==(const FileState&) const = default;
};

enum class OpenMode : uint8_t {
    Read,       // nothing is ever written through it, whatever the file's attributes
    ReadWrite,  // where the drive allows it
};

// How a copy made by CreateCopy gets its name.
enum class Naming : uint8_t {
    New,      // fails over any existing name
    Replace,  // takes the place of an existing file in one step
};

class Drive;  // drive.h

// --- the drive table
// Forgets every drive; the current drive becomes none.
void ResetDisk();
// Maps a letter (A-Z) onto a drive; the first drive mounted becomes current.
void MountDrive(char letter, std::unique_ptr<Drive> drive);
// The host directory a letter is mapped on, or empty.
Drive* DriveFor(char letter);
// Ends the run's use of every drive (a disk image is marked clean); the
// letters of those that could not finish writing.
std::string CloseDrives();

// --- status
[[nodiscard]] int IoResult();
[[nodiscard]] int DosError();
// Clears the I/O status where a step's outcome is of no interest, as
// IoResult() would, so that the next step's status is its own.
void ClearIoResult();

// --- directories
// drive 0 = default, 1 = A:. "C:\DIR\SUB", or "C:\" alone if DOS fails.
std::string CurrentDirectory(uint8_t drive);
void ChangeDirectory(std::string_view path);
// Checks the drive of a letter: its root is opened afresh and held from now
// on, and becomes its current directory; a check that fails leaves the root
// and the current directory held before. I/O status: 15 for a letter with
// no drive, 5 for a root that cannot be read, 152 for one that cannot be
// reached.
void CheckDrive(char letter);
// What every drive check asks besides the drive itself, before its root is
// opened afresh: false refuses the check with 152 (a bind mount made since
// start may make two drives overlap). ResetDisk drops it.
void SetDriveCheckGuard(std::function<bool(char letter)> guard);
void MakeDirectory(std::string_view path);
void RemoveDirectory(std::string_view path);
void DeleteFile(std::string_view name);

// --- search
void FindFirst(std::string_view pattern, uint8_t mask, SearchRec& rec);
// FindFirst(pattern, attr::Every) for directories alone, for a walk of a
// tree: through FindNext, the same directories ("." and ".." too) with the
// same records, in the same order, and the same status; files are not
// looked at. Of the reports only unnamableDirs is set, as FindFirst sets
// it; unnamableFiles and unreachable stay empty: a link, FIFO, socket,
// device or mount point is left out unreported.
void FindDirectories(std::string_view pattern, SearchRec& rec);
void FindNext(SearchRec& rec);
// The entry that FindNext would give ahead calls from now (1: the next),
// without moving the search on; false where the search ends before it. No
// status.
bool FindAhead(const SearchRec& rec, size_t ahead, SearchRec& out);
// What a search of a whole directory ("*.*", every attribute but the
// volume's) says of one name in it, without a look at the disk: the
// directory is read once for all its names rather than once a name.
enum class Listed : uint8_t {
    Found,   // the entry is in out
    Absent,  // no entry has the name, nor one that differs from it in case alone
    // An entry differs from it in case alone, which a host file system that
    // folds case takes for the same name: the name must be looked up.
    Unsure,
};
// No status. A search that failed knows no name: Unsure.
Listed FindListed(const SearchRec& rec, std::string_view name, SearchRec& out);

// --- attributes, identity
uint8_t GetFileAttributes(std::string_view name);  // 0 when it fails
// 5 for a file reached through a link or with other host names, and
// wherever the file system cannot keep the bits asked for.
void SetFileAttributes(std::string_view name, uint8_t attributes);
FileIdentity GetIdentity(std::string_view name);  // DOS status
// DOS status 0 when deleting the file could succeed for this user now (its
// directory lets names be taken out, nothing marks it immutable), else 5;
// nothing is changed.
void CheckDeletable(std::string_view name);

// --- space, in bytes; -1 for an invalid drive. drive 0 = default, 1 = A:.
// Both figures are kSpaceNotReported where the file system reports no size
// (a total of 0: ramfs, some FUSE mounts), which leaves its free space
// unknown too.
inline constexpr int64_t kSpaceNotReported = -2;
int64_t DiskFree(uint8_t drive);
int64_t DiskSize(uint8_t drive);
// Whether a copy onto the drive keeps its source's holes: it then needs room
// for the source's size less its SearchRec::holes.
bool KeepsHoles(uint8_t drive);

// --- files
class OpenFileState;  // private to the disk services

class File {
public:
    File();
    ~File();  // closes a file left open, without a status
    File(File&&) noexcept;
    File& operator=(File&&) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool IsOpen() const { return state_ != nullptr; }
    OpenFileState* State() const { return state_.get(); }
    void Reset(std::unique_ptr<OpenFileState> s);

private:
    std::unique_ptr<OpenFileState> state_;
};

// Opens an existing file. ReadWrite: only reading on a read-only file
// system (writes give 150), and for a file reached through a link or with
// other host names, which may lie outside the drive (writes and SetFileTime
// give 5). Read: opens whatever the file's attributes, and refuses every
// write.
void OpenFile(File& f, std::string_view name, OpenMode mode = OpenMode::ReadWrite);
// Opens for reading the file entry that the search found, by its name in
// the directory searched, looked up from that directory as it was held
// then (I/O status, as OpenFile): where the name still stands for the file
// the search saw, that look is not made again.
void OpenFound(File& f, const SearchRec& search, const SearchRec& entry);
// Creates or truncates; never truncates through a link.
void CreateFile(File& f, std::string_view name);
// A copy in the making in directory dir: a file with no name until NameCopy
// gives it one, so that no name ever shows a part of it. Where the file
// system has no unnamed files it is a temporary file of a fresh name that
// only the program gives, which no search shows and RemoveLeftovers finds
// after a crash.
void CreateCopy(File& f, std::string_view dir);
// Gives a copy from CreateCopy, still open, the name name on its drive (17
// for another drive); a bare name, without drive or directory, in the
// directory the copy was made in. New: 5 when the name exists. Replace: in place of the
// existing file whatever its attributes, in one step; a directory is not
// replaced (5). The name is durable only after CommitDrive.
void NameCopy(File& f, std::string_view name, Naming naming);
// What the bare name stands for in the directory the copy was made in,
// looked up from that directory as it was held then (DOS status).
FileIdentity IdentityBeside(File& copy, std::string_view name);
// Deletes the program's temporary files that a run cut short left in dir,
// known by names only the program gives. Returns how many.
unsigned RemoveLeftovers(std::string_view dir);
// How many files the program may hold open at once, all told.
int OpenFileLimit();
// Raises that limit as far as the system allows, up to 65,536, so that
// copies are flushed in large batches; many systems start a program with
// 1,024. The console waits with poll, which any descriptor number suits.
void RaiseOpenFileLimit();
// Makes everything written to the drive of a letter durable, and reports
// the write-back errors of any file on it (I/O status). A flush can take
// long: whileWaiting, when given, runs about every 100 ms until it is done.
void CommitDrive(char letter, const std::function<void()>& whileWaiting = {});
// Bytes actually read or written; a full disk gives a short count.
size_t ReadBlock(File& f, void* buffer, size_t bytes);
size_t WriteBlock(File& f, const void* buffer, size_t bytes);
void CloseFile(File& f);
uint32_t GetFileTime(File& f);              // DOS status
void SetFileTime(File& f, uint32_t stamp);  // DOS status; survives close
// SetFileTime for copy, a copy of from: where both are files of a host
// drive the copy gets from's exact modification time and its read, write
// and execute bits (not set-user-ID, set-group-ID or sticky: the copy is
// this user's); else stamp. A search reads from's stamp for the copy
// either way.
void SetCopyTime(File& copy, File& from, uint32_t stamp);
// Read-only, hidden, system and archive, on the open file (DOS status): 5
// where they cannot be kept as asked, except that a file system without
// stored attributes keeps read-only alone.
void SetOpenFileAttributes(File& f, uint8_t attributes);
FileState GetFileState(File& f);  // DOS status
// What the file was as its open found it, where the open looked at it
// anyway (a source opened for reading on a host drive); else as
// GetFileState. A change since shows in GetFileState. DOS status.
FileState OpenedFileState(File& f);
// Copies up to bytes from from's position to to's, both moving on; the
// kernel copies where it can and a hole stays a hole (its bytes counted).
// Short only at from's end. I/O status.
size_t CopyBlock(File& from, File& to, size_t bytes);
// The file's first bytes will be read soon: the disk may start on them
// now. No status.
void ReadAhead(File& f);
// Makes to, still empty, share all of from's data where both lie on one
// file system that can clone; false (no status) where it cannot.
bool CloneFile(File& from, File& to);

// --- warming the host's caches ahead of the program
// Hints: threads of the disk services list, look at and read ahead what the
// program's own calls will soon ask for, so that those find it in memory.
// Nothing is reported, nothing on a disk changes (no access time either),
// and only drives whose objects the host caches are warmed. A newer warm-up
// takes the place of an older one; each ends when its WarmUp does.
struct WarmJob;  // private to the disk services

class WarmUp {
public:
    // Which subdirectories a tree's warm-up enters.
    using Enters = std::function<bool(std::string_view name, uint8_t attributes)>;

    WarmUp() = default;
    ~WarmUp() { Stop(); }
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

    // The tree below dir ("C:\"), about to be scanned: each directory is
    // listed and its subdirectories looked at, those that enters takes
    // walked in turn, several at once.
    void Tree(std::string_view dir, Enters enters);
    // The directories of a transfer, in its order: source + each of bare
    // ("\A\B") listed and its entries looked at, and with data each file's
    // first bytes read ahead; target + the same listed and looked at. It
    // keeps within a bounded distance of the directory At names last. bare
    // is read where it is (a tree's worth of paths is not copied): it must
    // outlast the warm-up, which Stop and the destructor wait out.
    void Transfer(std::string_view source, std::string_view target, const std::vector<std::string>& bare, bool data);
    // How far a transfer's warm-up may run beyond the directory the program
    // is in: entries (directories listed, files read ahead) and bytes read
    // ahead. Further on, a large tree would evict what it warmed before the
    // program got to it.
    static constexpr size_t kAheadEntries = 256;
    static constexpr int64_t kAheadBytes = int64_t{64} << 20;
    // The program has come to bare[index] of the transfer. Cheap.
    void At(size_t index) const;
    // Ends the warm-up and waits until its threads have let go of all it
    // held.
    void Stop();

private:
    std::weak_ptr<WarmJob> job_;
};

// Test seam: waits until the warm-up going on has done all it may do now
// (finished, or as far ahead as it may be); at once where there is none.
void WaitForWarming();
// Test seam: the files the warm-up going on has read ahead.
size_t FilesWarmed();

// True when both names reach the same host file.
bool SameFile(std::string_view a, std::string_view b);

// --- packed date and time
struct DateTime {
    int year, month, day, hour, minute, second;
};
uint32_t PackDateTime(const DateTime& dt);          // clamped to 1980..2107
bool UnpackDateTime(uint32_t stamp, DateTime& dt);  // false when a field is invalid
// Host time (seconds since 1970, UTC) to the packed local form, clamped.
uint32_t StampFromUnixTime(int64_t seconds);
// The packed local form to host time; false when a field is invalid.
bool UnixTimeFromStamp(uint32_t stamp, int64_t& seconds);

}  // namespace dos
