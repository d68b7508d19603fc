#include "select/tag_browser.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/box.h"
#include "screen/state.h"
#include "select/list_cursor.h"
#include "select/target_picker.h"

namespace qv {
namespace {

using namespace selection;

int SourceCount() { return SourceNext - 1; }

void ShowHelp(uint8_t mirrorMode) {
    ShowStatus(mirrorMode ? "UP,DN,HME,END,Up/Dn Arw,Rgt Arw to swtch windws,T/Tag & Untag,ESC"
                          : "UP,DN,HME,END,Up/Dn Arw,T/Tag & Untag,ESC");
}

void RefreshTagCount() {
    if (TaggedCount > 0)
        WriteTagCount(TaggedCount, 15, "   ");
    else
        BlankTagCount();
    EnterListArea(kSourceArea);
}

void Toggle(uint8_t mirrorMode, DirList& list, uint16_t page, int row) {
    const auto e = static_cast<uint16_t>(EntryAt(page, row));
    dos::MoveCursor(3, row);
    dos::SetTextColor(14);
    if (IsTagged(list[e])) {
        RemoveTag(list[e]);
        --TaggedCount;
        dos::Write(" ");
        if (!mirrorMode) UntagAncestors(e, list);
    } else {
        AddTag(list[e]);
        ++TaggedCount;
        dos::WriteChar(kTagArrow);
        if (!mirrorMode) TagSubtree(e, list);
    }
    WriteMarker(row);
}

// The picker runs in the TARGET pane; the browser resumes on its own row.
void SwitchToPicker(int row) {
    EraseMarker(row);
    EnterListArea(kTargetArea);
    PickTargetDir(TargetList, TargetPos);
    ShowHelp(1);
    EnterListArea(kSourceArea);
    WriteMarker(row);
}

bool AnyTagged(const DirList& list) {
    for (int i = 1; i <= SourceCount(); ++i)
        if (IsTagged(list[i])) return true;
    return false;
}

}  // namespace

void TagBrowser(uint8_t mirrorMode, DirList& list, uint16_t& page) {
    const int count = SourceCount();
    if (count <= 0) return;
    ShowHelp(mirrorMode);
    ClearMenuColumn();
    EnterListArea(kSourceArea);
    KeepPageInList(ListIsSource, count, page);
    int row = 1;
    WriteMarker(row);
    for (;;) {
        dos::SetTextColor(15);
        KeySet = BrowserKeys('M');
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        const auto scan = static_cast<uint8_t>(KeyScan);
        if (scan == dos::scan::Right) {
            if (mirrorMode && TargetNext - 1 > 0) SwitchToPicker(row);
            continue;
        }
        if (MoveListCursor(scan, ListIsSource, count, page, row)) continue;
        const char key = UpCase(KeyChar);
        if (key == static_cast<char>(dos::kEsc)) {
            LeaveRow(row);
            RefreshTagCount();
            break;
        }
        if (key == 'T') Toggle(mirrorMode, list, page, row);
        RefreshTagCount();
    }
    DirsTagged = AnyTagged(list) ? 1 : 0;
}

void TagSubtree(uint16_t index, DirList& list) {
    const int depth = Depth(list[index]);
    bool changed = false;
    for (int j = index + 1; j <= SourceCount() && Depth(list[j]) > depth; ++j) {
        if (IsTagged(list[j])) continue;
        AddTag(list[j]);
        ++TaggedCount;
        changed = true;
    }
    if (changed) ShowListPage(ListIsSource, SourcePos);
}

void UntagAncestors(uint16_t index, DirList& list) {
    if (IsTagged(list[index])) RemoveTag(list[index]);
    int j = index;
    bool changed = false;
    for (int level = Depth(list[index]) - 1; level >= 1; --level) {
        while (j > 1 && Depth(list[j]) != level) --j;
        if (Depth(list[j]) != level) break;
        if (IsTagged(list[j])) {
            RemoveTag(list[j]);
            --TaggedCount;
            changed = true;
        }
    }
    if (changed) ShowListPage(ListIsSource, SourcePos);
}

}  // namespace qv
