// The drive table and DOS paths parsed against it.
#include <algorithm>
#include <vector>

#include "platform/disk/dos_table.h"

namespace dos::table {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// The state is built on the first call and shared by every later one, so a reference to a slot
// stays good across calls.
DiskState& Disk() {
    static DiskState state;
    return state;
}

int DriveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

// The range check also takes in the -1 of DriveIndex and of a current drive not yet set, so both
// give null.
Drive* Mapped(int index) { return index >= 0 && index < kDrives ? Disk().slots[index].drive.get() : nullptr; }

bool DosCanName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/*?") == std::string_view::npos &&
           !(name.size() >= 2 && name[1] == ':');
}

bool ParsePath(std::string_view text, Split split, DosPath& out) {
    DiskState& disk = Disk();
    // A path without a letter takes the current drive. On a false return out may be partly filled.
    out.drive = disk.current;
    if (text.size() >= 2 && text[1] == ':') {
        out.drive = DriveIndex(text[0]);
        text.remove_prefix(2);
    }
    if (Mapped(out.drive) == nullptr) return false;
    out.dir.clear();
    out.name.clear();
    out.base.reset();
    out.rel.clear();
    const Slot& slot = disk.slots[out.drive];
    bool fromCwd = false;
    if (!text.empty() && IsSeparator(text[0])) {
        text.remove_prefix(1);
    } else {
        out.dir = slot.cwd;
        fromCwd = slot.cwdDir != nullptr;
    }
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const auto sep = std::find_if(text.begin(), text.end(), IsSeparator);
        // The parts are views into the caller's text. A doubled separator leaves an empty part,
        // which DosCanName refuses below: A\\B gives "A", "", "B".
        parts.emplace_back(text.data(), static_cast<size_t>(sep - text.begin()));
        if (sep == text.end()) break;
        text.remove_prefix(static_cast<size_t>(sep - text.begin()) + 1);
        if (text.empty()) return false;  // a trailing separator
    }
    if (split == Split::LastApart) {
        if (parts.empty()) return false;
        // The last part skips the checks below, so wildcards, "." and ".." reach the caller as
        // written. "C:\" has no part to set apart and fails here, but with Whole it gives the
        // root.
        out.name = parts.back();
        parts.pop_back();
    }
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (out.dir.empty()) return false;
            out.dir.pop_back();
            fromCwd = false;  // climbed out: from the root by names
            continue;
        }
        if (!DosCanName(part)) return false;
        out.dir.emplace_back(part);
    }
    if (fromCwd) {
        out.base = slot.cwdDir;
        // While fromCwd holds, dir has only grown, so it still starts with the names of cwd: with
        // cwd GAMES\SAVE, the text OLD gives dir GAMES\SAVE\OLD and rel OLD.
        out.rel.assign(out.dir.begin() + static_cast<long>(slot.cwd.size()), out.dir.end());
    } else {
        out.rel = out.dir;
    }
    return true;
}

std::string FormatPath(int drive, const DrivePath& path) {
    std::string text{static_cast<char>('A' + drive), ':', '\\'};
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) text += '\\';
        text += path[i];
    }
    return text;
}
}  // namespace dos::table
