// Warming the host's caches ahead of the program (dos.h WarmUp): a few
// threads, started once and kept, work through the warm-up asked for last.
// They touch nothing of the DOS layer's (drive table, status, current
// directories): each warm-up holds the WarmDirs its drives handed out,
// which hold what they are reached from.
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/disk/dos_table.h"
#include "platform/disk/drive.h"

namespace dos {

using namespace table;

namespace {

constexpr int kThreads = 4;
// With fewer descriptors than this the program needs each one it has.
constexpr int kLeastOpenFiles = 256;

struct Spent {
    size_t entries = 0;
    int64_t bytes = 0;
};

}  // namespace

struct WarmJob {
    std::atomic<bool> cancelled = false;
    // A tree: the directories still to warm, the next one last.
    std::vector<std::unique_ptr<const WarmDir>> pending;
    WarmUp::Enters enters;
    // A transfer: its two sides (either may be none), the directories and
    // the next step, two to a directory (its source, then its target).
    std::unique_ptr<const WarmDir> source, target;
    const std::vector<std::string>* bare = nullptr;  // the caller's
    bool data = true;                                // the first bytes of the source's files too
    size_t next = 0;
    size_t at = 0;                  // the directory the program is in
    std::map<size_t, Spent> ahead;  // what was spent beyond it, by directory
    Spent aheadTotal;
    size_t filesRead = 0;
    int running = 0;  // steps being worked on
    // Of those, waiting for the program to move on since it last did; a
    // move lets each one look again.
    int paced = 0;
    uint64_t moves = 0;
};

namespace {

// One piece of a warm-up, taken by one thread.
struct Step {
    const WarmDir* base = nullptr;  // of a transfer's side
    std::unique_ptr<const WarmDir> dir;
    WarmDir::Extent extent = WarmDir::Extent::Subdirectories;
    size_t index = 0;  // of a transfer's directory
};

// The threads, kept for the process that started them. A process forked
// since has neither the threads nor a lock it can trust: it leaves them
// behind and starts its own, as the Flusher does.
class WarmService {
public:
    ~WarmService() {
        if (workers_ == nullptr) return;
        if (owner_ != ::getpid()) {
            (void)workers_.release();
            return;
        }
        Workers& w = *workers_;
        {
            std::lock_guard lock(w.mutex);
            w.closing = true;
            if (w.job) w.job->cancelled = true;
        }
        w.wake.notify_all();
        for (std::thread& t : w.threads) t.join();
    }

    // Starts job in place of the warm-up before; false where no thread can
    // be had.
    bool Start(const std::shared_ptr<WarmJob>& job) {
        Workers* w = Started();
        if (w == nullptr) return false;
        {
            std::lock_guard lock(w->mutex);
            if (w->job) w->job->cancelled = true;
            w->job = job;
        }
        w->wake.notify_all();
        return true;
    }

    void Stop(const std::shared_ptr<WarmJob>& job) {
        Workers* w = Here();
        if (w == nullptr) return;
        std::unique_lock lock(w->mutex);
        job->cancelled = true;
        if (w->job == job) w->job.reset();
        w->wake.notify_all();
        w->wake.wait(lock, [&] { return job->running == 0; });
    }

    void At(WarmJob& job, size_t index) {
        Workers* w = Here();
        if (w == nullptr) return;
        {
            std::lock_guard lock(w->mutex);
            if (index <= job.at) return;
            job.at = index;
            ++job.moves;
            job.paced = 0;
            for (auto it = job.ahead.begin(); it != job.ahead.end() && it->first <= index;) {
                job.aheadTotal.entries -= it->second.entries;
                job.aheadTotal.bytes -= it->second.bytes;
                it = job.ahead.erase(it);
            }
        }
        w->wake.notify_all();
    }

