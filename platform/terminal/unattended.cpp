/*
 * Lets a run without the screen poll for ending signals through the terminal's own handlers and
 * flags.
 */
#include "platform/terminal/unattended.h"

#include <unistd.h>

#include "platform/terminal/terminal_signals.h"

namespace dos {

// The flags are cleared before the handlers go in; the other order could wipe a signal just
// caught.
EndingSignalWatch::EndingSignalWatch() {
    signals::gTermination = 0;
    signals::gInterrupted = 0;
    signals::InstallSignalHandlers();
}

EndingSignalWatch::~EndingSignalWatch() { signals::RestoreSignalHandlers(); }

int EndingSignal() {
    if (signals::gTermination != 0) return signals::gTermination;
    return signals::gInterrupted != 0 ? SIGINT : 0;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace dos
