#include "platform/sound/alsa_speaker.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/square_wave.h"

namespace dos {
namespace {

using Clock = std::chrono::steady_clock;

// The little of ALSA's interface the speaker needs, as libasound.so.2 has
// it; the enumerations are ints there.
struct snd_pcm;
using snd_pcm_sframes_t = long;
using snd_pcm_uframes_t = unsigned long;
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
constexpr int kStreamPlayback = 0;
constexpr int kOpenNonBlocking = 1;
constexpr int kFormatS16Le = 2;
constexpr int kAccessRwInterleaved = 3;
// How far ahead of the device the wave is written; what a tone is heard late.
constexpr unsigned kLatencyUs = 50'000;
// A device kept running this long after a tone, for the tone that follows.
constexpr uint64_t kIdleSamples = kSampleRate / 4;
constexpr auto kTick = std::chrono::milliseconds(5);
// A device that takes nothing for this long has stalled: the speaker gives
// up on it rather than hold the program's end.
constexpr auto kStall = std::chrono::milliseconds(500);

struct Alsa {
    void* library = nullptr;
    int (*open)(snd_pcm**, const char*, int, int) = nullptr;
    int (*setParams)(snd_pcm*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    int (*getParams)(snd_pcm*, snd_pcm_uframes_t*, snd_pcm_uframes_t*) = nullptr;
    snd_pcm_sframes_t (*writei)(snd_pcm*, const void*, snd_pcm_uframes_t) = nullptr;
    int (*recover)(snd_pcm*, int, int) = nullptr;
    int (*prepare)(snd_pcm*) = nullptr;
    int (*drop)(snd_pcm*) = nullptr;
    int (*delay)(snd_pcm*, snd_pcm_sframes_t*) = nullptr;
    int (*close)(snd_pcm*) = nullptr;
    int (*setErrorHandler)(ErrorHandler) = nullptr;
    const char* (*strerror)(int) = nullptr;
};

void Quiet(const char*, int, const char*, int, const char*, ...) {}

template <typename F>
void Bind(void* library, const char* name, F& fn, std::string& missing) {
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (fn == nullptr && missing.empty()) missing = name;
}

// The library stays loaded once it is: its plugins may have left handlers
// behind that run at exit.
Alsa LoadAlsa() {
    Alsa a;
    a.library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (a.library == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("libasound.so.2 cannot be loaded (") + (why ? why : "unknown") + ")");
    }
    std::string missing;
    Bind(a.library, "snd_pcm_open", a.open, missing);
    Bind(a.library, "snd_pcm_set_params", a.setParams, missing);
    Bind(a.library, "snd_pcm_get_params", a.getParams, missing);
    Bind(a.library, "snd_pcm_writei", a.writei, missing);
    Bind(a.library, "snd_pcm_recover", a.recover, missing);
    Bind(a.library, "snd_pcm_prepare", a.prepare, missing);
    Bind(a.library, "snd_pcm_drop", a.drop, missing);
    Bind(a.library, "snd_pcm_delay", a.delay, missing);
    Bind(a.library, "snd_pcm_close", a.close, missing);
    Bind(a.library, "snd_lib_error_set_handler", a.setErrorHandler, missing);
    Bind(a.library, "snd_strerror", a.strerror, missing);
    if (!missing.empty()) throw std::runtime_error("libasound.so.2 has no " + missing);
    return a;
}

uint64_t SamplesIn(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns <= 0 ? 0 : static_cast<uint64_t>(ns) * kSampleRate / 1'000'000'000u;
}

}  // namespace

// The device and the thread that feeds it. A burst starts with the first
// tone on after a quiet spell: sample n of the burst is what the speaker
// does at the burst's start plus n / kSampleRate, so that every tone has the
// length it had in the program, however late the thread gets to it.
struct AlsaSpeaker::Player {
    struct Event {
        unsigned hz;  // 0: off
        Clock::time_point at;
    };

    Alsa alsa;
    snd_pcm* pcm = nullptr;
    snd_pcm_uframes_t bufferFrames = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Event> events;  // taken with the time under the mutex
    bool stopping = false;
    bool broken = false;  // the device failed: tones are dropped
    std::thread thread;

    SquareWave wave;
    std::vector<int16_t> chunk = std::vector<int16_t>(kSampleRate / 100);

    void Post(unsigned hz) {
        {
            const std::lock_guard lock(mutex);
            events.push_back({hz, Clock::now()});
        }
        wake.notify_one();
    }

