// The DOS disk services over the drive table (dos_table.h): current drive
// and directories, the two status values, find first/next, the DOS rules
// that rest on attributes, and the calls on files.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "platform/disk/dos_table.h"
#include "platform/disk/drive.h"

namespace dos {

using namespace table;

struct SearchState {
    std::vector<DriveEntry> found;
    // found's files and directories by their names in capitals, made at the
    // first FindListed.
    std::vector<uint32_t> byUpperName;
    size_t next = 0;
    int drive = -1;
    DriveAt dir;  // the directory searched, from the directory held then
};

// An open file with what later calls need to know of its origin. The drive is kept as an index,
// and the calls that need it look it up again, so a drive no longer in the table gives a status
// instead of a dangling pointer. OpenFile and CreateFile leave madeIn empty.
class OpenFileState {
public:
    OpenFileState(std::unique_ptr<DriveFile> f, int d, DriveAt dir = {})
        : file(std::move(f)), drive(d), madeIn(std::move(dir)) {}
    std::unique_ptr<DriveFile> file;
    int drive;       // the index of the drive it is on
    DriveAt madeIn;  // for a copy: the directory it was made in
};

// These are defaulted here and not in the header because unique_ptr needs the complete
// OpenFileState to destroy it.
File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
// The state held before is destroyed, and its file with it, without any status; CloseFile is the
// way to learn of an error in closing.
void File::Reset(std::unique_ptr<OpenFileState> s) { state_ = std::move(s); }

namespace {

// --- find first/next

// '?' stands for one character, '*' for any run; a trailing ".*" may also
// match nothing, so that "*.*" takes every name, with a dot or without.
bool Glob(std::string_view pattern, std::string_view name) {
    // Matches greedily and remembers the last '*' in starP and the first name position it has not
    // swallowed in starN. On a mismatch that star swallows one character more and matching resumes
    // behind it. "A*C" against "ABCC": the star swallows "B", then C matches too early with a
    // character left over, so the star swallows "BC" and the last C fits. Going back to the last
    // star is enough, since a longer run for an earlier one gains nothing.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here, so pattern characters left over mean no match: "AB?" does not take
    // "AB".
    return p == pattern.size();
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    if (Glob(pattern, name)) return true;
    // "DATA.*" fails on "DATA" in the first try because the dot finds nothing; cut to "DATA" it
    // matches.
    return pattern.ends_with(".*") && Glob(pattern.substr(0, pattern.size() - 2), name);
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

// As the drive matches names: with or without regard to case.
bool DriveMatches(const Drive& drive, std::string_view pattern, std::string_view name) {
    // Both sides are folded or neither; folding one alone would make lower-case names unreachable.
    if (!drive.FoldsCase()) return MatchesPattern(pattern, name);
    return MatchesPattern(AsciiUpper(pattern), AsciiUpper(name));
}

// Read-only and archive never keep an entry out; hidden, system and
// directory entries need their bits in the mask; volume labels need 08h.
bool MaskAdmits(uint8_t mask, uint8_t attributes) {
    if (attributes & attr::Volume) return (mask & attr::Volume) != 0;
    const uint8_t special = attr::Hidden | attr::System | attr::Directory;
    // What remains are the special bits the mask lacks. A hidden directory (12h) with mask 10h
    // leaves 02h and is kept out; mask 12h leaves 0 and admits it. A read-only file (01h) passes
    // even with mask 0.
    return (attributes & special & ~mask) == 0;
}

void Fill(SearchRec& rec, const DriveEntry& e) {
    rec.attr = e.attr;
    rec.time = e.time;
    rec.modified = e.modified;
    rec.size = e.size;
    rec.holes = e.holes;
    rec.name = e.name;
    rec.id = e.id;
}

// --- checks shared by the calls

bool IsAnyCurrentDirectory(const FileIdentity& id) {
    for (Slot& slot : Disk().slots) {
        DriveEntry e;
        if (slot.drive && slot.drive->Look(slot.Cwd(), e) == DriveError::Ok && e.id == id) return true;
    }
    return false;
}

// The entry a name names, for a call that then acts on it.
DriveError Lookup(const DosPath& p, DriveEntry& e) {
    // A name DosCanName refuses is reported as missing without asking the drive, so that a delete
    // or an attribute change given such a name acts on nothing.
    if (!DosCanName(p.name)) return DriveError::NotFound;
    return p.Backend()->Stat(p.FullAt(), e);
}

// DOS will not create over a read-only, hidden or system file, nor over a
// directory; a missing name is fine.
DriveError CheckCreateOver(const DosPath& p) {
    DriveEntry e;
    const DriveError error = p.Backend()->Stat(p.FullAt(), e);
    if (error == DriveError::NotFound) return DriveError::Ok;
    // Any other failure is passed on: not knowing what the name holds must not count as the name
    // being free.
    if (error != DriveError::Ok) return error;
    if (e.attr & attr::Directory) return DriveError::IsDirectory;
    if (e.attr & (attr::ReadOnly | attr::Hidden | attr::System)) return DriveError::Denied;
    return DriveError::Ok;
}

// Null stands for a closed file; the callers that report a status turn it into InvalidHandle.
DriveFile* OpenedFile(File& f) { return f.IsOpen() ? f.State()->file.get() : nullptr; }

}  // namespace

void ResetDisk() {
    DiskState& disk = Disk();
    for (Slot& slot : disk.slots) slot = Slot{};
    disk.current = -1;
    disk.ioStatus = status::Ok;
    disk.dosStatus = status::Ok;
    disk.checkGuard = nullptr;
}

// Mounting on a letter already in use replaces the drive and puts its current directory back to
// the root, since the held directory belonged to the old drive. A letter outside the table is
// ignored.
void MountDrive(char letter, std::unique_ptr<Drive> drive) {
    const int index = DriveIndex(letter);
    if (index < 0) return;
    DiskState& disk = Disk();
    disk.slots[index] = Slot{std::move(drive), {}, nullptr};
    if (disk.current < 0 && disk.slots[index].drive) disk.current = index;
}

Drive* DriveFor(char letter) { return Mapped(DriveIndex(letter)); }

// Each mapped drive gets its Close even when one before it failed. Failures on A and C give "AC";
// an empty result means none failed. The drives stay in the table.
std::string CloseDrives() {
    std::string failed;
    for (int i = 0; i < kDrives; ++i)
        if (Drive* drive = Mapped(i); drive != nullptr && drive->Close() != DriveError::Ok)
            failed += static_cast<char>('A' + i);
    return failed;
}

// Reading clears the value, so a caller that needs it twice must keep it: after a failure the
// first call gives the code and the second 0. DosError can be read repeatedly.
int IoResult() { return std::exchange(Disk().ioStatus, status::Ok); }
int DosError() { return Disk().dosStatus; }
void ClearIoResult() { Disk().ioStatus = status::Ok; }

std::string CurrentDirectory(uint8_t drive) {
    const int index = drive == 0 ? Disk().current : drive - 1;
    if (Mapped(index) == nullptr) {
        // With drive 0 and no current drive the index is -1, which has no letter, so "C:\" is
        // given; an unmapped drive within the table keeps its own letter.
        const char letter = index >= 0 && index < kDrives ? static_cast<char>('A' + index) : 'C';
        return std::string{letter, ':', '\\'};
    }
    return FormatPath(index, Disk().slots[index].cwd);
}

void ChangeDirectory(std::string_view path) {
    DiskState& disk = Disk();
    if (path.size() >= 2 && path[1] == ':') {
        const int index = DriveIndex(path[0]);
        if (Mapped(index) == nullptr) return SetIo(status::InvalidDrive);
        disk.current = index;
        path.remove_prefix(2);
        if (path.empty()) return SetIo(status::Ok);
    }
    if (Mapped(disk.current) == nullptr) return SetIo(status::InvalidDrive);
    DosPath p;
    if (!ParsePath(path, Split::Whole, p)) return SetIo(status::PathNotFound);
    // The directory entered is held: later names resolve from it.
    std::shared_ptr<const DriveDir> held;
    DriveEntry root;
    const DriveError error =
        p.dir.empty() ? p.Backend()->Look(DriveAt(), root) : p.Backend()->OpenDir(p.DirAt(), held);
    if (error != DriveError::Ok) return SetIo(DosCall::ChangeDir, error);
    disk.slots[p.drive].cwd = p.dir;
    disk.slots[p.drive].cwdDir = std::move(held);
    SetIo(status::Ok);
}

void CheckDrive(char letter) {
    const int index = DriveIndex(letter);
    Drive* drive = Mapped(index);
    if (drive == nullptr) return SetIo(status::InvalidDrive);
    if (Disk().checkGuard && !Disk().checkGuard(static_cast<char>('A' + index))) return SetIo(status::NotReady);
    const DriveError error = drive->Check();
    // The directories held were found from the old root, which a failed
    // check keeps.
    if (error == DriveError::Ok) {
        Disk().slots[index].cwd.clear();
        Disk().slots[index].cwdDir.reset();
    }
    SetIo(DosCall::CheckDrive, error);
}

void SetDriveCheckGuard(std::function<bool(char letter)> guard) { Disk().checkGuard = std::move(guard); }

void MakeDirectory(std::string_view path) {
    DosPath p;
    // LastApart keeps the last part in p.name, apart from the directories leading to it; Whole, as
    // in ChangeDirectory, leaves the full path in p.dir. An existing name is not tested for here,
    // the drive reports it.
    if (!ParsePath(path, Split::LastApart, p) || !DosCanName(p.name)) return SetIo(status::PathNotFound);
    SetIo(DosCall::MakeDir, p.Backend()->MakeDir(p.FullAt()));
}

void RemoveDirectory(std::string_view path) {
    DosPath p;
    if (!ParsePath(path, Split::LastApart, p)) return SetIo(status::PathNotFound);
    DriveEntry e;
    if (DriveError error = Lookup(p, e); error != DriveError::Ok) return SetIo(DosCall::RemoveDir, error);
    // A file in place of a directory gives path not found, not access denied.
    if (!(e.attr & attr::Directory)) return SetIo(status::PathNotFound);
    // DOS checks the current directory of every drive; two letters may
    // share a host directory, so identities are compared.
    if (IsAnyCurrentDirectory(e.id)) return SetIo(status::CurrentDirectory);
    SetIo(DosCall::RemoveDir, p.Backend()->RemoveDir(p.FullAt()));
}

void DeleteFile(std::string_view name) {
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p)) return SetIo(status::PathNotFound);
    DriveEntry e;
    if (DriveError error = Lookup(p, e); error != DriveError::Ok) return SetIo(DosCall::Delete, error);
    // Hidden and system files may be deleted; a read-only file has to lose that attribute through
    // SetFileAttributes first.
    if (e.attr & (attr::Directory | attr::ReadOnly)) return SetIo(status::AccessDenied);
    SetIo(DosCall::Delete, p.Backend()->Delete(p.FullAt()));
}

