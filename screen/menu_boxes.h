#pragma once
// The fixed menu boxes of the menu column (columns 56 to 78) and the layout
// of a menu inside one.
#include <initializer_list>
#include <string_view>
#include <utility>

#include "screen/frames.h"

namespace qv {

void MainMenuBox(BoxSpec& box);
void MirrorMenuBox(BoxSpec& box);
void RemoveMenuBox(BoxSpec& box);
void DriveMenuBox(BoxSpec& box);

// Menu layout inside a menu box: the title on row 1, then options of a key
// part (yellow) and the rest (red) on grey rows 2, 4, 6 ...
void WriteMenuTitle(std::string_view title);
void WriteMenuOptions(std::initializer_list<std::pair<std::string_view, std::string_view>> options);

}  // namespace qv
