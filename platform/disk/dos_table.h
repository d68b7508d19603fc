#pragma once
// Inside the DOS disk services: the drive table with each drive's current
// directory, the two status values, and DOS paths parsed against the table.
// Only the files of the services include it.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/disk/drive.h"

namespace dos::table {

inline constexpr int kDrives = 26;

struct Slot {
    std::unique_ptr<Drive> drive;
    DrivePath cwd;                           // its names from the root, as shown
    std::shared_ptr<const DriveDir> cwdDir;  // held; none for the root
    DriveAt Cwd() const { return DriveAt(cwdDir, {}); }
};

struct DiskState {
    std::array<Slot, kDrives> slots;
    int current = -1;
    int ioStatus = status::Ok;
    int dosStatus = status::Ok;
    std::function<bool(char letter)> checkGuard;
};

DiskState& Disk();

inline void SetIo(int code) { Disk().ioStatus = code; }
inline void SetDos(int code) { Disk().dosStatus = code; }
inline void SetIo(DosCall call, DriveError e) { SetIo(DosErrorCode(call, e)); }
inline void SetDos(DosCall call, DriveError e) { SetDos(DosErrorCode(call, e)); }

// 0 for A: (either case), -1 for what is no letter.
int DriveIndex(char letter);
// The drive at index, or none.
Drive* Mapped(int index);

// A name that a DOS path addresses exactly, and only it: names with path or
// wildcard characters, or that would read as a drive ("x:..."), are not.
bool DosCanName(std::string_view name);

struct DosPath {
    int drive = -1;
    DrivePath dir;     // from the drive's root
    std::string name;  // the last component, kept apart where the call wants it
    // Where the drive resolves dir from: the current directory it holds, for
    // a path relative to it, or else the root.
    std::shared_ptr<const DriveDir> base;
    DrivePath rel;  // dir from base
    Drive* Backend() const { return Disk().slots[drive].drive.get(); }
    DriveAt DirAt() const { return DriveAt(base, rel); }
    DriveAt FullAt() const {
        DrivePath p = rel;
        p.push_back(name);
        return DriveAt(base, std::move(p));
    }
};

enum class Split : uint8_t { Whole, LastApart };

// Splits a path into drive and components from that drive's root, taking
// "." and ".." against its current directory; nothing climbs above the root.
// A relative path that stays inside the current directory is resolved from
// the directory held, whatever has become of its names. With LastApart the
// last component is kept as it is written. False for an unmapped drive or a
// malformed path: the caller's code is then 3.
bool ParsePath(std::string_view text, Split split, DosPath& out);
// "C:\DIR\SUB" of a drive index and names from its root.
std::string FormatPath(int drive, const DrivePath& path);

}  // namespace dos::table
