#pragma once
// The tones in a WAV file of 16-bit mono samples, as a listener with a
// frequency counter would find them: every run of sound between silences is
// one tone, its pitch the sign changes it has over twice its length.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct HeardTone {
    double hz;
    double ms;
    double startMs;
};

inline void PrintTo(const HeardTone& t, std::ostream* os) {
    *os << "{" << t.hz << " Hz, " << t.ms << " ms at " << t.startMs << " ms}";
}

struct WavSound {
    unsigned rate = 0;
    std::vector<int16_t> samples;
};

inline uint32_t Le(const std::string& b, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The samples of a PCM WAV file of one 16-bit channel; nothing when the file
// is not one, or its sizes do not match what it holds.
inline std::optional<WavSound> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;
    if (Le(b, 4, 4) + 8 != b.size()) return std::nullopt;
    WavSound sound;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = Le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > b.size()) return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || Le(b, body, 2) != 1 || Le(b, body + 2, 2) != 1 || Le(b, body + 14, 2) != 16)
                return std::nullopt;
            sound.rate = Le(b, body + 4, 4);
            format = true;
        } else if (id == "data" && format) {
            for (std::size_t i = 0; i + 1 < size; i += 2)
                sound.samples.push_back(static_cast<int16_t>(Le(b, body + i, 2)));
            return sound;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

inline std::vector<HeardTone> TonesIn(const WavSound& sound) {
    std::vector<HeardTone> tones;
    const std::vector<int16_t>& s = sound.samples;
    const double msPerSample = 1000.0 / sound.rate;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        int changes = 0;
        for (++i; i < s.size() && s[i] != 0; ++i) changes += (s[i] > 0) != (s[i - 1] > 0);
        const double ms = static_cast<double>(i - start) * msPerSample;
        // A whole number of half cycles fits the tone: the changes counted are
        // one fewer than the half cycles it has.
        tones.push_back({(changes + 1) / 2.0 / (ms / 1000.0), ms, static_cast<double>(start) * msPerSample});
    }
    return tones;
}

// Within 2 % of the pitch and of the length wanted.
inline bool Matches(const HeardTone& t, unsigned hz, unsigned ms, double lengthTolerance = 0.02) {
    const auto near = [](double got, double want, double tolerance) {
        return got >= want * (1 - tolerance) && got <= want * (1 + tolerance);
    };
    return near(t.hz, hz, 0.02) && near(t.ms, ms, lengthTolerance);
}

}  // namespace testing_support