namespace {

// What a search gives: the entries its mask admits, or its directories
// alone.
enum class Wanted : uint8_t { ByMask, Directories };

bool Admits(Wanted wanted, uint8_t mask, uint8_t attributes) {
    return MaskAdmits(mask, attributes) && (wanted == Wanted::ByMask || (attributes & attr::Directory) != 0);
}

// The entries of p's directory that p's name and mask take (of them, the
// directories alone where wanted), sorted by name; those no DOS path can
// name, and what the drive cannot reach, are only counted in rec.
DriveError Search(const DosPath& p, uint8_t mask, Wanted wanted, SearchRec& rec, std::vector<DriveEntry>& found) {
    std::vector<DriveEntry> entries;
    if (wanted == Wanted::Directories) {
        if (DriveError error = p.Backend()->ListDirectories(p.DirAt(), entries); error != DriveError::Ok) return error;
    } else {
        std::vector<std::string> unreachable;
        if (DriveError error = p.Backend()->List(p.DirAt(), entries, unreachable); error != DriveError::Ok)
            return error;
        for (const std::string& name : unreachable)
            if (DriveMatches(*p.Backend(), p.name, name)) rec.unreachable.push_back(name);
    }
    // A subdirectory begins with "." and "..", as DOS lists them.
    if (!p.dir.empty() && (mask & attr::Directory)) {
        const DriveAt parent(DrivePath(p.dir.begin(), p.dir.end() - 1));
        const DriveAt self = p.DirAt();
        const std::pair<const char*, const DriveAt*> dots[] = {{".", &self}, {"..", &parent}};
        for (const auto& [dotName, dotAt] : dots) {
            DriveEntry e;
            if (!DriveMatches(*p.Backend(), p.name, dotName) || p.Backend()->Look(*dotAt, e) != DriveError::Ok)
                continue;
            e.name = dotName;
            e.attr = attr::Directory;
            e.size = 0;
            found.push_back(std::move(e));
        }
    }
    // A disk's own order is kept, as DOS gives it; a host's is arbitrary.
    if (!p.Backend()->ListOrdered())
        std::sort(entries.begin(), entries.end(),
                  [](const DriveEntry& a, const DriveEntry& b) { return a.name < b.name; });
    for (DriveEntry& e : entries) {
        rec.leftovers = rec.leftovers || e.leftover;
        if (e.leftover || !DriveMatches(*p.Backend(), p.name, e.name) || !Admits(wanted, mask, e.attr)) continue;
        // Nor is a colon further on listed: a copy under it is refused
        // when named on FAT, and a DOS path reads it as a drive's.
        if (DosCanName(e.name) && e.name.find(':') == std::string::npos) {
            found.push_back(std::move(e));
        } else {
            ((e.attr & attr::Directory) ? rec.unnamableDirs : rec.unnamableFiles).push_back(std::move(e.name));
        }
    }
    return DriveError::Ok;
}

void Find(std::string_view pattern, uint8_t mask, Wanted wanted, SearchRec& rec) {
    rec.state.reset();
    rec.unnamableFiles.clear();
    rec.unnamableDirs.clear();
    rec.unreachable.clear();
    rec.leftovers = false;
    DosPath p;
    if (!ParsePath(pattern, Split::LastApart, p)) return SetDos(status::PathNotFound);
    auto state = std::make_shared<SearchState>();
    state->drive = p.drive;
    state->dir = p.DirAt();
    // A mask of 08h alone asks for the volume label, whatever the pattern;
    // host drives have none.
    if (mask == attr::Volume) {
        DriveEntry label;
        const DriveError error = p.Backend()->Label(label);
        if (error == DriveError::NotFound) return SetDos(status::NoMoreFiles);
        if (error != DriveError::Ok) return SetDos(DosCall::FindFirst, error);
        state->found.push_back(std::move(label));
        Fill(rec, state->found[0]);
        state->next = 1;
        rec.state = std::move(state);
        return SetDos(status::Ok);
    }
    // A name without wildcards matches itself alone: it is looked up, not
    // searched for, so that a find of one file costs the same in a directory
    // of any size.
    if (p.name.find_first_of("*?") == std::string::npos && p.name != "." && p.name != "..") {
        DriveEntry e;
        const DriveError error = p.Backend()->Stat(p.FullAt(), e);
        if (error != DriveError::Ok && error != DriveError::NotFound) return SetDos(DosCall::FindFirst, error);
        if (error == DriveError::Ok && Admits(wanted, mask, e.attr)) state->found.push_back(std::move(e));
    } else if (DriveError error = Search(p, mask, wanted, rec, state->found); error != DriveError::Ok) {
        return SetDos(DosCall::FindFirst, error);
    }
    // A search that found nothing still knows that the names are not there.
    if (state->found.empty()) {
        rec.state = std::move(state);
        return SetDos(status::NoMoreFiles);
    }
    Fill(rec, state->found[0]);
    state->next = 1;
    rec.state = std::move(state);
    SetDos(status::Ok);
}

}  // namespace

