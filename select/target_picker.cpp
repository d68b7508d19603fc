/*
 * Runs a key loop over the target list, where T picks a directory and U gives it up. Each key goes
 * to MoveListCursor first and counts as a command only if that does not take it. A pick or unpick
 * changes the list entry together with TargetDir and TargetDirPicked, and the target line is then
 * redrawn from TargetDir.
 */
#include "select/target_picker.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/colours.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "select/list_cursor.h"

namespace qv {
namespace {

using namespace selection;

void RewriteTargetLine() {
    ShowTargetDirLine(TargetDir);
    EnterListArea(kTargetArea);
}

void AlreadySelected() { ShowNotice(OpenMediumMessage, "", "TARGET DIRECTORY IS ALREADY SELECTED.", 1200, 30, 2000); }

// The pick lives in three places at once: the mark on the entry,
// TargetDirPicked, and TargetDir, the entry from its backslash on.
void Pick(DirList& list, uint16_t page, int row) {
    std::string& entry = list[EntryAt(page, row)];
    // An earlier pick is tested before the depth, so while one stands T brings the notice on every
    // row, until U gives it up.
    if (TargetDirPicked) {
        AlreadySelected();
    } else if (Depth(entry) != 1) {
        SelectionError();
    } else {
        dos::MoveCursor(3, row);
        dos::SetTextColor(colour::Yellow);
        dos::WriteChar(kTagArrow);
        PickTargetEntry(entry);
    }
    WriteMarker(row);
}

void Unpick(DirList& list, uint16_t page, int row) {
    std::string& entry = list[EntryAt(page, row)];
    dos::MoveCursor(3, row);
    dos::Write(" ");
    // Only the tagged entry gives up the pick; U on another row leaves TargetDir and
    // TargetDirPicked alone.
    if (IsTagged(entry)) {
        RemoveTag(entry);
        TargetDir.clear();
        TargetDirPicked = false;
    }
    WriteMarker(row);
}

}  // namespace

void PickTargetDir(DirList& list, uint16_t& page) {
    // The list counts from 1 and TargetNext is one past its end: 4 means three entries, 1 means
    // none.
    const int count = TargetNext - 1;
    if (count <= 0) return;
    ClearMenuColumn();
    EnterListArea(kTargetArea);
    KeepPageInList(Side::Target, count, page);
    int row = 1;
    WriteMarker(row);
    for (;;) {
        ShowStatus("UP,DN,HME,END,Up/Dn Arw, T/Tag U/Utag,ESC");
        EnterListArea(kTargetArea);
        dos::SetTextColor(colour::White);
        KeySet = BrowserKeys('K');
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        if (KeyScan == dos::scan::Left) {
            LeaveRow(row);
            return;
        }
        // A cursor key skips the commands and the redraw.
        if (MoveListCursor(KeyScan, Side::Target, count, page, row)) continue;
        switch (UpCase(KeyChar)) {
            case 'T': Pick(list, page, row); break;
            case 'U': Unpick(list, page, row); break;
            case dos::kEsc:
                LeaveRow(row);
                RewriteTargetLine();
                return;
            default: break;
        }
        RewriteTargetLine();
    }
}

void SelectionError() {
    ShowNotice(OpenMediumMessage, " SELECTION ERROR ", "DIRECTORY CANNOT BE MORE THAN ONE LEVEL FROM ROOT", 1200, 30,
               2500);
}

}  // namespace qv
