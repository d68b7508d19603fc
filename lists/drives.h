#pragma once
// Choosing the source and target drives.
#include <string>

#include "screen/frames.h"

namespace qv {

void SelectDrives(std::string& sourceRoot, std::string& targetRoot);
void SelectSourceDrive(std::string& root);
void SelectTargetDrive(std::string& root);
void ShowDriveLetters(BoxSpec& box);

}  // namespace qv
