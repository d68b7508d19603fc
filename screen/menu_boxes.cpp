/*
 * Puts a menu on screen in three steps that must keep their order: a box function clears the menu
 * column and draws the frame, WriteMenuTitle fills row 1 of the interior, and WriteMenuOptions
 * writes below it.
 */
#include "screen/menu_boxes.h"

#include "platform/console/console.h"
#include "screen/colours.h"

namespace qv {
namespace {

void MenuBox(BoxSpec& box, int clearBottom, uint8_t y1, uint8_t y2) {
    dos::SetBackground(colour::Blue);
    dos::SetWindow(56, 2, 78, clearBottom);
    dos::ClearWindow();
    // Handed back through the caller's box, so the caller holds the geometry and colours just
    // drawn.
    box = BoxSpec{57, y1, 77, y2, colour::Cyan, colour::Yellow, colour::White};
    DrawBox(box);
}

}  // namespace

void MainMenuBox(BoxSpec& box) { MenuBox(box, 24, 6, 14); }
void MirrorMenuBox(BoxSpec& box) { MenuBox(box, 23, 3, 19); }
void RemoveMenuBox(BoxSpec& box) { MenuBox(box, 23, 3, 15); }
void DriveMenuBox(BoxSpec& box) { MenuBox(box, 24, 3, 23); }

void WriteMenuTitle(std::string_view title) {
    dos::SetTextColor(colour::White);
    dos::SetBackground(colour::Cyan);
    dos::MoveCursor(1, 1);
    dos::Write(title);
    dos::ClearToEndOfLine();
}

void WriteMenuOptions(std::initializer_list<std::pair<std::string_view, std::string_view>> options) {
    dos::SetBackground(colour::White);
    dos::MoveCursor(1, 2);
    bool first = true;
    for (const auto& [key, rest] : options) {
        // Moves down two rows from the previous option, which leaves a row in the box's own colour
        // between them.
        if (!first) SkipLines(2);
        first = false;
        dos::SetTextColor(colour::Yellow);
        dos::Write(key);
        dos::SetTextColor(colour::Red);
        dos::Write(rest);
        dos::ClearToEndOfLine();
    }
}

}  // namespace qv
