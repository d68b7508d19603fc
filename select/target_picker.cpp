#include "select/target_picker.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/box.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "select/list_cursor.h"

namespace qv {
namespace {

using namespace selection;

uint8_t TargetSide() { return ListIsSource ? 0 : 1; }

void RewriteTargetLine() {
    ShowTargetDirLine(TargetDir);
    EnterListArea(kTargetArea);
}

void AlreadySelected() { ShowNotice(OpenMediumMessage, "", "TARGET DIRECTORY IS ALREADY SELECTED.", 1200, 30, 2000); }

// The pick lives in three places at once: the mark on the entry,
// TargetDirPicked, and TargetDir, the entry from its backslash on.
void Pick(DirList& list, uint16_t page, int row) {
    std::string& entry = list[EntryAt(page, row)];
    if (TargetDirPicked == 1) {
        AlreadySelected();
    } else if (Depth(entry) != 1) {
        SelectionError();
    } else {
        dos::MoveCursor(3, row);
        dos::SetTextColor(14);
        dos::WriteChar(kTagArrow);
        const std::string_view path = Untagged(entry);
        TargetDir = std::string(path.substr(path.find('\\')));
        if (!IsTagged(entry)) AddTag(entry);
        TargetDirPicked = 1;
    }
    WriteMarker(row);
}

void Unpick(DirList& list, uint16_t page, int row) {
    std::string& entry = list[EntryAt(page, row)];
    dos::MoveCursor(3, row);
    dos::Write(" ");
    if (IsTagged(entry)) {
        RemoveTag(entry);
        TargetDir.clear();
        TargetDirPicked = 0;
    }
    WriteMarker(row);
}

}  // namespace

void PickTargetDir(DirList& list, uint16_t& page) {
    const int count = TargetNext - 1;
    if (count <= 0) return;
    ClearMenuColumn();
    EnterListArea(kTargetArea);
    KeepPageInList(TargetSide(), count, page);
    int row = 1;
    WriteMarker(row);
    for (;;) {
        ShowStatus("UP,DN,HME,END,Up/Dn Arw, T/Tag U/Utag,ESC");
        EnterListArea(kTargetArea);
        dos::SetTextColor(15);
        KeySet = BrowserKeys('K');
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        const auto scan = static_cast<uint8_t>(KeyScan);
        if (scan == dos::scan::Left) {
            LeaveRow(row);
            return;
        }
        if (MoveListCursor(scan, TargetSide(), count, page, row)) continue;
        switch (UpCase(KeyChar)) {
            case 'T':
                Pick(list, page, row);
                break;
            case 'U':
                Unpick(list, page, row);
                break;
            case static_cast<char>(dos::kEsc):
                LeaveRow(row);
                RewriteTargetLine();
                return;
            default:
                break;
        }
        RewriteTargetLine();
    }
}

void SelectionError() {
    ShowNotice(OpenMediumMessage, " SELECTION ERROR ", "DIRECTORY CANNOT BE MORE THAN ONE LEVEL FROM ROOT", 1200, 30, 2500);
}

}  // namespace qv
