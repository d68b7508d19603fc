#include "lists/state.h"

namespace qv {

DirList SourceList{kDefaultMaxDirs};
DirList TargetList{kDefaultMaxDirs};
uint16_t SourceNext = 1;
uint16_t TargetNext = 1;
uint16_t SourcePos = 1;
uint16_t TargetPos = 1;
uint8_t ScanDepth = 0;
std::string SourceRoot;
std::string TargetRoot;
bool SourceChosen = false;
bool TargetChosen = false;
uint16_t TaggedCount = 0;
bool DirsTagged = false;
std::string TargetDir;
bool TargetDirPicked = false;

// Two roots not yet chosen do not count as the same drive.
bool SameDrive() { return !SourceRoot.empty() && !TargetRoot.empty() && SourceRoot[0] == TargetRoot[0]; }

std::string PickedTargetEntry() {
    std::string picked;
    for (int i = 1; i < TargetNext; ++i)
        if (IsTagged(TargetList[i])) picked = Untagged(TargetList[i]);
    return picked;
}

void PickTargetEntry(std::string& entry) {
    if (!IsTagged(entry)) AddTag(entry);
    TargetDir = ReadEntry(entry).barePath;
    TargetDirPicked = true;
}

// New directories come only inside the picked one's subtree, so it keeps its
// index; it is matched by its path all the same, so that TargetDir can never
// come to name another directory than the one picked.
void KeepTargetPick(const std::string& picked) {
    for (int i = 1; i < TargetNext && !picked.empty(); ++i) {
        if (TargetList[i] != picked) continue;
        PickTargetEntry(TargetList[i]);
        return;
    }
    TargetDir.clear();
    TargetDirPicked = false;
}

void ResetListState(int listCapacity) {
    // The old vectors are replaced, so references to their entries become invalid.
    SourceList = DirList{listCapacity};
    TargetList = DirList{listCapacity};
    SourceNext = TargetNext = 1;
    SourcePos = TargetPos = 1;
    ScanDepth = 0;
    SourceRoot.clear();
    TargetRoot.clear();
    SourceChosen = TargetChosen = false;
    TaggedCount = 0;
    DirsTagged = false;
    TargetDir.clear();
    TargetDirPicked = false;
}

}  // namespace qv