    void WaitIdle() {
        Workers* w = Here();
        if (w == nullptr) return;
        std::unique_lock lock(w->mutex);
        w->wake.wait(lock, [w] {
            const WarmJob* job = w->job.get();
            // Every thread waiting for the program takes nothing more.
            return job == nullptr || (job->running == job->paced &&
                                      (!Claimable(*job) || job->running == static_cast<int>(w->threads.size())));
        });
    }

    size_t FilesRead() {
        Workers* w = Here();
        if (w == nullptr) return 0;
        std::lock_guard lock(w->mutex);
        return w->job ? w->job->filesRead : 0;
    }

private:
    struct Workers {
        std::mutex mutex;
        std::condition_variable wake;
        std::shared_ptr<WarmJob> job;
        bool closing = false;
        std::vector<std::thread> threads;

        void Serve() {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return closing || (job && Claimable(*job)); });
                if (closing) return;
                std::shared_ptr<WarmJob> mine = job;
                Step step = Claim(*mine);
                ++mine->running;
                lock.unlock();
                std::vector<std::unique_ptr<const WarmDir>> found = Run(*mine, std::move(step));
                lock.lock();
                mine->pending.insert(mine->pending.end(), std::make_move_iterator(found.begin()),
                                     std::make_move_iterator(found.end()));
                --mine->running;
                mine.reset();  // here, so that a Stop that saw it end holds the last of it
                wake.notify_all();
            }
        }

        // What a step reports, and asks before it reads data ahead.
        class Sink final : public WarmSink {
        public:
            Sink(Workers& w, WarmJob& job, const Step& step) : w_(w), job_(job), step_(step) {}
            bool Going() const override { return !job_.cancelled.load(std::memory_order_relaxed); }
            void Found(std::string_view name, uint8_t attributes) override {
                if (DosCanName(name) && job_.enters(name, attributes)) names.emplace_back(name);
            }
            bool MayRead(int64_t bytes) override {
                std::unique_lock lock(w_.mutex);
                for (;;) {
                    if (job_.cancelled) return false;
                    if (step_.index <= job_.at || Room(job_, 1, bytes)) break;
                    const uint64_t since = job_.moves;
                    ++job_.paced;
                    w_.wake.notify_all();
                    w_.wake.wait(lock);
                    if (job_.moves == since) --job_.paced;
                }
                if (step_.index > job_.at) Charge(job_, step_.index, 1, bytes);
                ++job_.filesRead;
                return true;
            }
            std::vector<std::string> names;  // the subdirectories to walk, as found

        private:
            Workers& w_;
            WarmJob& job_;
            const Step& step_;
        };

