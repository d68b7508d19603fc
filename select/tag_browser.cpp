/*
 * Runs the key loop in which the user moves through the source list and tags or untags
 * directories. Each key goes first to the switch to the target pane, then to cursor movement, then
 * to Esc and T. TaggedCount follows each change of a mark, and DirsTagged is settled once, on
 * leaving. In Remove mode a change also spreads through the tree, down when tagging and up when
 * untagging.
 */
#include "select/tag_browser.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/colours.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "select/list_cursor.h"
#include "select/target_picker.h"

namespace qv {
namespace {

using namespace selection;

// SourceNext is one past the last entry, so 11 means ten entries.
int SourceCount() { return SourceNext - 1; }

void ShowHelp(BrowseMode mode) {
    ShowStatus(mode == BrowseMode::Mirror ? "UP,DN,HME,END,Up/Dn Arw,Rgt Arw to swtch windws,T/Tag & Untag,ESC"
                                          : "UP,DN,HME,END,Up/Dn Arw,T/Tag & Untag,ESC");
}

void RefreshTagCount() {
    if (TaggedCount > 0)
        WriteTagCount(TaggedCount, colour::White, "   ");
    else
        BlankTagCount();
    // Writing the count leaves the whole screen as the viewport; the marker and rows need the list
    // area back.
    EnterListArea(kSourceArea);
}

void Toggle(BrowseMode mode, DirList& list, uint16_t page, int row) {
    const auto e = static_cast<uint16_t>(EntryAt(page, row));
    dos::MoveCursor(3, row);
    dos::SetTextColor(colour::Yellow);
    if (IsTagged(list[e])) {
        RemoveTag(list[e]);
        --TaggedCount;
        dos::Write(" ");
        // The entry is already untagged and counted here, so UntagAncestors counts only the
        // ancestors it changes.
        if (mode == BrowseMode::Remove) UntagAncestors(e, list);
    } else {
        AddTag(list[e]);
        ++TaggedCount;
        dos::WriteChar(kTagArrow);
        if (mode == BrowseMode::Remove) TagSubtree(e, list);
    }
    WriteMarker(row);
}

// The picker runs in the TARGET pane; the browser resumes on its own row.
void SwitchToPicker(int row) {
    EraseMarker(row);
    EnterListArea(kTargetArea);
    PickTargetDir(TargetList, TargetPos);
    ShowHelp(BrowseMode::Mirror);
    EnterListArea(kSourceArea);
    WriteMarker(row);
}

bool AnyTagged(const DirList& list) {
    for (int i = 1; i <= SourceCount(); ++i)
        if (IsTagged(list[i])) return true;
    return false;
}

}  // namespace

void TagBrowser(BrowseMode mode, DirList& list, uint16_t& page) {
    const int count = SourceCount();
    if (count <= 0) return;
    ShowHelp(mode);
    ClearMenuColumn();
    EnterListArea(kSourceArea);
    KeepPageInList(Side::Source, count, page);
    int row = 1;
    WriteMarker(row);
    for (;;) {
        dos::SetTextColor(colour::White);
        KeySet = BrowserKeys('M');
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        // Right is used up here even when there is no pane to switch to, so it never reaches the
        // movement keys.
        if (KeyScan == dos::scan::Right) {
            if (mode == BrowseMode::Mirror && TargetNext - 1 > 0) SwitchToPicker(row);
            continue;
        }
        if (MoveListCursor(KeyScan, Side::Source, count, page, row)) continue;
        const uint8_t key = UpCase(KeyChar);
        if (key == dos::kEsc) {
            LeaveRow(row);
            RefreshTagCount();
            break;
        }
        if (key == 'T') Toggle(mode, list, page, row);
        RefreshTagCount();
    }
    // Taken from the marks themselves, not from TaggedCount.
    DirsTagged = AnyTagged(list);
}

// Tags what lies below the entry, which the caller has tagged and counted itself. Entries already
// tagged are skipped, so none is counted twice.
void TagSubtree(uint16_t index, DirList& list) {
    bool changed = false;
    for (int j = index + 1, end = SubtreeEnd(list, index, SourceCount() + 1); j < end; ++j) {
        if (IsTagged(list[j])) continue;
        AddTag(list[j]);
        ++TaggedCount;
        changed = true;
    }
    if (changed) ShowListPage(Side::Source, SourcePos);
}

// Walks back through the pre-order list, one level at a time, to each ancestor. With depths 1, 2,
// 2, 3 and index 4, it stops at entry 3 for level 2 and entry 1 for level 1, passing over entry 2.
// A removal refuses a tagged tree with an untagged directory in it, so the ancestors lose their
// tags too.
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
    if (changed) ShowListPage(Side::Source, SourcePos);
}

}  // namespace qv
