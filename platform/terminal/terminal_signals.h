#pragma once
// What the terminal shares with its signal handlers, one terminal per
// process: the flags the handlers raise, the self-pipe that ends a wait, the
// shell's modes and the bytes that put the terminal back as the shell had it.
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <exception>

namespace dos {
class TerminalBackend;
}

namespace dos::signals {

extern volatile sig_atomic_t gInterrupted;
extern volatile sig_atomic_t gResized;
extern volatile sig_atomic_t gTermination;  // the signal that asks the program to end
extern int gWakeFds[2];                     // a self-pipe, so that a signal ends a wait
extern termios gShellModes;
extern bool gHaveShellModes;
extern char gRestoreBytes[256];
extern std::size_t gRestoreLength;
extern TerminalBackend* gActive;
extern volatile sig_atomic_t gEmergencyDone;
extern std::terminate_handler gPreviousTerminate;

// Async-signal-safe: puts the terminal back as the shell had it, once.
void EmergencyRestore();
void InstallSignalHandlers();
void RestoreSignalHandlers();
void CloseWakePipe();
// Whatever broke may have broken curses too: the terminal is put back as a
// crash signal puts it back.
void RestoreOnTerminate();
void RestoreAtExit();

}  // namespace dos::signals