        // Works through step; for a tree, the subdirectories found to walk
        // next, in the order a scan takes them (the first one last).
        std::vector<std::unique_ptr<const WarmDir>> Run(WarmJob& work, Step step) {
            std::vector<std::unique_ptr<const WarmDir>> found;
            if (step.base != nullptr) step.dir = step.base->Below(SplitNames((*work.bare)[step.index], '\\'));
            if (step.dir == nullptr) return found;
            Sink sink(*this, work, step);
            step.dir->Warm(step.extent, sink);
            std::sort(sink.names.begin(), sink.names.end());
            for (auto it = sink.names.rbegin(); it != sink.names.rend() && sink.Going(); ++it)
                found.push_back(step.dir->Below({*it}));
            return found;
        }
    };

    static bool Room(const WarmJob& job, size_t entries, int64_t bytes) {
        return job.aheadTotal.entries + entries <= WarmUp::kAheadEntries &&
               job.aheadTotal.bytes + bytes <= WarmUp::kAheadBytes;
    }

    static void Charge(WarmJob& job, size_t index, size_t entries, int64_t bytes) {
        Spent& spent = job.ahead[index];
        spent.entries += entries;
        spent.bytes += bytes;
        job.aheadTotal.entries += entries;
        job.aheadTotal.bytes += bytes;
    }

    // The transfer's next step that can be taken, past the directories the
    // program has left and the sides that warm nothing.
    static const WarmDir* NextSide(const WarmJob& job, size_t& next) {
        next = std::max(job.next, 2 * job.at);
        for (; job.bare != nullptr && next < 2 * job.bare->size(); ++next)
            if (const WarmDir* side = next % 2 == 0 ? job.source.get() : job.target.get()) return side;
        return nullptr;
    }

    static bool Claimable(const WarmJob& job) {
        if (job.cancelled) return false;
        if (!job.pending.empty()) return true;
        size_t next = 0;
        return NextSide(job, next) != nullptr && (next / 2 <= job.at || Room(job, 1, 0));
    }

    static Step Claim(WarmJob& job) {
        Step step;
        if (!job.pending.empty()) {
            step.dir = std::move(job.pending.back());
            job.pending.pop_back();
            return step;
        }
        size_t next = 0;
        step.base = NextSide(job, next);
        step.index = next / 2;
        step.extent = next % 2 == 0 && job.data ? WarmDir::Extent::EntriesAndData : WarmDir::Extent::Entries;
        job.next = next + 1;
        if (step.index > job.at) Charge(job, step.index, 1, 0);
        return step;
    }

    Workers* Here() { return workers_ != nullptr && owner_ == ::getpid() ? workers_.get() : nullptr; }

    Workers* Started() {
        if (Workers* w = Here()) return w;
        (void)workers_.release();  // the parent's, which this process lacks
        auto w = std::make_unique<Workers>();
        // What the threads allocate comes from the heap the program's own
        // thread uses, and goes back to it: an arena of its own would keep
        // each thread's high-water mark resident for the rest of the run.
        ::mallopt(M_ARENA_MAX, 1);
        // The threads take no signal: the program's handlers run where it
        // expects them.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            for (int i = 0; i < kThreads; ++i) w->threads.emplace_back([p = w.get()] { p->Serve(); });
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (w->threads.empty()) return nullptr;
        workers_ = std::move(w);
        owner_ = ::getpid();
        return workers_.get();
    }

    std::unique_ptr<Workers> workers_;
    pid_t owner_ = 0;
};

WarmService& Service() {
    static WarmService service;
    return service;
}

// The directory a DOS path names, for the warm-up threads: none where the
// path names none or its drive warms nothing.
std::unique_ptr<const WarmDir> WarmBase(std::string_view path) {
    DosPath p;
    if (!ParsePath(path, Split::Whole, p)) return nullptr;
    return p.Backend()->ForWarming(DriveAt(p.dir));
}

void Begin(std::weak_ptr<WarmJob>& slot, const std::shared_ptr<WarmJob>& job) {
    if (Service().Start(job)) slot = job;
}

}  // namespace

void WarmUp::Tree(std::string_view dir, Enters enters) {
    if (OpenFileLimit() < kLeastOpenFiles) return;
    auto job = std::make_shared<WarmJob>();
    std::unique_ptr<const WarmDir> root = WarmBase(dir);
    if (root == nullptr) return;
    job->pending.push_back(std::move(root));
    job->enters = std::move(enters);
    Begin(job_, job);
}

void WarmUp::Transfer(std::string_view source, std::string_view target, const std::vector<std::string>& bare,
                      bool data) {
    if (OpenFileLimit() < kLeastOpenFiles) return;
    auto job = std::make_shared<WarmJob>();
    job->source = WarmBase(source);
    job->target = WarmBase(target);
    if (job->source == nullptr && job->target == nullptr) return;
    job->bare = &bare;
    job->data = data;
    Begin(job_, job);
}

void WarmUp::At(size_t index) const {
    if (const std::shared_ptr<WarmJob> job = job_.lock()) Service().At(*job, index);
}

void WarmUp::Stop() {
    if (const std::shared_ptr<WarmJob> job = job_.lock()) Service().Stop(job);
    job_.reset();
}

void WaitForWarming() { Service().WaitIdle(); }

size_t FilesWarmed() { return Service().FilesRead(); }

}  // namespace dos