    // Writes count samples of the wave as it sounds; false when the device
    // has failed.
    bool Play(uint64_t count) {
        while (count > 0) {
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(count, chunk.size()));
            wave.Fill(chunk.data(), n);
            std::size_t done = 0;
            auto progress = Clock::now();
            while (done < n) {
                const snd_pcm_sframes_t r = alsa.writei(pcm, chunk.data() + done, n - done);
                if (r > 0) {
                    done += static_cast<std::size_t>(r);
                    progress = Clock::now();
                } else if (r == 0 || r == -EAGAIN) {
                    if (Clock::now() - progress > kStall) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } else if (alsa.recover(pcm, static_cast<int>(r), 1) < 0) {
                    return false;
                }
            }
            count -= n;
        }
        return true;
    }

    // Lets what the device holds be heard, then stops it.
    void Settle() {
        snd_pcm_sframes_t queued = 0;
        if (alsa.delay(pcm, &queued) == 0 && queued > 0) {
            const auto us = std::min<int64_t>(500'000, static_cast<int64_t>(queued) * 1'000'000 / kSampleRate);
            std::this_thread::sleep_for(std::chrono::microseconds(us));
        }
        alsa.drop(pcm);
    }

    // Plays from the tone on at start until the speaker has been quiet for a
    // while, or is stopped; false when the device has failed.
    bool Burst(Clock::time_point start) {
        wave.Start(0);
        if (alsa.prepare(pcm) < 0 || !Play(bufferFrames)) return false;
        uint64_t at = 0;         // samples of the burst written
        uint64_t quietFrom = 0;  // where the last tone ended
        for (;;) {
            std::deque<Event> taken;
            Clock::time_point now;
            bool stop = false;
            {
                std::unique_lock lock(mutex);
                wake.wait_for(lock, kTick, [&] { return stopping || !events.empty(); });
                now = Clock::now();
                taken.swap(events);
                stop = stopping;
            }
            for (const Event& e : taken) {
                const uint64_t from = std::max(at, SamplesIn(e.at - start));
                if (!Play(from - at)) return false;
                at = from;
                wave.Start(e.hz);
                if (!wave.Sounding()) quietFrom = at;
            }
            const uint64_t to = std::max(at, SamplesIn(now - start));
            if (!Play(to - at)) return false;
            at = to;
            // A tone still on when the program ends stops with it.
            if (stop && wave.Sounding()) {
                wave.Start(0);
                quietFrom = at;
            }
            if (!wave.Sounding() && (stop || at - quietFrom >= kIdleSamples)) break;
        }
        Settle();
        return true;
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !events.empty(); });
            // A tone off with no tone on plays nothing.
            while (!events.empty() && events.front().hz == 0) events.pop_front();
            if (events.empty()) {
                if (stopping) return;
                continue;
            }
            if (broken) {
                events.clear();
                continue;
            }
            const Clock::time_point start = events.front().at;
            lock.unlock();
            const bool played = Burst(start);
            lock.lock();
            if (!played) broken = true;
        }
    }
};

AlsaSpeaker::AlsaSpeaker() : player_(std::make_unique<Player>()) {
    Player& p = *player_;
    p.alsa = LoadAlsa();
    p.alsa.setErrorHandler(Quiet);
    if (const int err = p.alsa.open(&p.pcm, "default", kStreamPlayback, kOpenNonBlocking); err < 0) {
        throw std::runtime_error(std::string("ALSA's default device does not open (") + p.alsa.strerror(err) + ")");
    }
    snd_pcm_uframes_t period = 0;
    int err = p.alsa.setParams(p.pcm, kFormatS16Le, kAccessRwInterleaved, 1, kSampleRate, 1, kLatencyUs);
    if (err == 0) err = p.alsa.getParams(p.pcm, &p.bufferFrames, &period);
    if (err < 0) {
        p.alsa.close(p.pcm);
        throw std::runtime_error(std::string("ALSA's default device does not take the tones (") +
                                 p.alsa.strerror(err) + ")");
    }
    // Signals are for the program's own thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    p.thread = std::thread([&p] { p.Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AlsaSpeaker::~AlsaSpeaker() { Finish(); }

void AlsaSpeaker::ToneOn(unsigned hz) { player_->Post(hz); }

void AlsaSpeaker::ToneOff() { player_->Post(0); }

std::string AlsaSpeaker::Finish() {
    Player& p = *player_;
    if (!p.thread.joinable()) return {};
    {
        const std::lock_guard lock(p.mutex);
        p.stopping = true;
    }
    p.wake.notify_one();
    p.thread.join();
    p.alsa.close(p.pcm);
    return {};
}

}  // namespace dos
