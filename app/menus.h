#pragma once
// The program's menus and its start-up.
#include <cstdint>

#include "mirror/plan.h"
#include "remove/remove_report.h"
#include "screen/frames.h"

namespace qv {

void StartUp();
void ShowTitleScreen();
void MainMenu();
void ConfirmExit(BoxSpec& box);
void MirrorMenu();
// After a mirror within one drive the freshly scanned target list, untagged,
// becomes the source list.
void AdoptTargetListAsSource();
// The mirror of the tagged source directories as the lists and the picked
// target directory stand.
MirrorPlan PlanFromLists();
void RemoveMenu();
// The removal of the tagged source directories, the lists following what
// it did.
void RemoveTaggedSource(RemoveReport& report);
// GrabAll and UntagAll over the source list, the tag state following what
// they did; key: the key that led here.
void GrabSource();
void UntagSource(uint8_t key);

}  // namespace qv
