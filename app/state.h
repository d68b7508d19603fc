#pragma once
// The program state: every variable the operations share, in one place.
// ResetProgramState() gives the state of a fresh start. Counters, positions
// and pages over the lists are 16-bit: a list holds up to 9999 directories.
#include <cstdint>
#include <memory>
#include <string>

#include "lists/dir_list.h"
#include "platform/disk/launcher.h"
#include "screen/box.h"
#include "screen/window_stack.h"

namespace qv {

struct ProgramState {
    explicit ProgramState(int listCapacity = dos::kDefaultMaxDirs)
        : SourceList(listCapacity), TargetList(listCapacity) {}

    DirList SourceList;
    DirList TargetList;
    std::string KeySet;
    char KeyChar = 0;
    char KeyScan = 0;
    std::string StartDir;
    std::string SourceRoot;
    std::string TargetRoot;
    std::string TargetDir;
    bool SkipUnchanged = false;  // --update: a mirror passes over unchanged files
    uint8_t ScanDepth = 0;
    uint16_t SourceNext = 1;
    uint16_t TargetNext = 1;
    uint16_t SourcePos = 1;
    uint16_t TargetPos = 1;
    uint16_t TaggedCount = 0;
    BoxSpec WorkBox;
    BoxSpec CurrentBox;
    uint8_t DirsCreated = 0;
    uint8_t PaneIsTarget = 1;
    uint8_t ListIsSource = 1;
    uint8_t DirsTagged = 0;
    uint8_t PaneSwitchAllowed = 1;
    uint8_t DirsRemoved = 0;
    uint8_t TargetChosen = 0;
    uint8_t SourceChosen = 0;
    uint8_t TargetDirPicked = 0;
    uint8_t MsgLeft = 0, MsgTop = 0, MsgHeight = 0, MsgWidth = 0;
    std::unique_ptr<WindowRecord> WindowStackTop;
    int16_t StackedWindows = 0;
    std::string MsgTitle;
};

extern ProgramState g;

// Both lists sized for listCapacity directories (--max-dirs).
void ResetProgramState(int listCapacity = dos::kDefaultMaxDirs, bool skipUnchanged = false);

// Source and target are the same drive letter.
bool SameDrive();

}  // namespace qv
