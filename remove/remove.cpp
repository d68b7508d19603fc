#include "remove/remove.h"

#include <string>
#include <string_view>

#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "platform/disk/dos.h"
#include "remove/state.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

// Every entry except directories.
constexpr uint8_t kEveryFile = 0x2F;
constexpr uint8_t kSpecialBits = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System;

struct AttributeNote {
    uint8_t bit;
    const char* text;
};
constexpr AttributeNote kNotes[] = {
    {dos::attr::ReadOnly, "-READ-ONLY file converted for delete."},
    {dos::attr::Hidden, "-HIDDEN file converted for delete."},
    {dos::attr::System, "-SYSTEM file converted for delete."},
};

bool AnsweredYes() {
    KeySet = "YyNn";
    ReadKeyFrom(KeySet, KeyChar, KeyScan);
    return UpCase(KeyChar) == 'Y';
}

// Both questions in the wide window; true only for Y to both.
bool RemovalConfirmed() {
    MsgTitle = " PREPARE FOR DIRECTORY REMOVAL ";
    OpenWideMessage();
    WriteCentered("TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?");
    dos::Beep(1200, 100);
    bool yes = AnsweredYes();
    if (yes) {
        dos::ClearWindow();
        WriteCentered("CONFIRM REMOVAL OF DIRECTORIES Y/N !");
        // Only a key pressed once this question shows answers it: the rest
        // of a burst that answered the first one ("yy") does not.
        dos::DropTypeAhead();
        dos::Beep(1200, 50);
        dos::Delay(50);
        dos::Beep(1500, 100);
        yes = AnsweredYes();
    }
    PopWindow();
    return yes;
}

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
// directory's removal then fails.
void DeleteFiles() {
    dos::SearchRec rec;
    for (dos::FindFirst("*.*", kEveryFile, rec); dos::DosError() == dos::status::Ok; dos::FindNext(rec)) {
        const uint8_t attributes = dos::GetFileAttributes(rec.name);
        if (StackedWindows == 1) {
            MsgTitle = " DELETING FILE ";
            OpenMediumMessage();
        }
        dos::MoveCursor(2, 1);
        dos::SetTextColor(colour::Yellow);
        dos::WriteGlyphs(rec.name);
        dos::ClearToEndOfLine();
        for (const AttributeNote& note : kNotes) {
            if ((attributes & note.bit) == 0) continue;
            dos::MoveCursor(16, 1);
            dos::SetTextColor(colour::White);
            dos::Write(note.text);
            dos::ClearToEndOfLine();
        }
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
        const dos::TerminationHold hold;
        dos::SetFileAttributes(rec.name, dos::attr::Archive);
        dos::Delay(100);
        dos::DeleteFile(rec.name);
        if (dos::IoResult() != dos::status::Ok)
            dos::SetFileAttributes(rec.name, attributes & (kSpecialBits | dos::attr::Archive));
    }
}

// Empties and removes the directory of entry i; false when it could not be
// entered as scanned or could not be removed.
bool RemoveEntryDirectory(const DirList& list, int i) {
    // The entry less its tag mark, drive letter, colon and first backslash:
    // the path from the root, whole.
    const std::string path = list[i].substr(4);
    dos::ClearWindow();
    WriteCentered(path);
    const bool entered = EnterScannedDirectory(path, list.identity[static_cast<size_t>(i)]);
    if (entered) {
        dos::SetTextColor(colour::Yellow);
        dos::ClearToEndOfLine();
        DeleteFiles();
        dos::ClearToEndOfLine();
    }
    // Back to the source root, so that the directory is no current one; a
    // source drive that cannot be selected leaves every drive as it was.
    dos::ChangeDirectory(SourceRoot + "\\");
    dos::ClearIoResult();
    if (StackedWindows == 2) PopWindow();
    if (!entered) return false;
    dos::RemoveDirectory(SourceRoot + "\\" + path);
    return dos::IoResult() == dos::status::Ok;
}

// The source drive scanned afresh; on one drive the target list becomes a
// copy of it.
void RebuildLists(DirList& list, uint16_t& next) {
    DirsTagged = false;
    DirsRemoved = true;
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::MoveCursor(1, 24);
    dos::ClearToEndOfLine();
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

void RemoveTaggedDirs(DirList& list, uint16_t& next) {
    DirsRemoved = false;
    if (!DirsTagged) {
        ShowNotice(OpenSmallMessage, "", "You Must Tag Directories First!", 1500, 75, 2000);
        return;
    }
    if (!RemovalConfirmed()) return;
    MsgTitle = " DELETING DIRECTORY ";
    OpenWideMessage();
    bool removed = false;
    bool failed = false;
    // Backwards through the pre-order list: every subdirectory before its
    // parent.
    for (int i = next - 1; i >= 1; --i) {
        if (!IsTagged(list[i])) continue;
        if (RemoveEntryDirectory(list, i)) {
            removed = true;
        } else {
            ShowNotice(OpenSmallMessage, " ! ERROR ! ", "UNABLE TO REMOVE DIRECTORY", 1200, 100, 2000);
            failed = true;
        }
    }
    PopWindow();
    if (removed || !failed) RebuildLists(list, next);
}

}  // namespace qv
