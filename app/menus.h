#pragma once
// The program's menus and its start-up.
#include "screen/box.h"

namespace qv {

void StartUp();
void ShowTitleScreen();
void MainMenu();
void ConfirmExit(BoxSpec& box);
void MirrorMenu();
void RemoveMenu();

}  // namespace qv
