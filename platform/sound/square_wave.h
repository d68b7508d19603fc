#pragma once
// The speaker's square wave as 16-bit samples, mono, at kSampleRate: each
// tone starts on its rising edge, so that it has two sign changes a cycle.
#include <cstddef>
#include <cstdint>

namespace dos {

inline constexpr unsigned kSampleRate = 48000;

class SquareWave {
public:
    // 0 Hz is silence; a pitch the rate cannot carry is silence too.
    void Start(unsigned hz) {
        hz_ = hz < kSampleRate / 2 ? hz : 0;
        phase_ = 0;
    }
    bool Sounding() const { return hz_ != 0; }
    void Fill(int16_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (hz_ == 0) {
                out[i] = 0;
                continue;
            }
            out[i] = phase_ < kSampleRate / 2 ? kLevel : static_cast<int16_t>(-kLevel);
            phase_ += hz_;
            if (phase_ >= kSampleRate) phase_ -= kSampleRate;
        }
    }

private:
    static constexpr int16_t kLevel = 6000;  // about a fifth of full scale
    unsigned hz_ = 0;
    unsigned phase_ = 0;  // in 1/kSampleRate of a cycle
};

}  // namespace dos