void FindFirst(std::string_view pattern, uint8_t mask, SearchRec& rec) { Find(pattern, mask, Wanted::ByMask, rec); }

void FindDirectories(std::string_view pattern, SearchRec& rec) {
    Find(pattern, attr::Every, Wanted::Directories, rec);
}

void FindNext(SearchRec& rec) {
    SearchState* state = rec.state.get();
    // At the end the record keeps the last entry's fields, so callers must go by the status. With
    // three entries, two calls succeed and the third gives 18.
    if (state == nullptr || state->next >= state->found.size()) return SetDos(status::NoMoreFiles);
    Fill(rec, state->found[state->next++]);
    SetDos(status::Ok);
}

bool FindAhead(const SearchRec& rec, size_t ahead, SearchRec& out) {
    const SearchState* state = rec.state.get();
    // After FindFirst next is 1, so ahead 1 reads index 1 and ahead 2 index 2. An ahead of 0 would
    // be the entry already given and is refused.
    if (state == nullptr || ahead == 0 || state->next + ahead - 1 >= state->found.size()) return false;
    Fill(out, state->found[state->next + ahead - 1]);
    return true;
}

namespace {

// a < b with letters a to z as capitals.
bool UpperLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return UpperChar(x) < UpperChar(y); });
}

}  // namespace

