#pragma once
// What the engines (mirror/, remove/) need from the program around them
// beside what they show: pauses between their steps, and holds on a request
// to end the program while a step must not be cut in two. The screen-level
// code above the engines implements it; the engines themselves never draw.
#include <memory>

namespace qv {

class EngineReport {
public:
    // While one lives, a request to end the program waits.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~EngineReport() = default;
    virtual void Pause(unsigned ms) = 0;
    [[nodiscard]] virtual std::unique_ptr<Hold> HoldEnd() = 0;
};

}  // namespace qv
