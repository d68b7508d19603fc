#pragma once
// The console's side of what every engine report gives its engine.
#include <memory>

#include "platform/console/console.h"
#include "select/engine_report.h"

namespace qv {

// A request to end the program waits while it lives.
class ConsoleHold final : public EngineReport::Hold {
    dos::TerminationHold hold_;
};

inline std::unique_ptr<EngineReport::Hold> HoldConsoleEnd() { return std::make_unique<ConsoleHold>(); }

}  // namespace qv
