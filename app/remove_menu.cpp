#include "app/menus.h"
#include "app/state.h"
#include "lists/drives.h"
#include "platform/console/console.h"
#include "remove/remove.h"
#include "screen/box.h"
#include "screen/window_stack.h"
#include "select/grab.h"
#include "select/tag_browser.h"

namespace qv {

namespace {

// Wipes the TARGET pane area, which this menu leaves blank, and draws the box.
void DrawRemoveMenu() {
    dos::SetBackground(1);
    dos::SetWindow(29, 3, 54, 24);
    dos::ClearWindow();
    RemoveMenuBox(g.WorkBox);
    WriteMenuTitle("  * Remove Menu *");
    WriteMenuOptions({{" S", "elect Drive"},
                      {" T", "ag Dirs"},
                      {" U", "ntag All Dirs"},
                      {" R", "emove Dirs"},
                      {" ESC", " to Main Menu!"}});
}

// T on a drive without directories: the tone comes before the window.
void ShowNothingToTag() {
    Beep(1000, 100);
    ShowNotice(OpenSmallMessage, "", "NO DIRECTORIES TO TAG!", 0, 0, 2000);
}

}  // namespace

void RemoveMenu() {
    // The key that led here is R, so an untagged list shows nothing.
    UntagAll(g.DirsTagged, g.SourceList);
    if (g.SourceChosen == 0) SelectSourceDrive(g.SourceRoot);
    bool redraw = true;
    for (;;) {
        if (redraw) DrawRemoveMenu();
        redraw = false;
        g.KeySet = "RrTtSsUu\x1b";
        PromptMenuOption();
        ReadKeyFrom(g.KeySet, g.KeyChar, g.KeyScan);
        switch (UpCase(g.KeyChar)) {
            case 'S':
                SelectSourceDrive(g.SourceRoot);
                redraw = true;
                break;
            case 'T':
                if (g.SourceNext - 1 > 0) {
                    TagBrowser(!g.PaneSwitchAllowed, g.SourceList, g.SourcePos);
                    redraw = true;
                } else {
                    ShowNothingToTag();
                }
                break;
            case 'U':
                UntagAll(g.DirsTagged, g.SourceList);
                break;
            case 'R':
                RemoveTaggedDirs(g.SourceList, g.SourceNext);
                break;
            case 27:
                UntagAll(g.DirsTagged, g.SourceList);
                g.DirsRemoved = 0;
                return;
            default:
                break;
        }
    }
}

}  // namespace qv