Listed FindListed(const SearchRec& rec, std::string_view name, SearchRec& out) {
    SearchState* state = rec.state.get();
    const Drive* drive = state != nullptr ? Mapped(state->drive) : nullptr;
    if (drive == nullptr) return Listed::Unsure;
    std::vector<uint32_t>& index = state->byUpperName;
    const auto nameOf = [state](uint32_t i) -> std::string_view { return state->found[i].name; };
    if (index.empty()) {
        for (uint32_t i = 0; i < state->found.size(); ++i) {
            const DriveEntry& e = state->found[i];
            if ((e.attr & attr::Volume) == 0 && e.name != "." && e.name != "..") index.push_back(i);
        }
        std::sort(index.begin(), index.end(), [&](uint32_t a, uint32_t b) { return UpperLess(nameOf(a), nameOf(b)); });
    }
    auto at = std::lower_bound(index.begin(), index.end(), name,
                               [&](uint32_t i, std::string_view key) { return UpperLess(nameOf(i), key); });
    bool near = false;
    for (; at != index.end() && !UpperLess(name, nameOf(*at)); ++at) {
        if (DriveMatches(*drive, name, nameOf(*at))) {
            Fill(out, state->found[*at]);
            return Listed::Found;
        }
        near = true;
    }
    return near ? Listed::Unsure : Listed::Absent;
}

