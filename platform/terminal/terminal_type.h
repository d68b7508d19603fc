#pragma once
// Whether a terminal type, as terminfo describes it, can show the screens.
#include <optional>
#include <string>

namespace dos {

// Why a terminal of type term (the value of TERM; null when it is not set)
// cannot show the screens: unknown to terminfo, or without cursor
// addressing. Nothing when it can. Sends nothing to the terminal.
std::optional<std::string> TerminalTypeProblem(const char* term);

}  // namespace dos
