#include <string_view>

#include "app/menus.h"
#include "app/state.h"
#include "lists/drives.h"
#include "lists/panes.h"
#include "platform/console.h"
#include "screen/box.h"
#include "screen/window_stack.h"
#include "select/grab.h"
#include "select/tag_browser.h"
#include "select/target_picker.h"

namespace qv {

namespace {

// A missing precondition: an untitled small window, the tone after the text.
void ShowErrorNotice(std::string_view text) {
    g.MsgTitle.clear();
    OpenSmallMessage();
    WriteCentered(text);
    Beep(1000, 100);
    dos::Delay(2000);
    PopWindow();
}

void ShowMustTagMessage() {
    g.MsgTitle.clear();
    OpenWideMessage();
    WriteCentered("YOU MUST GRAB OR TAG DIRECTORIES FIRST");
    Beep(1500, 50);
    dos::Delay(2000);
    PopWindow();
}

void RedrawTargetPane() {
    ShowPaneHeader(g.PaneIsTarget, g.WorkBox);
    ShowListPage(!g.ListIsSource, g.TargetPos);
    ShowEntryCount(g.PaneIsTarget);
    ShowTargetDirLine(g.TargetDir);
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
                if (g.DirsTagged == 0) ShowMustTagMessage();
                break;
            case 27:
                return;
            default:
                break;
        }
    }
}

}  // namespace qv
