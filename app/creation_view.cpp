/*
 * Shows the progress and the outcome of directory creation in windows stacked on the text console.
 * The methods keep no state of their own but share the window stack: some leave a window open that
 * a later call has to take away, so the order of the calls matters.
 */
#include "app/creation_view.h"

#include <string>

#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {

void CreationScreen::ShowComparing() {
    OpenSmallMessage("");
    WriteCentered("Comparing Directories...");
    dos::Delay(500);
}

void CreationScreen::CloseComparing() { PopWindow(); }

// Draws into the window ShowComparing left open and closes it, so CloseComparing must not follow.
void CreationScreen::ShowNothingNew() {
    dos::ClearWindow();
    dos::SetTextColor(colour::Yellow);
    WriteCentered("NO NEW DIRECTORIES WERE CREATED!");
    dos::Delay(2000);
    PopWindow();
}

// Takes over the whole screen without popping the open windows, as the program ends here.
void CreationScreen::EndNoTargetRoot() {
    WholeScreen();
    dos::SetTextColor(colour::White);
    dos::SetBackground(colour::Black);
    dos::ClearWindow();
    dos::Write("ERROR CHANGING TO TARGET DRIVE'S ROOT DIRECTORY. QUORVA.EXE HALTED!");
    dos::EndProgram(0);
}

void CreationScreen::OpenCreating() { OpenWideMessage(" CREATING DIRECTORY "); }

void CreationScreen::CloseCreating() { PopWindow(); }

void CreationScreen::ShowCreating(std::string_view fullPath) {
    dos::ClearWindow();
    WriteCentered(fullPath);
    dos::ClearToEndOfLine();
}

void CreationScreen::ShowTooLong(std::string_view path) {
    ShowNotice(OpenWideMessage, " SELECTED PATH IS TO LONG! DIRECTORY NOT CREATED ", path, 900, 50, 3000);
}

// Expects the window of OpenCreating to be open and removes it too, in place of CloseCreating.
void CreationScreen::ShowGrafted(std::string_view barePath) {
    OpenTallMessage(" GRAFTING DIRECTORY ");
    dos::WriteGlyphs(" GRAFT- " + std::string(barePath));
    dos::WriteLine();
    dos::Write(" TO-    ROOT");
    dos::Delay(50);
    OpenSmallMessage("");
    WriteCentered("Graft O.K..");
    dos::Delay(50);
    // The small, the grafting and the creating window.
    for (int i = 0; i < 3; ++i) PopWindow();
}

void CreationScreen::ShowGraftFound() {
    ShowNotice(OpenMediumMessage, "", "Directory Exists, No Graft Performed.", 0, 0, 100);
}

void CreationScreen::ShowCreateError() {
    ShowNotice(OpenMediumMessage, " ! E R R O R ! ", "ERROR CREATING DIRECTORY", 1000, 120, 2000);
}

void CreationScreen::RescanTarget(const std::string& root) {
    // Noted before the scan refills the target list, so that KeepTargetPick can find the same
    // directory again.
    const std::string picked = PickedTargetEntry();
    ScanIntoPane(Side::Target, root, "Reprocessing the Target Drive...", [&] { KeepTargetPick(picked); });
    ShowTargetDirLine(TargetDir);
    PromptMenuOption();
}

}  // namespace qv
