#pragma once
// What a run without the screen needs of the terminal's side: the requests
// to end the program that the terminal would catch, and whether standard
// error is a terminal for a progress line.

namespace dos {

// While one lives, the signals that end the program under the terminal
// (and SIGINT with them) are caught instead, for EndingSignal to answer.
class EndingSignalWatch {
public:
    EndingSignalWatch();
    ~EndingSignalWatch();
    EndingSignalWatch(const EndingSignalWatch&) = delete;
    EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;
};
// The first signal caught that asks the program to end, or 0.
int EndingSignal();

bool StandardErrorIsTerminal();

}  // namespace dos
