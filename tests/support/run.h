#pragma once
// Runs part of the program on the installed console until it ends or wants
// a key the script does not have.
#include <functional>
#include <optional>

#include "platform/console/console.h"
#include "testing/headless.h"

namespace testing_support {

struct RunResult {
    std::optional<int> exitCode;  // set when the program ended
    bool waitingForKey = false;   // the script ran out
};

inline RunResult RunProgramPart(const std::function<void()>& body) {
    RunResult r;
    try {
        body();
    } catch (const dos::ProgramExit& e) {
        r.exitCode = e.code;
    } catch (const dos::ScriptExhausted&) {
        r.waitingForKey = true;
    }
    return r;
}

}  // namespace testing_support
