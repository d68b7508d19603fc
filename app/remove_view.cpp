/*
 * Draws a removal on the text console and asks its questions, one call at a time from the removal
 * engine. Each open call puts a window on the stack and its close call takes the top one off, so
 * the pairs must nest. The Show methods that write a path or a file name use the current window,
 * which must be the one opened for them.
 */
#include "app/remove_view.h"

#include "lists/panes.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "platform/disk/dos.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

struct AttributeNote {
    uint8_t bit;
    const char* text;
};
// The order decides which note is left standing: a file both hidden and system gets the HIDDEN
// note first, and the SYSTEM note then replaces it.
constexpr AttributeNote kNotes[] = {
    {dos::attr::ReadOnly, "-READ-ONLY file converted for delete."},
    {dos::attr::Hidden, "-HIDDEN file converted for delete."},
    {dos::attr::System, "-SYSTEM file converted for delete."},
};

// Overwrites the shared KeySet, KeyChar and KeyScan, so a caller that needs its own key set must
// set it again before its next read.
bool AnsweredYes() {
    KeySet = "YyNn";
    ReadKeyFrom(KeySet, KeyChar, KeyScan);
    return UpCase(KeyChar) == 'Y';
}

}  // namespace

void RemoveScreen::ShowNothingTagged() {
    ShowNotice(OpenSmallMessage, "", "You Must Tag Directories First!", 1500, 75, 2000);
}

// Both questions in the wide window.
bool RemoveScreen::RemovalConfirmed() {
    OpenWideMessage(" PREPARE FOR DIRECTORY REMOVAL ");
    WriteCentered("TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?");
    dos::Beep(1200, 100);
    bool yes = AnsweredYes();
    // A No here skips the second question, and either way the one window opened above is popped
    // once.
    if (yes) {
        dos::ClearWindow();
        WriteCentered("CONFIRM REMOVAL OF DIRECTORIES Y/N !");
        // Only a key pressed once this question shows answers it: the rest
        // of a burst that answered the first one ("yy") does not.
        dos::TakeTypeAhead();
        dos::Beep(1200, 50);
        dos::Delay(50);
        dos::Beep(1500, 100);
        yes = AnsweredYes();
    }
    PopWindow();
    return yes;
}

void RemoveScreen::OpenDirectoryWindow() { OpenWideMessage(" DELETING DIRECTORY "); }

void RemoveScreen::CloseDirectoryWindow() { PopWindow(); }

void RemoveScreen::ShowDirectory(std::string_view path) {
    dos::ClearWindow();
    WriteCentered(path);
}

void RemoveScreen::ShowEmptying() {
    dos::SetTextColor(colour::Yellow);
    dos::ClearToEndOfLine();
}

void RemoveScreen::OpenFileWindow() { OpenMediumMessage(" DELETING FILE "); }

void RemoveScreen::CloseFileWindow() { PopWindow(); }

// The name at column 2; each note at column 16 over the one before, the
// last staying visible.
void RemoveScreen::ShowFile(std::string_view name, uint8_t attributes) {
    dos::MoveCursor(2, 1);
    dos::SetTextColor(colour::Yellow);
    dos::WriteGlyphs(name);
    // Wipes the rest of a longer earlier name together with that file's note.
    dos::ClearToEndOfLine();
    for (const AttributeNote& note : kNotes) {
        if ((attributes & note.bit) == 0) continue;
        dos::MoveCursor(16, 1);
        dos::SetTextColor(colour::White);
        dos::Write(note.text);
        dos::ClearToEndOfLine();
    }
}

void RemoveScreen::ShowFilesDone() { dos::ClearToEndOfLine(); }

void RemoveScreen::ShowRemoveError() {
    ShowNotice(OpenSmallMessage, " ! ERROR ! ", "UNABLE TO REMOVE DIRECTORY", 1200, 100, 2000);
}

void RemoveScreen::RescanSource(const std::string& root) {
    // Row 24 counts from the corner of the current window, so the whole screen has to be the
    // window first.
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::MoveCursor(1, 24);
    dos::ClearToEndOfLine();
    ScanIntoPane(Side::Source, root, "Scanning Source Drive for Directories...");
}

}  // namespace qv
