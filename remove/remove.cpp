#include "remove/remove.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lists/scanner.h"
#include "platform/disk/dos.h"
#include "platform/disk/dos_status.h"
#include "remove/state.h"

namespace qv {
namespace {

// Every entry except directories.
constexpr uint8_t kEveryFile = 0x2F;
constexpr uint8_t kSpecialBits = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System;

// Selects the source drive, its root and the directory, and checks that the
// directory entered is still the one the scan listed: a directory that was
// replaced since, by another of the same name, is not touched.
bool EnterScannedDirectory(const std::string& root, const std::string& path, const dos::FileIdentity& scanned) {
    for (const std::string& step : {root, std::string("\\"), path})
        if (dos::ChangeDirectoryStatus(step) != dos::status::Ok) return false;
    const dos::FileIdentity entered = dos::GetIdentity(".");
    return dos::DosError() == dos::status::Ok && entered == scanned;
}

// Deletes every file of the current directory, each shown in the file
// window, which opens for the first one. A file that resists stays; the
// directory's removal then fails. Returns whether the file window opened.
bool DeleteFiles(RemoveReport& report) {
    bool fileWindow = false;
    dos::SearchRec rec;
    for (int found = dos::FindFirstStatus("*.*", kEveryFile, rec); found == dos::status::Ok;
         found = dos::FindNextStatus(rec)) {
        const uint8_t attributes = dos::GetFileAttributes(rec.name);
        if (!fileWindow) {
            report.OpenFileWindow();
            fileWindow = true;
        }
        report.ShowFile(rec.name, attributes);
        if ((attributes & kSpecialBits) == 0) {
            dos::DeleteFile(rec.name);
            dos::ClearIoResult();
            continue;
        }
        // A file made plain must not survive plain: it is made plain only
        // when its delete can succeed, gets its attributes back when the
        // delete fails anyway, and a request to end the program waits for
        // both steps.
        dos::CheckDeletable(rec.name);
        if (dos::DosError() != dos::status::Ok) continue;
        const auto hold = report.HoldEnd();
        dos::SetFileAttributes(rec.name, dos::attr::Archive);
        report.Pause(100);
        dos::DeleteFile(rec.name);
        if (dos::IoResult() != dos::status::Ok)
            dos::SetFileAttributes(rec.name, attributes & (kSpecialBits | dos::attr::Archive));
    }
    return fileWindow;
}

// Whether entry i's directory holds nothing its removal leaves: every entry
// a file the drive reaches and names, or a subdirectory that is itself one
// of the tagged entries listed under it.
bool HoldsOnlyWhatGoes(const DirList& list, int i, int end) {
    std::set<std::string, std::less<>> going;
    for (int j = i + 1; j < end; ++j)
        if (IsTagged(list[j]) && Depth(list[j]) == Depth(list[i]) + 1) going.emplace(ReadEntry(list[j]).Name());
    dos::SearchRec rec;
    int found = dos::FindFirstStatus(std::string(Untagged(list[i])) + "\\*.*", dos::attr::Every, rec);
    if (found != dos::status::Ok && found != dos::status::NoMoreFiles) return false;
    if (!rec.unreachable.empty() || !rec.unnamableFiles.empty() || !rec.unnamableDirs.empty()) return false;
    for (; found == dos::status::Ok; found = dos::FindNextStatus(rec)) {
        if ((rec.attr & dos::attr::Directory) == 0 || rec.name == "." || rec.name == "..") continue;
        if (!going.contains(rec.name)) return false;
    }
    return true;
}

// The tagged entries whose removal is refused before anything is deleted.
// The unit is each top tagged tree: a tagged entry whose parent is not, with
// the tagged entries below it reached through tagged ones. The user
// confirmed the removal of whole trees, so a tree that holds anything the
// removal will not delete (a link it does not follow, a FIFO, a mount point,
// a name no DOS path takes, a directory untagged or not in the list) loses
// nothing; other trees go as they would alone.
std::vector<bool> RefusedTrees(const DirList& list, int next) {
    std::vector<bool> refused(static_cast<size_t>(next), false);
    std::vector<bool> seen(static_cast<size_t>(next), false);
    for (int top = 1; top < next; ++top) {
        if (!IsTagged(list[top]) || seen[static_cast<size_t>(top)]) continue;
        std::vector<int> members{top};
        bool blocked = false;
        const int end = SubtreeEnd(list, top, next);
        for (int j = top + 1; j < end; ++j) {
            if (IsTagged(list[j])) {
                members.push_back(j);
                continue;
            }
            // An untagged directory stays, and with it the tree; tagged
            // ones below it are trees of their own.
            blocked = true;
            j = SubtreeEnd(list, j, next) - 1;
        }
        for (const int m : members) {
            seen[static_cast<size_t>(m)] = true;
            blocked = blocked || !HoldsOnlyWhatGoes(list, m, SubtreeEnd(list, m, next));
        }
        if (blocked)
            for (const int m : members) refused[static_cast<size_t>(m)] = true;
    }
    return refused;
}

// Empties and removes the directory of entry i; false when it could not be
// entered as scanned or could not be removed.
bool RemoveEntryDirectory(const RemovePlan& plan, int i, RemoveReport& report) {
    // The path from the root, whole.
    const std::string path(ReadEntry(plan.list[i]).BelowRoot());
    report.ShowDirectory(path);
    const bool entered = EnterScannedDirectory(plan.sourceRoot, path, plan.list.identity[static_cast<size_t>(i)]);
    bool fileWindow = false;
    if (entered) {
        report.ShowEmptying();
        fileWindow = DeleteFiles(report);
        report.ShowFilesDone();
    }
    // Back to the source root, so that the directory is no current one; a
    // source drive that cannot be selected leaves every drive as it was.
    dos::ChangeDirectory(plan.sourceRoot + "\\");
    dos::ClearIoResult();
    if (fileWindow) report.CloseFileWindow();
    if (!entered) return false;
    dos::RemoveDirectory(plan.sourceRoot + "\\" + path);
    return dos::IoResult() == dos::status::Ok;
}

}  // namespace

bool RemoveTaggedDirs(const RemovePlan& plan, RemoveReport& report) {
    DirsRemoved = false;
    const DirList& list = plan.list;
    if (!plan.tagged) {
        report.ShowNothingTagged();
        return false;
    }
    if (!report.RemovalConfirmed()) return false;
    report.OpenDirectoryWindow();
    // Every tree looked at whole before any file goes.
    const std::vector<bool> refused = RefusedTrees(list, plan.next);
    bool removed = false;
    bool failed = false;
    // Backwards through the pre-order list: every subdirectory before its
    // parent.
    for (int i = plan.next - 1; i >= 1; --i) {
        if (!IsTagged(list[i])) continue;
        if (refused[static_cast<size_t>(i)]) {
            // Shown as a directory that could not be entered.
            report.ShowDirectory(ReadEntry(list[i]).BelowRoot());
            report.ShowRemoveError();
            failed = true;
        } else if (RemoveEntryDirectory(plan, i, report)) {
            removed = true;
        } else {
            report.ShowRemoveError();
            failed = true;
        }
    }
    report.CloseDirectoryWindow();
    if (removed || !failed) {
        DirsRemoved = true;
        report.RescanSource(plan.sourceRoot);
        return true;
    }
    return false;
}

}  // namespace qv
