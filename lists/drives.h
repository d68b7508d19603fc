#pragma once
// Choosing the source and target drives.
#include <string>

#include "screen/frames.h"

namespace qv {

void SelectDrives(std::string& sourceRoot, std::string& targetRoot);
void SelectSourceDrive(std::string& root);
void SelectTargetDrive(std::string& root);
void ShowDriveLetters(BoxSpec& box);
// Drive selection's check: the drive's root can be entered, and is held
// and current from then on. The notice for a refused drive, or nothing.
std::string DriveRefused(const std::string& root);

}  // namespace qv
