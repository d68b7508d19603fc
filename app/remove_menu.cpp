#include "app/menus.h"
#include "app/remove_view.h"
#include "app/state.h"
#include "lists/drives.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/console/tones.h"
#include "remove/remove.h"
#include "remove/state.h"
#include "screen/colours.h"
#include "screen/menu_boxes.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "select/grab.h"
#include "select/tag_browser.h"

namespace qv {

namespace {

// Wipes the TARGET pane area, which this menu leaves blank, and draws the box.
void DrawRemoveMenu() {
    dos::SetBackground(colour::Blue);
    dos::SetWindow(29, 3, 54, 24);
    dos::ClearWindow();
    RemoveMenuBox(WorkBox);
    WriteMenuTitle("  * Remove Menu *");
    WriteMenuOptions({{" S", "elect Drive"},
                      {" T", "ag Dirs"},
                      {" U", "ntag All Dirs"},
                      {" R", "emove Dirs"},
                      {" ESC", " to Main Menu!"}});
}

// T on a drive without directories: the tone comes before the window.
void ShowNothingToTag() {
    dos::Beep(1000, 100);
    ShowNotice(OpenSmallMessage, "", "NO DIRECTORIES TO TAG!", 0, 0, 2000);
}

}  // namespace

void RemoveTaggedSource(RemoveReport& report) {
    if (!RemoveTaggedDirs({SourceRoot, SourceList, SourceNext, DirsTagged}, report)) return;
    DirsTagged = false;
    // On one drive the target list becomes a copy of the new source list.
    if (!SameDrive()) return;
    ClearList(Side::Target);
    CopyEntries(SourceList, TargetList, SourceNext);
    TargetNext = SourceNext;
    TargetDir.clear();
    TargetDirPicked = false;
    // The replaced list may be shorter than the page the picker last showed.
    TargetPos = 1;
}

void RemoveMenu() {
    // The key that led here is R, so an untagged list shows nothing.
    UntagSource(KeyChar);
    if (!SourceChosen) SelectSourceDrive(SourceRoot);
    bool redraw = true;
    for (;;) {
        if (redraw) DrawRemoveMenu();
        redraw = false;
        KeySet = "RrTtSsUu\x1b";
        PromptMenuOption();
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        switch (UpCase(KeyChar)) {
            case 'S':
                SelectSourceDrive(SourceRoot);
                redraw = true;
                break;
            case 'T':
                if (SourceNext - 1 > 0) {
                    TagBrowser(BrowseMode::Remove, SourceList, SourcePos);
                    redraw = true;
                } else {
                    ShowNothingToTag();
                }
                break;
            case 'U': UntagSource(KeyChar); break;
            case 'R': {
                RemoveScreen report;
                RemoveTaggedSource(report);
                break;
            }
            case dos::kEsc:
                UntagSource(KeyChar);
                DirsRemoved = false;
                return;
            default: break;
        }
    }
}

}  // namespace qv
