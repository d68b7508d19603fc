#include "remove/remove.h"

#include <string>
#include <string_view>

#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/disk/dos.h"
#include "remove/state.h"

namespace qv {
namespace {

// Every entry except directories.
constexpr uint8_t kEveryFile = 0x2F;
constexpr uint8_t kSpecialBits = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System;

// Selects the source drive, its root and the directory, and checks that the
// directory entered is still the one the scan listed: a directory that was
// replaced since, by another of the same name, is not touched.
bool EnterScannedDirectory(const std::string& path, const dos::FileIdentity& scanned) {
    for (const std::string& step : {SourceRoot, std::string("\\"), path}) {
        dos::ChangeDirectory(step);
        if (dos::IoResult() != dos::status::Ok) return false;
    }
    const dos::FileIdentity entered = dos::GetIdentity(".");
    return dos::DosError() == dos::status::Ok && entered == scanned;
}

// Deletes every file of the current directory, each shown in the file
// window, which opens for the first one. A file that resists stays; the
// directory's removal then fails. Returns whether the file window opened.
bool DeleteFiles(RemoveReport& report) {
    bool fileWindow = false;
    dos::SearchRec rec;
    for (dos::FindFirst("*.*", kEveryFile, rec); dos::DosError() == dos::status::Ok; dos::FindNext(rec)) {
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

// Empties and removes the directory of entry i; false when it could not be
// entered as scanned or could not be removed.
bool RemoveEntryDirectory(const DirList& list, int i, RemoveReport& report) {
    // The entry less its tag mark, drive letter, colon and first backslash:
    // the path from the root, whole.
    const std::string path = list[i].substr(4);
    report.ShowDirectory(path);
    const bool entered = EnterScannedDirectory(path, list.identity[static_cast<size_t>(i)]);
    bool fileWindow = false;
    if (entered) {
        report.ShowEmptying();
        fileWindow = DeleteFiles(report);
        report.ShowFilesDone();
    }
    // Back to the source root, so that the directory is no current one; a
    // source drive that cannot be selected leaves every drive as it was.
    dos::ChangeDirectory(SourceRoot + "\\");
    dos::ClearIoResult();
    if (fileWindow) report.CloseFileWindow();
    if (!entered) return false;
    dos::RemoveDirectory(SourceRoot + "\\" + path);
    return dos::IoResult() == dos::status::Ok;
}

// The source drive scanned afresh; on one drive the target list becomes a
// copy of it.
void RebuildLists(DirList& list, uint16_t& next, RemoveReport& report) {
    DirsTagged = false;
    DirsRemoved = true;
    report.ClearTagLines();
    ScanIntoPane(Side::Source, SourceRoot, "Scanning Source Drive for Directories...");
    if (!SameDrive()) return;
    ClearList(Side::Target);
    CopyEntries(list, TargetList, next);
    TargetNext = next;
    TargetDir.clear();
    TargetDirPicked = false;
    // The replaced list may be shorter than the page the picker last showed.
    TargetPos = 1;
}

}  // namespace

void RemoveTaggedDirs(DirList& list, uint16_t& next, RemoveReport& report) {
    DirsRemoved = false;
    if (!DirsTagged) {
        report.ShowNothingTagged();
        return;
    }
    if (!report.RemovalConfirmed()) return;
    report.OpenDirectoryWindow();
    bool removed = false;
    bool failed = false;
    // Backwards through the pre-order list: every subdirectory before its
    // parent.
    for (int i = next - 1; i >= 1; --i) {
        if (!IsTagged(list[i])) continue;
        if (RemoveEntryDirectory(list, i, report)) {
            removed = true;
        } else {
            report.ShowRemoveError();
            failed = true;
        }
    }
    report.CloseDirectoryWindow();
    if (removed || !failed) RebuildLists(list, next, report);
}

}  // namespace qv