uint8_t GetFileAttributes(std::string_view name) {
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p)) {
        SetDos(status::PathNotFound);
        return 0;
    }
    DriveEntry e;
    const DriveError error = Lookup(p, e);
    // A file without attributes also returns 0; DosError tells the two apart.
    SetDos(DosCall::Attributes, error);
    return error == DriveError::Ok ? e.attr : 0;
}

void SetFileAttributes(std::string_view name, uint8_t attributes) {
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p)) return SetDos(status::PathNotFound);
    DriveEntry e;
    if (DriveError error = Lookup(p, e); error != DriveError::Ok) return SetDos(DosCall::Attributes, error);
    // The volume bit and unknown bits cannot be set; the directory bit comes
    // from what the name is and may only be repeated for a directory.
    const uint8_t settable = attr::ReadOnly | attr::Hidden | attr::System | attr::Archive;
    const bool dirBitWrong = (attributes & attr::Directory) && !(e.attr & attr::Directory);
    // 11h on a directory passes, and the drive is given 01h; on a file it is refused, as 08h is
    // for either. A file reached through a link may lie outside the drive, so its attributes are
    // left alone.
    if ((attributes & ~(settable | attr::Directory)) || dirBitWrong || e.viaLink) return SetDos(status::AccessDenied);
    SetDos(DosCall::Attributes, p.Backend()->SetAttributes(p.FullAt(), static_cast<uint8_t>(attributes & settable)));
}

void CheckDeletable(std::string_view name) {
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p)) return SetDos(status::PathNotFound);
    SetDos(DosCall::Delete, p.Backend()->CheckDelete(p.FullAt()));
}

FileIdentity GetIdentity(std::string_view name) {
    DosPath p;
    if (!ParsePath(name, Split::Whole, p)) {
        SetDos(status::PathNotFound);
        return {};
    }
    DriveEntry e;
    const DriveError error = p.Backend()->Look(p.DirAt(), e);
    SetDos(DosCall::Attributes, error);
    return error == DriveError::Ok ? e.id : FileIdentity{};
}

namespace {

struct SpaceFigures {
    int64_t freeBytes = -1, totalBytes = -1;
};

SpaceFigures SpaceOf(uint8_t drive) {
    Drive* d = Mapped(drive == 0 ? Disk().current : drive - 1);
    SpaceFigures space{0, 0};
    if (d == nullptr || d->Space(space.freeBytes, space.totalBytes) != DriveError::Ok) return {};
    if (space.totalBytes == 0) return {kSpaceNotReported, kSpaceNotReported};
    return space;
}

}  // namespace

int64_t DiskFree(uint8_t drive) { return SpaceOf(drive).freeBytes; }
int64_t DiskSize(uint8_t drive) { return SpaceOf(drive).totalBytes; }

bool KeepsHoles(uint8_t drive) {
    const Drive* d = Mapped(drive == 0 ? Disk().current : drive - 1);
    return d != nullptr && d->KeepsHoles();
}

