#pragma once
// The two directory lists with their counters and the pages their panes
// show, the chosen drives, the tags and the picked target directory. The
// scanner, drive selection and the browsers write them. Counters, positions
// and pages are 16-bit: a list holds up to 9999 directories.
#include <cstdint>
#include <string>

#include "lists/dir_list.h"

namespace qv {

extern DirList SourceList;
extern DirList TargetList;
extern uint16_t SourceNext;  // entry count + 1
extern uint16_t TargetNext;
extern uint16_t SourcePos;  // the page each pane shows
extern uint16_t TargetPos;
extern uint8_t ScanDepth;
extern std::string SourceRoot;  // "C:"
extern std::string TargetRoot;
extern bool SourceChosen;
extern bool TargetChosen;
extern uint16_t TaggedCount;
extern bool DirsTagged;
// The picked target directory without drive letter and colon ("\T"); empty
// when none is picked or the root is.
extern std::string TargetDir;
extern bool TargetDirPicked;

// Source and target are the same drive letter.
bool SameDrive();

// Picks entry, a first-level directory of the target list: marked,
// TargetDir taken from it, TargetDirPicked set.
void PickTargetEntry(std::string& entry);
// The picked target entry without its mark (the last marked entry), or
// empty when none is marked: what KeepTargetPick looks for once the target
// drive is scanned again.
std::string PickedTargetEntry();
// Marks the picked entry again in the rescanned target list and takes
// TargetDir from it; without it, nothing is picked.
void KeepTargetPick(const std::string& picked);

// The lists' state of a fresh start, both lists sized for listCapacity
// directories (--max-dirs).
void ResetListState(int listCapacity = kDefaultMaxDirs);

}  // namespace qv
