/*
 * Tags or untags the whole source list in one pass, naming each entry it handles in a message
 * window, then repaints the tag count and page 1. The caller's dirsTagged flag, not the list,
 * decides whether a pass runs, and the result reports that decision back.
 */
#include "select/grab.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/window_stack.h"
#include "select/list_cursor.h"

namespace qv {
namespace {

using namespace selection;

// SourcePos moves together with the drawn page, because later repaints draw the page it names.
void ShowSourcePageOne() {
    EnterListArea(kSourceArea);
    SourcePos = 1;
    ShowListPage(Side::Source, 1);
}

}  // namespace

bool GrabAll(bool dirsTagged, DirList& list, int count) {
    if (count <= 0) return false;
    if (dirsTagged) {
        // Tags set one by one are removed with UntagAll before a grab.
        dos::Beep(2500, 40);
    } else {
        OpenWideMessage(" MARKING DIRECTORY ");
        for (int i = 1; i <= count; ++i) {
            dos::ClearWindow();
            WriteCentered(Untagged(list[i]));
            dos::ClearToEndOfLine();
            dos::Delay(50);
            // An entry that already bears the mark is left alone, so that it does not get a second
            // one.
            if (!IsTagged(list[i])) AddTag(list[i]);
        }
        // The message covers rows 7 to 9 of the list area, so it closes before page 1 is drawn;
        // closing it afterwards would put old rows back over the new page.
        PopWindow();
        WriteTagCount(count, colour::Yellow, "");
        ShowSourcePageOne();
    }
    ShowNotice(OpenSmallMessage, "", "Directories are Marked!", 0, 0, 2000);
    return !dirsTagged;
}

bool UntagAll(bool dirsTagged, DirList& list, int count, uint8_t key) {
    if (!dirsTagged) {
        // Silent when the call is a menu's clean-up rather than the U key.
        if (UpCase(key) == 'U') ShowNotice(OpenSmallMessage, "", "NO directories are tagged!", 1500, 50, 2000);
        return false;
    }
    OpenWideMessage(" UNMARKING DIRECTORY ");
    for (int i = 1; i <= count; ++i) {
        if (!IsTagged(list[i])) continue;
        dos::ClearWindow();
        WriteCentered(list[i]);
        dos::Delay(50);
        dos::ClearToEndOfLine();
        RemoveTag(list[i]);
    }
    PopWindow();
    BlankTagCount();
    ShowSourcePageOne();
    return true;
}

}  // namespace qv
