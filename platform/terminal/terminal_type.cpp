/*
 * Loads the type's terminfo entry as a temporary cur_term, checks it for cursor addressing, and
 * reinstates the previous cur_term before returning.
 */
#include "platform/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace dos {

std::optional<std::string> TerminalTypeProblem(const char* term) {
    if (term == nullptr || *term == '\0') return "the terminal type is not set (TERM is empty)";
    const std::string name = std::string("the terminal type '") + term + "'";
    // A description of its own, so that curses' later one is untouched.
    TERMINAL* const before = cur_term;
    // Given a null status pointer, setupterm would print its error and exit the process.
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) != OK) {
        set_curterm(before);
        return name + (status == 1 ? " is a printing terminal" : " is unknown to terminfo");
    }
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    // set_curterm returns the entry it replaces, so this frees the temporary one; cup may point
    // into it.
    del_curterm(set_curterm(before));
    if (!addressable) return name + " cannot move the cursor";
    return std::nullopt;
}

}  // namespace dos
