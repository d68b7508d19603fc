/*
 * Tags or untags the whole source list in one pass, showing directory names for 50 ms each in a
 * message window. Both passes walk entries 1 to SourceNext - 1, and the caller's dirsTagged flag
 * decides whether a pass runs. Closing the window gives back the old cells and viewport, so the
 * count line on row 24 is drawn only after that, and page one of the source pane last.
 */
#include "select/grab.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "select/list_cursor.h"

namespace qv {
namespace {

using namespace selection;

void ShowSourcePageOne() {
    EnterListArea(kSourceArea);
    SourcePos = 1;
    ShowListPage(Side::Source, 1);
}

}  // namespace

void GrabAll(bool& dirsTagged, DirList& list, uint16_t& count) {
    const int n = SourceNext - 1;
    if (n <= 0) return;
    if (dirsTagged) {
        // Tags set one by one are removed with UntagAll before a grab.
        dos::Beep(2500, 40);
    } else {
        MsgTitle = " MARKING DIRECTORY ";
        OpenWideMessage();
        for (int i = 1; i <= n; ++i) {
            dos::ClearWindow();
            WriteCentered(Untagged(list[i]));
            dos::ClearToEndOfLine();
            dos::Delay(50);
            if (!IsTagged(list[i])) AddTag(list[i]);
        }
        dirsTagged = true;
        // Set to the list length rather than raised per tag, so an entry that already had its tag
        // is not counted twice.
        count = static_cast<uint16_t>(n);
        PopWindow();
        WriteTagCount(n, colour::Yellow, "");
        ShowSourcePageOne();
    }
    ShowNotice(OpenSmallMessage, "", "Directories are Marked!", 0, 0, 2000);
}

void UntagAll(bool& dirsTagged, DirList& list) {
    if (!dirsTagged) {
        // Silent when the call is a menu's clean-up rather than the U key.
        if (UpCase(KeyChar) == 'U') {
            ShowNotice(OpenSmallMessage, "", "NO directories are tagged!", 1500, 50, 2000);
        }
        return;
    }
    MsgTitle = " UNMARKING DIRECTORY ";
    OpenWideMessage();
    for (int i = 1; i <= SourceNext - 1; ++i) {
        // Entries without a tag are passed over before the delay, so they cost no time.
        if (!IsTagged(list[i])) continue;
        dos::ClearWindow();
        WriteCentered(list[i]);
        dos::Delay(50);
        dos::ClearToEndOfLine();
        RemoveTag(list[i]);
    }
    PopWindow();
    dirsTagged = false;
    BlankTagCount();
    TaggedCount = 0;
    ShowSourcePageOne();
}

}  // namespace qv
