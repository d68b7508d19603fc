#pragma once
// The console's side of what every engine report gives its engine: pauses,
// and holds on a request to end the program.
#include <memory>

#include "platform/console/console.h"
#include "select/engine_report.h"

namespace qv {

// An engine's report (a class derived from EngineReport) on the console.
template <class Report>
class OnConsole : public Report {
public:
    void Pause(unsigned ms) override { dos::Delay(ms); }
    std::unique_ptr<EngineReport::Hold> HoldEnd() override { return std::make_unique<ConsoleHold>(); }

private:
    class ConsoleHold final : public EngineReport::Hold {
        dos::TerminationHold hold_;
    };
};

}  // namespace qv
