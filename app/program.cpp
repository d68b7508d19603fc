/*
 * Starts the menu program and provides its title screen, main menu and exit question. RunProgram
 * resets the shared state before StartUp draws the title and enters MainMenu, which hands over to
 * the mirror and remove menus. The usual way out is ConfirmExit, which ends the program itself
 * instead of returning through the menus.
 */
#include "app/program.h"

#include <string>

#include "app/menus.h"
#include "app/state.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/console/tones.h"
#include "platform/disk/dos.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/menu_boxes.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace app {

void RunProgram(int listCapacity, bool skipUnchanged, qv::MirrorLog* log) {
    qv::ResetProgramState(listCapacity, skipUnchanged);
    // Set after the reset, so the reset cannot undo it. Only the pointer is kept: the log must
    // outlive the menus.
    qv::RunLog = log;
    qv::StartUp();
}

}  // namespace app

namespace qv {

namespace {

constexpr char kTitle[] = "Quorvane " QUORVANE_VERSION " - directory tree mirror and removal";

void WriteInfoLine(int row, std::string_view text) {
    dos::MoveCursor(1, row);
    dos::Write(text);
}

}  // namespace

void StartUp() {
    SetCursorShape(79, 0);
    ShowTitleScreen();
    // Kept for ConfirmExit, which uses only the first character: "D:\WORK" takes the user back to
    // "D:".
    StartDir = dos::CurrentDirectory(0).substr(0, 70);
    MainMenu();
    dos::EndProgram(0);
}

void ShowTitleScreen() {
    const int mode = dos::CurrentTextMode();
    // Modes 2, 3 and 7 are left as they are; any other gives way to 3, since the boxes are placed
    // at fixed columns up to 77 and rows up to 25.
    if (mode != 3 && mode != 2 && mode != 7) dos::SetTextMode(3);
    dos::SetBackground(colour::Blue);
    WholeScreen();
    dos::ClearWindow();
    dos::MoveCursor(1, 1);
    dos::SetTextColor(colour::White);
    dos::SetBackground(colour::Cyan);
    dos::ClearToEndOfLine();
    WriteCentered(kTitle);
    dos::MoveCursor(1, 25);
    dos::SetTextColor(colour::Yellow);
    dos::Write(" STATUS");
    dos::ClearToEndOfLine();
    dos::SetTextAttribute(colour::Attribute(colour::Black, colour::LightGrey));
    // The screen has just been cleared, so windows remembered from before no longer match it.
    EmptyWindowStack();
    // MirrorTaggedDirs comes back here after a transfer; with a source drive chosen, the product
    // box and its wait for a key are passed over.
    if (SourceChosen) return;

    ShowStatus("Product Information.");
    dos::SetWindow(14, 5, 64, 18);
    dos::SetBackground(colour::Magenta);
    dos::ClearWindow();
    dos::SetTextColor(colour::White);
    WriteInfoLine(2, "      Quorvane " QUORVANE_VERSION ", mirrors and removes trees");
    WriteInfoLine(3, "     Questions, Comments, Udates call or write");
    WriteInfoLine(5, "       Documentation: man quorvane");
    WriteInfoLine(6, "       The launcher's options: quorvane --help");
    WriteInfoLine(9, "    For MAXIMUM performance use a CACHE program");
    WriteInfoLine(10, "   set for 256K with a WRITE AHEAD option set ON.");
    WriteInfoLine(11, "     CALL For Documentation or Enhanced Version.");
    dos::SetTextColor(colour::Yellow + colour::Blink);
    WriteInfoLine(13, "             Press Any Key to Continue");
    dos::ReadKey();
    dos::SetBackground(colour::Blue);
    dos::ClearWindow();
}

void MainMenu() {
    bool redraw = true;
    do {
        if (redraw) {
            dos::SetBackground(colour::Blue);
            WholeScreen();
            // Wipes row 24 from column 29 on, where the target directory line stands, and spares
            // the tag count to its left.
            dos::MoveCursor(29, 24);
            dos::ClearToEndOfLine();
            dos::SetWindow(29, 3, 54, 24);
            dos::ClearWindow();
            MainMenuBox(WorkBox);
            WriteMenuTitle("   * MAIN MENU *");
            WriteMenuOptions({{" M", "irror DIRS Menu"}, {" R", "emove DIRS Menu"}, {" ESC", " to EXIT!"}});
        }
        redraw = false;
        PromptMenuOption();
        KeySet = "MmRr\x1b";
        ReadKeyFrom(KeySet, KeyChar, KeyScan);
        switch (UpCase(KeyChar)) {
            case 'M':
                MirrorMenu();
                redraw = true;
                break;
            case 'R':
                RemoveMenu();
                redraw = true;
                break;
            // No redraw is needed after a refusal: ConfirmExit wipes its own box and puts the
            // prompt back.
            case dos::kEsc: ConfirmExit(WorkBox); break;
            default: break;
        }
    } while (KeyChar != 217);
}

void ConfirmExit(BoxSpec& box) {
    // Overwrites the caller's box, here the shared WorkBox, so its former contents are gone after
    // a refusal.
    box = BoxSpec{58, 18, 76, 20, colour::Cyan, colour::White, colour::Yellow};
    DrawBox(box);
    dos::Write("   EXIT (Y)/(N)");
    dos::Beep(1500, 40);
    ReadKeyFrom("", KeyChar, KeyScan);
    // Any key other than Y counts as no.
    if (KeyChar == 'Y' || KeyChar == 'y') {
        dos::SetTextMode(3);
        dos::ClearWindow();
        // The program ends whether or not that drive can be selected.
        dos::ChangeDirectory(std::string{StartDir.empty() ? 'C' : StartDir.front(), ':'});
        // A failed change of drive must not leave its error pending when the program ends.
        dos::ClearIoResult();
        dos::EndProgram(0);
    }
    // One column wider than the box on each side and starting a row above it, so the whole frame
    // is erased.
    dos::SetWindow(57, 17, 77, 24);
    dos::SetBackground(colour::Blue);
    dos::ClearWindow();
    PromptMenuOption();
}

}  // namespace qv
