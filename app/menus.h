#pragma once
// The program's menus and its start-up.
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
void RemoveMenu();

}  // namespace qv
