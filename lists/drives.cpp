#include "lists/drives.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/disk/dos.h"
#include "screen/box.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

// What tells the source prompt from the target prompt.
struct DriveSide {
    bool source;
    const char* title;
    int titleColour;
    const char* status;
    const char* scanning;
    dos::Rect pane;  // blanked while the prompt is up
    uint8_t& chosen;
    uint16_t& page;
    uint8_t paneSide;
    uint8_t listSide;
};

DriveSide SourceSide() {
    return {true, "Select Source Drive", 1, "Select Source Drive.", "Scanning Source Drive for Directories...",
            {1, 3, 26, 24}, SourceChosen, SourcePos, static_cast<uint8_t>(!PaneIsTarget), ListIsSource};
}

DriveSide TargetSide() {
    return {false, "Select Target Drive", 4, "Select Target Drive.", "Scanning Target Drive for Directories...",
            {29, 3, 54, 24}, TargetChosen, TargetPos, PaneIsTarget, static_cast<uint8_t>(!ListIsSource)};
}

void WritePromptLine(int row, std::string_view text) {
    dos::MoveCursor(1, row);
    dos::Write(text);
    dos::ClearToEndOfLine();
}

void DrawPrompt(const DriveSide& side) {
    dos::SetBackground(1);
    dos::SetWindow(side.pane.x1, side.pane.y1, side.pane.x2, side.pane.y2);
    dos::ClearWindow();
    if (!side.source) {
        dos::SetWindow(1, 1, dos::kColumns, dos::kRows);
        dos::MoveCursor(35, 24);
        dos::ClearToEndOfLine();
    }
    DriveMenuBox(WorkBox);
    dos::SetBackground(15);
    dos::SetTextColor(side.titleColour);
    WritePromptLine(1, side.title);
    if (side.chosen == 1) WritePromptLine(2, " ESC for Last Menu");
    WritePromptLine(19, " Press Drive Letter");
    dos::SetWindow(1, 1, dos::kColumns, dos::kRows);
    ShowDriveLetters(WorkBox);
}

void ShowDriveNotAvailable() { ShowNotice(OpenSmallMessage, "", "Drive not available!", 1200, 50, 2000); }

// Reads keys until a letter names a drive whose root can be entered, or
// until Esc where the side may keep its drive. Returns false for Esc.
bool ReadDriveLetter(const DriveSide& side, std::string& drive) {
    bool accepted = false;
    for (;;) {
        ShowStatus(side.status);
        KeySet.clear();
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        const char key = UpCase(KeyChar);
        if (key >= 'A' && key <= 'Z') {
            drive = std::string{key, ':'};
            accepted = true;
        } else if (key == dos::kEsc && side.chosen == 1) {
            return false;
        }
        if (!accepted) continue;
        // The drive's root is found afresh at every check, and held from
        // then on.
        dos::CheckDrive(drive[0]);
        const int check = dos::IoResult();
        if (check == dos::status::AccessDenied) {
            ShowNotice(OpenSmallMessage, "", "ACCESS DENIED", 1200, 50, 2000);
            continue;
        }
        if (check == dos::status::Ok) {
            dos::ChangeDirectory(drive + "\\");
            if (dos::IoResult() == dos::status::Ok) return true;
        }
        ShowDriveNotAvailable();
    }
}

void SelectDrive(const DriveSide& side, std::string& root) {
    DrawPrompt(side);
    std::string drive;
    if (ReadDriveLetter(side, drive)) {
        root = drive;
        if (side.source) DirsTagged = 0;
        ScanIntoPane(side.listSide, root, side.scanning);
        side.chosen = 1;
        if (!side.source) {
            TargetDirPicked = 0;
            TargetDir.clear();
        }
    } else {
        ShowPaneHeader(side.paneSide, WorkBox);
        ShowListPage(side.listSide, side.page);
        ShowEntryCount(side.paneSide);
    }
    if (!side.source) ShowTargetDirLine(TargetDir);
    PromptMenuOption();
}

}  // namespace

void SelectDrives(std::string& sourceRoot, std::string& targetRoot) {
    for (;;) {
        MainMenuBox(WorkBox);
        WriteMenuTitle(" * Select A Drive *");
        WriteMenuOptions({{"   S", "ource Drive"}, {"   T", "arget Drive"}, {"   ESC", " to EXIT!"}});
        ShowStatus("Select a Drive.");
        KeySet = "SsTt\x1b";
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        switch (UpCase(KeyChar)) {
            case 'S':
                SelectSourceDrive(sourceRoot);
                break;
            case 'T':
                SelectTargetDrive(targetRoot);
                break;
            default:
                return;
        }
    }
}

void SelectSourceDrive(std::string& root) { SelectDrive(SourceSide(), root); }

void SelectTargetDrive(std::string& root) { SelectDrive(TargetSide(), root); }

void ShowDriveLetters(BoxSpec& box) {
    box = {61, 6, 65, 20, 0, 15, 14};
    for (const char first : {'A', 'N'}) {
        DrawBox(box);
        for (char letter = first; letter < first + 13; ++letter) {
            dos::Write(std::string{' ', letter, ':'});
            if (letter != first + 12) dos::WriteLine();
        }
        box.X1 = 68;
        box.X2 = 72;
    }
}

}  // namespace qv
