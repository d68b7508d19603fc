/*
 * Records the speaker as a mono 16-bit WAV file in which time advances only through Pause. ToneOn
 * and ToneOff just switch the wave, and Pause writes that many milliseconds of it, tone or
 * silence. The header goes out first with a length of zero and is rewritten at the end of a tone
 * and in Finish. The first failure is kept in error_, after which nothing more is written, and
 * Finish returns it.
 */
#include "platform/sound/wav_speaker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dos {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint16_t kBytesPerSample = 2;
// A data chunk holds at most 4 GiB; what comes after is dropped.
constexpr uint64_t kMaxSamples = (0xFFFFFFFFull - kHeaderBytes) / kBytesPerSample;

void Put16(std::array<uint8_t, kHeaderBytes>& h, std::size_t at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::array<uint8_t, kHeaderBytes>& h, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// For one second, 48000 samples, dataBytes is 96000 and the RIFF size 96036, as that size leaves
// out its own first 8 bytes.
std::array<uint8_t, kHeaderBytes> Header(uint64_t samples) {
    const auto dataBytes = static_cast<uint32_t>(samples * kBytesPerSample);
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    Put32(h, 4, kHeaderBytes - 8 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put32(h, 16, 16);  // the size of the format chunk
    Put16(h, 20, 1);   // PCM
    Put16(h, 22, 1);   // mono
    Put32(h, 24, kSampleRate);
    Put32(h, 28, kSampleRate * kBytesPerSample);
    Put16(h, 32, kBytesPerSample);
    Put16(h, 34, 16);
    std::memcpy(&h[36], "data", 4);
    Put32(h, 40, dataBytes);
    return h;
}

}  // namespace

WavSpeaker::WavSpeaker(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) throw std::runtime_error("the WAV file " + path + ": " + std::strerror(errno));
    UpdateHeader();
    if (!error_.empty()) {
        // A constructor that throws gets no destructor call, so the file is closed here.
        std::fclose(file_);
        throw std::runtime_error(error_);
    }
}

WavSpeaker::~WavSpeaker() { Finish(); }

void WavSpeaker::ToneOn(unsigned hz) { wave_.Start(hz); }

void WavSpeaker::ToneOff() {
    if (!wave_.Sounding()) return;
    wave_.Start(0);
    UpdateHeader();
}

// Widened before multiplying, so a long pause cannot overflow; 55 ms gives 2640 samples.
void WavSpeaker::Pause(unsigned ms) { Write(static_cast<uint64_t>(ms) * kSampleRate / 1000); }

void WavSpeaker::Write(uint64_t samples) {
    if (file_ == nullptr || !error_.empty()) return;
    // samples_ never passes kMaxSamples, so the subtraction cannot wrap and the sizes in the
    // header fit 32 bits.
    samples = std::min(samples, kMaxSamples - samples_);
    // The buffers hold at most one second, however long the pause.
    std::vector<int16_t> chunk(std::min<uint64_t>(samples, kSampleRate));
    std::vector<uint8_t> bytes(chunk.size() * kBytesPerSample);
    while (samples > 0) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(samples, chunk.size()));
        wave_.Fill(chunk.data(), n);
        for (std::size_t i = 0; i < n; ++i) {  // little-endian, whatever the host
            const auto v = static_cast<uint16_t>(chunk[i]);
            bytes[2 * i] = static_cast<uint8_t>(v);
            bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        if (std::fwrite(bytes.data(), kBytesPerSample, n, file_) != n) return Fail("write");
        samples_ += n;
        samples -= n;
    }
}

void WavSpeaker::UpdateHeader() {
    if (file_ == nullptr || !error_.empty()) return;
    const auto header = Header(samples_);
    if (std::fseek(file_, 0, SEEK_SET) != 0) return Fail("seek");
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) return Fail("write");
    // Back to the end, or the next samples would overwrite the start of the data.
    if (std::fseek(file_, 0, SEEK_END) != 0) return Fail("seek");
    if (std::fflush(file_) != 0) Fail("write");
}

void WavSpeaker::Fail(const char* what) {
    if (error_.empty()) error_ = path_ + ": cannot " + what + ": " + std::strerror(errno);
}

std::string WavSpeaker::Finish() {
    if (file_ != nullptr) {
        UpdateHeader();
        if (std::fclose(file_) != 0) Fail("close");
        // A second call, such as the destructor's, finds no file and returns the same error.
        file_ = nullptr;
    }
    return error_;
}

}  // namespace dos
