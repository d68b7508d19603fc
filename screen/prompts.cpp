/*
 * Writes the status line and waits for an accepted key. ShowStatus leaves the whole screen active,
 * so a caller that was writing in a box must select its window again.
 */
#include "screen/prompts.h"

#include <algorithm>
#include <string>

#include "platform/console/console.h"
#include "screen/colours.h"
#include "screen/frames.h"

namespace qv {

void ShowStatus(std::string_view text) {
    dos::SetBackground(colour::Cyan);
    WholeScreen();
    dos::SetTextColor(colour::White);
    dos::MoveCursor(9, 25);
    dos::Write(text);
    dos::ClearToEndOfLine();
}

void PromptMenuOption() { ShowStatus("Select a menu option."); }

void ReadKeyFrom(std::string_view keys, uint8_t& key, uint8_t& scan) {
    const std::string accepted(keys.substr(0, std::min<size_t>(keys.size(), 25)));
    do {
        // Cleared on each turn, so a refused extended key leaves no code behind for an ordinary
        // one.
        scan = 0;
        key = dos::ReadKey();
        if (key == 0) scan = dos::ReadKey();
    } while (!accepted.empty() && accepted.find(static_cast<char>(key)) == std::string::npos);
}

}  // namespace qv