void OpenFile(File& f, std::string_view name, OpenMode mode) {
    // A file still held by f is let go without a status, and f is left closed if the open fails
    // further on.
    f.Reset(nullptr);
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p)) return SetIo(status::PathNotFound);
    if (!DosCanName(p.name)) return SetIo(DosCall::Open, DriveError::NotFound);
    // Reading and writing, which a read-only file refuses; reading alone
    // takes any file, and the drive itself refuses a directory.
    if (mode == OpenMode::ReadWrite) {
        DriveEntry e;
        if (DriveError error = Lookup(p, e); error != DriveError::Ok) return SetIo(DosCall::Open, error);
        // Hidden and system files do open for writing, although CreateFile refuses to replace
        // them.
        if (e.attr & (attr::Directory | attr::ReadOnly)) return SetIo(status::AccessDenied);
    }
    std::unique_ptr<DriveFile> file;
    if (DriveError error = p.Backend()->Open(p.FullAt(), mode, file); error != DriveError::Ok)
        return SetIo(DosCall::Open, error);
    f.Reset(std::make_unique<OpenFileState>(std::move(file), p.drive));
    SetIo(status::Ok);
}

void OpenFound(File& f, const SearchRec& search, const SearchRec& entry) {
    f.Reset(nullptr);
    const SearchState* state = search.state.get();
    Drive* drive = state != nullptr ? Mapped(state->drive) : nullptr;
    if (drive == nullptr) return SetIo(status::InvalidHandle);
    if (!DosCanName(entry.name)) return SetIo(DosCall::Open, DriveError::NotFound);
    DriveAt at = state->dir;
    at.path.push_back(entry.name);
    std::unique_ptr<DriveFile> file;
    if (DriveError error = drive->OpenListed(at, entry.id, file); error != DriveError::Ok)
        return SetIo(DosCall::Open, error);
    f.Reset(std::make_unique<OpenFileState>(std::move(file), state->drive));
    SetIo(status::Ok);
}

void CreateFile(File& f, std::string_view name) {
    f.Reset(nullptr);
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p) || !DosCanName(p.name)) return SetIo(status::PathNotFound);
    // This has to come before Create, which may empty an existing file.
    if (DriveError error = CheckCreateOver(p); error != DriveError::Ok) return SetIo(DosCall::Create, error);
    std::unique_ptr<DriveFile> file;
    if (DriveError error = p.Backend()->Create(p.FullAt(), file); error != DriveError::Ok)
        return SetIo(DosCall::Create, error);
    f.Reset(std::make_unique<OpenFileState>(std::move(file), p.drive));
    SetIo(status::Ok);
}

void CreateCopy(File& f, std::string_view dir) {
    f.Reset(nullptr);
    DosPath p;
    if (!ParsePath(dir, Split::Whole, p)) return SetIo(status::PathNotFound);
    std::unique_ptr<DriveFile> file;
    DriveError error = p.Backend()->CreateUnnamed(p.DirAt(), file);
    // The directory is the path here: a missing one is path not found.
    if (error == DriveError::NotFound) error = DriveError::PathNotFound;
    if (error != DriveError::Ok) return SetIo(DosCall::Create, error);
    // The directory is kept so that a bare name in NameCopy and a later CommitNames still find it
    // after the current directory has changed.
    f.Reset(std::make_unique<OpenFileState>(std::move(file), p.drive, p.DirAt()));
    SetIo(status::Ok);
}

void NameCopy(File& f, std::string_view name, Naming naming) {
    if (!f.IsOpen()) return SetIo(status::InvalidHandle);
    OpenFileState& copy = *f.State();
    // A bare name is given in the directory the copy was made in, whatever
    // is current now.
    if (name.find_first_of(":\\/") == std::string_view::npos) {
        // "." and ".." hold no separator and would otherwise pass as bare names.
        if (!DosCanName(name) || name == "." || name == "..") return SetIo(status::PathNotFound);
        // A copy is extended, because madeIn must go on naming the directory for CommitNames.
        DriveAt at = copy.madeIn;
        at.path.emplace_back(name);
        Drive* drive = Mapped(copy.drive);
        if (drive == nullptr) return SetIo(status::InvalidDrive);
        return SetIo(DosCall::Replace, drive->Name(*copy.file, at, naming));
    }
    DosPath p;
    if (!ParsePath(name, Split::LastApart, p) || !DosCanName(p.name)) return SetIo(status::PathNotFound);
    // The drive that made the copy also names it, so another letter is refused even if it maps the
    // same host directory.
    if (p.drive != f.State()->drive) return SetIo(status::NotSameDevice);
    SetIo(DosCall::Replace, p.Backend()->Name(*f.State()->file, p.FullAt(), naming));
}

