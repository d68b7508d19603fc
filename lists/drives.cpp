/*
 * Lets the user choose the source or target drive by letter and refills that side's pane. One
 * flow, SelectDrive, serves both sides, with a DriveSide holding what differs and referring to the
 * shared state it changes. A letter counts only once DriveRefused has made the drive's root
 * current. The prompt is drawn over the pane, so both ways out must repaint it: a new scan after a
 * letter, or the list still in memory after Esc.
 */
#include "lists/drives.h"

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/disk/dos.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/menu_boxes.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
// The drive's root is found afresh at every check, and held from then on.
std::string DriveRefused(const std::string& root) {
    // root[0] is read unchecked, so root must hold at least the drive letter.
    dos::CheckDrive(root[0]);
    const int check = dos::IoResult();
    if (check == dos::status::AccessDenied) return "ACCESS DENIED";
    if (check == dos::status::Ok) {
        // The backslash matters: "C:" alone means the current directory of drive C, "C:\" its
        // root. A failure here ends in the same notice as a drive that failed the first check.
        dos::ChangeDirectory(root + "\\");
        if (dos::IoResult() == dos::status::Ok) return {};
    }
    return "Drive not available!";
}

namespace {

// What tells the source prompt from the target prompt.
struct DriveSide {
    Side which;
    const char* title;
    int titleColour;
    const char* status;
    const char* scanning;
    dos::Rect pane;  // blanked while the prompt is up
    // A reference to the shared flag, so setting it after the first scan is what lets a later
    // prompt offer and accept Esc.
    bool& chosen;
    uint16_t& page;
};

DriveSide SourceSide() {
    return {Side::Source,
            "Select Source Drive",
            colour::Blue,
            "Select Source Drive.",
            "Scanning Source Drive for Directories...",
            {1, 3, 26, 24},
            SourceChosen,
            SourcePos};
}

DriveSide TargetSide() {
    return {Side::Target,
            "Select Target Drive",
            colour::Red,
            "Select Target Drive.",
            "Scanning Target Drive for Directories...",
            {29, 3, 54, 24},
            TargetChosen,
            TargetPos};
}

void WritePromptLine(int row, std::string_view text) {
    dos::MoveCursor(1, row);
    dos::Write(text);
    dos::ClearToEndOfLine();
}

void DrawPrompt(const DriveSide& side) {
    dos::SetBackground(colour::Blue);
    dos::SetWindow(side.pane.x1, side.pane.y1, side.pane.x2, side.pane.y2);
    dos::ClearWindow();
    if (side.which == Side::Target) {
        // The pane's window stops at column 54, but the target line starts at column 30 and can
        // run past it: "Target = ", "C:" and a 32-character path take 43 columns, up to column 72.
        // The rest of the row is therefore cleared from the whole screen.
        WholeScreen();
        dos::MoveCursor(35, 24);
        dos::ClearToEndOfLine();
    }
    DriveMenuBox(WorkBox);
    dos::SetBackground(colour::White);
    dos::SetTextColor(side.titleColour);
    WritePromptLine(1, side.title);
    if (side.chosen) WritePromptLine(2, " ESC for Last Menu");
    WritePromptLine(19, " Press Drive Letter");
    WholeScreen();
    // This leaves the letter boxes' geometry in WorkBox; ShowPaneHeader puts the pane's back
    // before the pane is drawn again.
    ShowDriveLetters(WorkBox);
}

// Reads keys until a letter names a drive whose root can be entered, or
// until Esc where the side may keep its drive. Returns false for Esc.
bool ReadDriveLetter(const DriveSide& side, std::string& drive) {
    bool accepted = false;
    for (;;) {
        ShowStatus(side.status);
        KeySet.clear();
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        const uint8_t key = UpCase(KeyChar);
        if (key >= 'A' && key <= 'Z') {
            drive = std::string{static_cast<char>(key), ':'};
            accepted = true;
        } else if (key == dos::kEsc && side.chosen) {
            return false;
        }
        if (!accepted) continue;
        const std::string refused = DriveRefused(drive);
        if (refused.empty()) return true;
        ShowNotice(OpenSmallMessage, "", refused, 1200, 50, 2000);
    }
}

void SelectDrive(const DriveSide& side, std::string& root) {
    DrawPrompt(side);
    std::string drive;
    if (ReadDriveLetter(side, drive)) {
        root = drive;
        // Tags live in the source entries, which the scan below replaces, so the flag must not
        // outlast them.
        if (side.which == Side::Source) DirsTagged = false;
        ScanIntoPane(side.which, root, side.scanning);
        side.chosen = true;
        if (side.which == Side::Target) {
            TargetDirPicked = false;
            // The picked directory belonged to the previous drive. It is emptied before
            // ShowTargetDirLine runs below, which then shows the new drive's root.
            TargetDir.clear();
        }
    } else {
        // After Esc neither root nor list has changed. The header comes first because it sets the
        // window the page is drawn in, and the count last because it switches to the whole screen.
        ShowPaneHeader(side.which, WorkBox);
        ShowListPage(side.which, side.page);
        ShowEntryCount(side.which);
    }
    if (side.which == Side::Target) ShowTargetDirLine(TargetDir);
    PromptMenuOption();
}

}  // namespace

void SelectDrives(std::string& sourceRoot, std::string& targetRoot) {
    for (;;) {
        MainMenuBox(WorkBox);
        WriteMenuTitle(" * Select A Drive *");
        WriteMenuOptions({{"   S", "ource Drive"}, {"   T", "arget Drive"}, {"   ESC", " to EXIT!"}});
        ShowStatus("Select a Drive.");
        // Set again on each round, since ReadDriveLetter empties the same shared KeySet.
        KeySet = "SsTt\x1b";
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        switch (UpCase(KeyChar)) {
            case 'S': SelectSourceDrive(sourceRoot); break;
            case 'T': SelectTargetDrive(targetRoot); break;
            default: return;
        }
    }
}

void SelectSourceDrive(std::string& root) { SelectDrive(SourceSide(), root); }

void SelectTargetDrive(std::string& root) { SelectDrive(TargetSide(), root); }

void ShowDriveLetters(BoxSpec& box) {
    box = {61, 6, 65, 20, colour::Black, colour::White, colour::Yellow};
    for (const char first : {'A', 'N'}) {
        DrawBox(box);
        for (char letter = first; letter < first + 13; ++letter) {
            dos::Write(std::string{' ', letter, ':'});
            // Rows 6 to 20 leave 13 between the box's edges, one for each letter of A to M or N to
            // Z, so the thirteenth gets no line end.
            if (letter != first + 12) dos::WriteLine();
        }
        box.X1 = 68;
        box.X2 = 72;
    }
}

}  // namespace qv
