/*
 * Runs the mirror menu and the mirror started from it. MirrorMenu sees that both drives are
 * selected, then acts on one key at a time, working on lists, tags and positions shared with the
 * rest of the program. Mirroring turns that state into a plan, creates the directories, and only
 * then asks whether to copy files. When source and target are the same drive, the target list
 * afterwards replaces the source list, which also drops the tags.
 */
#include <string>
#include <string_view>

#include "app/creation_view.h"
#include "app/menus.h"
#include "app/mirror_log.h"
#include "app/state.h"
#include "app/status_report_view.h"
#include "lists/drives.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/create_dirs.h"
#include "mirror/state.h"
#include "mirror/transfer.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/menu_boxes.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "select/grab.h"
#include "select/tag_browser.h"
#include "select/target_picker.h"

namespace qv {

namespace {

// A missing precondition: an untitled small window, the tone after the text.
void ShowErrorNotice(std::string_view text) { ShowNotice(OpenSmallMessage, "", text, 1000, 100, 2000); }

void ShowMustTagMessage() {
    ShowNotice(OpenWideMessage, "", "YOU MUST GRAB OR TAG DIRECTORIES FIRST", 1500, 50, 2000);
}

// Shows the page at TargetPos, so a caller that wants the top of the list sets TargetPos to 1
// first.
void RedrawTargetPane() {
    ShowPaneHeader(Side::Target, WorkBox);
    ShowListPage(Side::Target, TargetPos);
    ShowEntryCount(Side::Target);
    ShowTargetDirLine(TargetDir);
}

void RedrawSourcePane() {
    ShowPaneHeader(Side::Source, WorkBox);
    // The list may just have been replaced by a shorter one, so the old position cannot be kept.
    SourcePos = 1;
    ShowListPage(Side::Source, 1);
    ShowEntryCount(Side::Source);
}

// The count's trailing blanks end in column 29, before the target directory
// line in column 30, however many digits the count has.
void ShowTagCountLine() {
    // Columns 6 to 29 hold 24 characters. A count of 120 makes a line of 25, and the cut takes one
    // of its trailing blanks.
    constexpr size_t kLineRoom = 29 - 6 + 1;
    WholeScreen();
    dos::SetTextColor(colour::White);
    dos::SetBackground(colour::Blue);
    dos::MoveCursor(6, 24);
    if (TaggedCount > 0) {
        const std::string line = "* " + std::to_string(TaggedCount) + " Dirs Marked *      ";
        dos::Write(line.substr(0, kLineRoom));
    } else {
        // With nothing tagged the row is blanked from column 1 to 29, which leaves the target
        // directory line alone.
        dos::MoveCursor(1, 24);
        dos::Write(std::string(29, ' '));
    }
}

// Creates the missing directories, asks, and copies the tagged directories'
// files. Returns true when the menu box has to be drawn again.
bool MirrorTaggedDirs() {
    CreationScreen creation;
    const MirrorPlan plan = PlanFromLists();
    // The directories are made before the question is asked, so answering N still leaves them on
    // the target.
    const CreatedDirs created = CompareAndCreateDirs(plan, creation);
    DirsCreated = DirsMade(created);
    // On the same drive with no target directory, the files would be copied onto themselves, so
    // the question is not asked.
    if (TargetDir.empty() && SameDrive()) return false;
    OpenWideMessage(" PREPARE FOR FILE TRANSFER ");
    WriteCentered("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N");
    do {
        ReadKeyFrom("", KeyChar, KeyScan);
    } while (UpCase(KeyChar) != 'Y' && UpCase(KeyChar) != 'N');
    // KeyChar is shared and later key reads overwrite it, so the answer is kept here for the
    // return value.
    const bool yes = UpCase(KeyChar) == 'Y';
    if (yes) {
        dos::ClearWindow();
        StatusReportScreen report(RunLog);
        // RunLog is null when there is no log. Start precedes the transfer so that its header
        // comes before the file records and the counts begin at zero.
        if (RunLog != nullptr) RunLog->Start(plan);
        RunTransfer(plan, created, report);
        // This clears the whole screen, so both panes are redrawn below and the true returned
        // makes the menu draw its box again.
        ShowTitleScreen();
        if (SameDrive()) AdoptTargetListAsSource();
        RedrawSourcePane();
        TargetPos = 1;
        RedrawTargetPane();
    } else {
        PopWindow();
        // After N the source list changes only if directories were made on this same drive;
        // otherwise the tags stay for another try.
        if (SameDrive() && DirsCreated) {
            AdoptTargetListAsSource();
            RedrawSourcePane();
            DirsCreated = false;
            TaggedCount = 0;
        }
    }
    ShowTagCountLine();
    return yes;
}

void DrawMirrorMenu() {
    MirrorMenuBox(WorkBox);
    WriteMenuTitle("  * Mirror Menu *");
    WriteMenuOptions({{" S", "elect Drives"},
                      {" G", "rab All Dir"},
                      {" T", "ag a Dir"},
                      {" U", "ntag all Dirs"},
                      {" P", "ick Target Dir"},
                      {" M", "irror Tagged Dirs"},
                      {" ESC", " to Main Menu!"}});
}

// Lists count from 1 and SourceNext is the first free place: 1 means empty, 11 means ten entries.
bool SourceHasEntries() { return SourceNext - 1 > 0; }

}  // namespace

MirrorPlan PlanFromLists() {
    return PlanMirror(SourceRoot, TargetRoot, TargetDir, SourceList, SourceNext, TargetList, TargetNext,
                      SkipUnchanged);
}

void AdoptTargetListAsSource() {
    DirsTagged = false;
    ClearList(Side::Source);
    CopyEntries(TargetList, SourceList, TargetNext);
    SourceNext = TargetNext;
    TaggedCount = 0;
    // The entries may bring tags along from the target list; they are removed so that the list
    // agrees with DirsTagged and TaggedCount.
    for (int i = 1; i < SourceNext; ++i) {
        if (IsTagged(SourceList[i])) RemoveTag(SourceList[i]);
    }
}

void GrabSource() {
    // On false the flag and the count stay as they were. On true every entry counts as tagged, so
    // SourceNext 11 gives a count of 10.
    if (!GrabAll(DirsTagged, SourceList, SourceNext - 1)) return;
    DirsTagged = true;
    TaggedCount = static_cast<uint16_t>(SourceNext - 1);
}

void UntagSource(uint8_t key) {
    if (!UntagAll(DirsTagged, SourceList, SourceNext - 1, key)) return;
    DirsTagged = false;
    TaggedCount = 0;
}

void MirrorMenu() {
    if (TargetChosen) RedrawTargetPane();
    if (!SourceChosen) SelectSourceDrive(SourceRoot);
    if (!TargetChosen) SelectTargetDrive(TargetRoot);
    bool redraw = true;
    for (;;) {
        // The box is drawn only on entry and after an action that asks for it; a notice leaves the
        // flag false.
        if (redraw) DrawMirrorMenu();
        redraw = false;
        PromptMenuOption();
        // Both cases of each letter are accepted here, and UpCase folds them for the switch.
        KeySet = "PpSsGgTtMmUu\x1b";
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        switch (UpCase(KeyChar)) {
            case 'P':
                if (TargetNext - 1 > 0) {
                    PickTargetDir(TargetList, TargetPos);
                    redraw = true;
                } else {
                    ShowErrorNotice("NO TARGET DIRECTORIES!");
                }
                break;
            case 'S':
                SelectDrives(SourceRoot, TargetRoot);
                redraw = true;
                break;
            case 'T':
                if (SourceHasEntries()) {
                    TagBrowser(BrowseMode::Mirror, SourceList, SourcePos);
                    redraw = true;
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO TAG!");
                }
                break;
            case 'G':
                if (SourceHasEntries()) {
                    GrabSource();
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO GRAB!");
                }
                break;
            case 'U':
                if (SourceHasEntries()) {
                    UntagSource(KeyChar);
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO UNTAG!");
                }
                break;
            case 'M':
                // GrabSource sets this flag, while UntagSource and AdoptTargetListAsSource clear
                // it, so after a mirror within one drive directories must be tagged again.
                if (DirsTagged) {
                    redraw = MirrorTaggedDirs();
                } else {
                    ShowMustTagMessage();
                }
                break;
            case dos::kEsc: return;
            default: break;
        }
    }
}

}  // namespace qv