FileIdentity IdentityBeside(File& f, std::string_view name) {
    Drive* drive = f.IsOpen() ? Mapped(f.State()->drive) : nullptr;
    if (drive == nullptr) {
        SetDos(status::InvalidHandle);
        return {};
    }
    if (!DosCanName(name)) {
        SetDos(status::FileNotFound);
        return {};
    }
    DriveAt at = f.State()->madeIn;
    at.path.emplace_back(name);
    DriveEntry e;
    const DriveError error = drive->Look(at, e);
    SetDos(DosCall::Attributes, error);
    return error == DriveError::Ok ? e.id : FileIdentity{};
}

unsigned RemoveLeftovers(std::string_view dir) {
    DosPath p;
    if (!ParsePath(dir, Split::Whole, p)) {
        SetIo(status::PathNotFound);
        return 0;
    }
    unsigned removed = 0;
    SetIo(DosCall::Leftovers, p.Backend()->RemoveLeftovers(p.DirAt(), removed));
    // The count is returned whatever the status, so both need a look.
    return removed;
}

namespace {

// The flushes of a run go to one thread kept for them, so that this one
// can keep the screen going while it waits. A process forked since it
// started has neither that thread nor a lock or signal it can trust, so it
// leaves all of them behind and starts its own.
class Flusher {
public:
    ~Flusher() {
        if (worker_ == nullptr) return;
        if (owner_ != ::getpid()) {
            (void)worker_.release();
            return;
        }
        {
            std::lock_guard lock(worker_->mutex);
            worker_->stopping = true;
        }
        worker_->wake.notify_all();
        worker_->thread.join();
    }

    // Runs flush on the thread, calling whileWaiting about every 100 ms
    // until it is done; where no thread can be had, it runs here.
    DriveError Run(const std::function<DriveError()>& flush, const std::function<void()>& whileWaiting) {
        if (!Started()) return flush();
        Worker& w = *worker_;
        std::unique_lock lock(w.mutex);
        w.job = &flush;
        w.done = false;
        w.wake.notify_all();
        while (!w.wake.wait_for(lock, std::chrono::milliseconds(100), [&w] { return w.done; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
        return w.result;
    }

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        const std::function<DriveError()>* job = nullptr;
        DriveError result = DriveError::Ok;
        bool done = false;
        bool stopping = false;
        std::thread thread;

        void Serve() {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return stopping || job != nullptr; });
                if (stopping) return;
                const std::function<DriveError()>* flush = std::exchange(job, nullptr);
                lock.unlock();
                const DriveError r = (*flush)();
                lock.lock();
                result = r;
                done = true;
                wake.notify_all();
            }
        }
    };

    bool Started() {
        if (worker_ != nullptr && owner_ == ::getpid()) return true;
        (void)worker_.release();  // the parent's, which this process lacks
        auto w = std::make_unique<Worker>();
        try {
            w->thread = std::thread([p = w.get()] { p->Serve(); });
        } catch (const std::system_error&) {
            return false;
        }
        worker_ = std::move(w);
        owner_ = ::getpid();
        return true;
    }

    std::unique_ptr<Worker> worker_;
    pid_t owner_ = 0;
};

DriveError Flushed(const std::function<DriveError()>& flush, const std::function<void()>& whileWaiting) {
    if (!whileWaiting) return flush();
    static Flusher flusher;
    return flusher.Run(flush, whileWaiting);
}

}  // namespace

void CommitDrive(char letter, const std::function<void()>& whileWaiting) {
    Drive* drive = Mapped(DriveIndex(letter));
    if (drive == nullptr) return SetIo(status::InvalidDrive);
    // The status is set on this thread after the flush, replacing that of any disk call made in
    // whileWaiting. Such a call would also run alongside Sync.
    SetIo(DosCall::Commit, Flushed([drive] { return drive->Sync(); }, whileWaiting));
}

size_t ReadBlock(File& f, void* buffer, size_t bytes) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) {
        SetIo(status::InvalidHandle);
        return 0;
    }
    size_t done = 0;
    SetIo(DosCall::ReadWrite, file->Read(buffer, bytes, done));
    // The count is returned with an error too, showing how far the read came.
    return done;
}

