#include "lists/state.h"

namespace qv {

DirList SourceList{dos::kDefaultMaxDirs};
DirList TargetList{dos::kDefaultMaxDirs};
uint16_t SourceNext = 1;
uint16_t TargetNext = 1;
uint16_t SourcePos = 1;
uint16_t TargetPos = 1;
uint8_t ScanDepth = 0;
std::string SourceRoot;
std::string TargetRoot;
uint8_t SourceChosen = 0;
uint8_t TargetChosen = 0;
uint16_t TaggedCount = 0;
uint8_t DirsTagged = 0;
std::string TargetDir;
uint8_t TargetDirPicked = 0;
uint8_t PaneIsTarget = 1;
uint8_t ListIsSource = 1;

bool SameDrive() { return !SourceRoot.empty() && !TargetRoot.empty() && SourceRoot[0] == TargetRoot[0]; }

void ResetListState(int listCapacity) {
    SourceList = DirList{listCapacity};
    TargetList = DirList{listCapacity};
    SourceNext = TargetNext = 1;
    SourcePos = TargetPos = 1;
    ScanDepth = 0;
    SourceRoot.clear();
    TargetRoot.clear();
    SourceChosen = TargetChosen = 0;
    TaggedCount = 0;
    DirsTagged = 0;
    TargetDir.clear();
    TargetDirPicked = 0;
    PaneIsTarget = 1;
    ListIsSource = 1;
}

}  // namespace qv
