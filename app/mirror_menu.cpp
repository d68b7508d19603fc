#include <string>
#include <string_view>

#include "app/menus.h"
#include "app/state.h"
#include "lists/drives.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "mirror/create_dirs.h"
#include "mirror/transfer.h"
#include "platform/console/console.h"
#include "screen/box.h"
#include "screen/window_stack.h"
#include "select/grab.h"
#include "select/tag_browser.h"
#include "select/target_picker.h"

namespace qv {

namespace {

// A missing precondition: an untitled small window, the tone after the text.
void ShowErrorNotice(std::string_view text) { ShowNotice(OpenSmallMessage, "", text, 1000, 100, 2000); }

void ShowMustTagMessage() { ShowNotice(OpenWideMessage, "", "YOU MUST GRAB OR TAG DIRECTORIES FIRST", 1500, 50, 2000); }

void RedrawTargetPane() {
    ShowPaneHeader(g.PaneIsTarget, g.WorkBox);
    ShowListPage(!g.ListIsSource, g.TargetPos);
    ShowEntryCount(g.PaneIsTarget);
    ShowTargetDirLine(g.TargetDir);
}

void RedrawSourcePane() {
    ShowPaneHeader(!g.PaneIsTarget, g.WorkBox);
    g.SourcePos = 1;
    ShowListPage(g.ListIsSource, 1);
    ShowEntryCount(!g.PaneIsTarget);
}

// The count's trailing blanks end in column 29, before the target directory
// line in column 30, however many digits the count has.
void ShowTagCountLine() {
    constexpr size_t kLineRoom = 29 - 6 + 1;
    dos::SetWindow(1, 1, 80, 25);
    dos::SetTextColor(15);
    dos::SetBackground(1);
    dos::MoveCursor(6, 24);
    if (g.TaggedCount > 0) {
        const std::string line = "* " + std::to_string(g.TaggedCount) + " Dirs Marked *      ";
        dos::Write(line.substr(0, kLineRoom));
    } else {
        dos::MoveCursor(1, 24);
        dos::Write(std::string(29, ' '));
    }
}

// Creates the missing directories, asks, and copies the tagged directories'
// files. Returns true when the menu box has to be drawn again.
bool MirrorTaggedDirs() {
    const CreatedDirs created = CompareAndCreateDirs(g.TargetRoot, g.SourceList, g.TargetList);
    if (g.TargetDir.empty() && SameDrive()) return false;
    g.MsgTitle = " PREPARE FOR FILE TRANSFER ";
    OpenWideMessage();
    WriteCentered("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N");
    do {
        ReadKeyFrom("", g.KeyChar, g.KeyScan);
    } while (UpCase(g.KeyChar) != 'Y' && UpCase(g.KeyChar) != 'N');
    const bool yes = UpCase(g.KeyChar) == 'Y';
    if (yes) {
        dos::ClearWindow();
        RunTransfer(g.SourceRoot, g.TargetRoot, g.SourceList, g.TargetList, created, g.SkipUnchanged);
        ShowTitleScreen();
        if (SameDrive()) AdoptTargetListAsSource();
        RedrawSourcePane();
        g.TargetPos = 1;
        RedrawTargetPane();
    } else {
        PopWindow();
        if (SameDrive() && g.DirsCreated == 1) {
            AdoptTargetListAsSource();
            RedrawSourcePane();
            g.DirsCreated = 0;
            g.TaggedCount = 0;
        }
    }
    ShowTagCountLine();
    return yes;
}

void DrawMirrorMenu() {
    MirrorMenuBox(g.WorkBox);
    WriteMenuTitle("  * Mirror Menu *");
    WriteMenuOptions({{" S", "elect Drives"},
                      {" G", "rab All Dir"},
                      {" T", "ag a Dir"},
                      {" U", "ntag all Dirs"},
                      {" P", "ick Target Dir"},
                      {" M", "irror Tagged Dirs"},
                      {" ESC", " to Main Menu!"}});
}

bool SourceHasEntries() { return g.SourceNext - 1 > 0; }

}  // namespace

void AdoptTargetListAsSource() {
    g.DirsTagged = 0;
    ClearList(g.ListIsSource);
    CopyEntries(g.TargetList, g.SourceList, g.TargetNext);
    g.SourceNext = g.TargetNext;
    g.TaggedCount = 0;
    for (int i = 1; i < g.SourceNext; ++i) {
        if (IsTagged(g.SourceList[i])) RemoveTag(g.SourceList[i]);
    }
}

void MirrorMenu() {
    if (g.TargetChosen == 1) RedrawTargetPane();
    if (g.SourceChosen == 0) SelectSourceDrive(g.SourceRoot);
    if (g.TargetChosen == 0) SelectTargetDrive(g.TargetRoot);
    bool redraw = true;
    for (;;) {
        if (redraw) DrawMirrorMenu();
        redraw = false;
        PromptMenuOption();
        g.KeySet = "PpSsGgTtMmUu\x1b";
        ReadKeyFrom(g.KeySet, g.KeyChar, g.KeyScan);
        switch (UpCase(g.KeyChar)) {
            case 'P':
                if (g.TargetNext - 1 > 0) {
                    PickTargetDir(g.TargetList, g.TargetPos);
                    redraw = true;
                } else {
                    ShowErrorNotice("NO TARGET DIRECTORIES!");
                }
                break;
            case 'S':
                SelectDrives(g.SourceRoot, g.TargetRoot);
                redraw = true;
                break;
            case 'T':
                if (SourceHasEntries()) {
                    TagBrowser(g.PaneSwitchAllowed, g.SourceList, g.SourcePos);
                    redraw = true;
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO TAG!");
                }
                break;
            case 'G':
                if (SourceHasEntries()) {
                    GrabAll(g.DirsTagged, g.SourceList, g.TaggedCount);
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO GRAB!");
                }
                break;
            case 'U':
                if (SourceHasEntries()) {
                    UntagAll(g.DirsTagged, g.SourceList);
                } else {
                    ShowErrorNotice("NO DIRECTORIES TO UNTAG!");
                }
                break;
            case 'M':
                if (g.DirsTagged == 1) {
                    redraw = MirrorTaggedDirs();
                } else {
                    ShowMustTagMessage();
                }
                break;
            case 27:
                return;
            default:
                break;
        }
    }
}

}  // namespace qv