size_t WriteBlock(File& f, const void* buffer, size_t bytes) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) {
        SetIo(status::InvalidHandle);
        return 0;
    }
    // The caller must compare the count with bytes besides checking the status, as a short write
    // can be the sign of a full disk.
    size_t done = 0;
    SetIo(DosCall::ReadWrite, file->Write(buffer, bytes, done));
    return done;
}

void CloseFile(File& f) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) return SetIo(status::InvalidHandle);
    // The file is let go even when Close reports an error, so the error is seen once and a second
    // CloseFile gives InvalidHandle.
    const DriveError error = file->Close();
    f.Reset(nullptr);
    SetIo(DosCall::Close, error);
}

uint32_t GetFileTime(File& f) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) {
        SetDos(status::InvalidHandle);
        return 0;
    }
    uint32_t stamp = 0;
    const DriveError error = file->GetTime(stamp);
    SetDos(DosCall::FileTime, error);
    return error == DriveError::Ok ? stamp : 0;
}

void SetFileTime(File& f, uint32_t stamp) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) return SetDos(status::InvalidHandle);
    DateTime dt{};
    // A stamp with an impossible field, such as month 13, is refused before the drive sees it.
    if (!UnpackDateTime(stamp, dt)) return SetDos(status::AccessDenied);
    SetDos(DosCall::FileTime, file->SetTime(stamp));
}

void SetCopyTime(File& copy, File& from, uint32_t stamp) {
    DriveFile* file = OpenedFile(copy);
    DriveFile* source = OpenedFile(from);
    if (file == nullptr || source == nullptr) return SetDos(status::InvalidHandle);
    DateTime dt{};
    if (!UnpackDateTime(stamp, dt)) return SetDos(status::AccessDenied);
    SetDos(DosCall::FileTime, file->CopyTimeFrom(*source, stamp));
}

void SetOpenFileAttributes(File& f, uint8_t attributes) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) return SetDos(status::InvalidHandle);
    // An open file is a file: no directory, volume or unknown bits.
    const uint8_t settable = attr::ReadOnly | attr::Hidden | attr::System | attr::Archive;
    // 21h, read-only and archive, passes; 11h is refused for its directory bit.
    if (attributes & ~settable) return SetDos(status::AccessDenied);
    SetDos(DosCall::OpenFileInfo, file->SetAttributes(attributes));
}

namespace {

FileState Described(File& f, DriveError (DriveFile::*describe)(FileState&)) {
    DriveFile* file = OpenedFile(f);
    if (file == nullptr) {
        SetDos(status::InvalidHandle);
        return {};
    }
    FileState state;
    const DriveError error = (file->*describe)(state);
    SetDos(DosCall::OpenFileInfo, error);
    return error == DriveError::Ok ? state : FileState{};
}

}  // namespace

FileState GetFileState(File& f) { return Described(f, &DriveFile::Describe); }
FileState OpenedFileState(File& f) { return Described(f, &DriveFile::DescribeOpened); }

size_t CopyBlock(File& from, File& to, size_t bytes) {
    DriveFile* source = OpenedFile(from);
    DriveFile* target = OpenedFile(to);
    if (source == nullptr || target == nullptr) {
        SetIo(status::InvalidHandle);
        return 0;
    }
    size_t done = 0;
    // The target does the copying and gets the source file, so its drive can choose the way; both
    // positions move on.
    SetIo(DosCall::ReadWrite, target->CopyFrom(*source, bytes, done));
    return done;
}

void ReadAhead(File& f) {
    if (DriveFile* file = OpenedFile(f)) file->ReadAhead();
}

bool CloneFile(File& from, File& to) {
    DriveFile* source = OpenedFile(from);
    DriveFile* target = OpenedFile(to);
    if (source == nullptr || target == nullptr) {
        SetIo(status::InvalidHandle);
        return false;
    }
    const DriveError error = target->CloneFrom(*source);
    // False with status 0 means the data has to be copied another way, with CopyBlock for example;
    // false with any other status is a real failure.
    SetIo(DosCall::ReadWrite, error == DriveError::Unsupported ? DriveError::Ok : error);
    return error == DriveError::Ok;
}

bool SameFile(std::string_view a, std::string_view b) {
    const FileIdentity first = GetIdentity(a);
    // Checked before the second lookup overwrites the status. Without it two missing names would
    // give two default identities, which compare equal.
    if (DosError() != status::Ok) return false;
    const FileIdentity second = GetIdentity(b);
    return DosError() == status::Ok && first == second;
}

}  // namespace dos
