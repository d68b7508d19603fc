#pragma once
// The fault points of a sweep run in worker processes, so that a run that
// crashes ends only its worker and is reported at its point.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace sweep {

namespace fs = std::filesystem;

// What one fault point's run came to.
struct PointResult {
    bool fired = false;
    std::string outcome;
    std::vector<std::string> violations;
};

inline constexpr char kFieldMark = '\x1f';
inline constexpr char kItemMark = '\x1e';

inline std::string OneLine(std::string s) {
    for (char& ch : s)
        if (ch == '\n' || ch == kFieldMark || ch == kItemMark) ch = ' ';
    return s;
}

// A worker's log: "B<index>" as a run begins, "E<index>" and its result
// when it has ended, so that a run that kills its worker is known.
inline std::string EndLine(size_t index, const PointResult& r) {
    std::string line =
        "E" + std::to_string(index) + kFieldMark + (r.fired ? "1" : "0") + kFieldMark + OneLine(r.outcome);
    for (const std::string& v : r.violations) line += kItemMark + OneLine(v);
    return line + "\n";
}

inline std::vector<std::string> Split(const std::string& s, char mark) {
    std::vector<std::string> out(1);
    for (char ch : s) {
        if (ch == mark)
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

// Reads a worker's log into results; gives the index of a run that began
// and never ended, if any.
inline std::optional<size_t> ReadLog(const fs::path& log, std::vector<PointResult>& results) {
    std::ifstream in(log);
    std::optional<size_t> open;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("B")) {
            open = std::stoul(line.substr(1));
            continue;
        }
        const std::vector<std::string> fields = Split(line.substr(1), kFieldMark);
        if (fields.size() != 3) continue;
        std::vector<std::string> items = Split(fields[2], kItemMark);
        PointResult& r = results[std::stoul(fields[0])];
        r.fired = fields[1] == "1";
        r.outcome = items.front();
        r.violations.assign(items.begin() + 1, items.end());
        open.reset();
    }
    return open;
}

inline std::string WaitStatusText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// QUORVANE_SWEEP_JOBS workers, by default one per processor this process
// may run on; ctest reserves as many for the test (PROCESSORS).
inline size_t SweepJobs() {
    if (const char* env = std::getenv("QUORVANE_SWEEP_JOBS"); env && *env) {
        char* end = nullptr;
        const unsigned long jobs = std::strtoul(env, &end, 10);
        if (*end == '\0' && jobs > 0) return jobs;
        ADD_FAILURE() << "QUORVANE_SWEEP_JOBS is not a positive number: " << env;
    }
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&cpus)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs points 0 to count - 1 in worker processes, each on every workers-th
// point, so that a sweep takes the cores given to it and a run that crashes
// ends only its worker: it is reported at its point and its worker's share
// goes on in a new one.
inline std::vector<PointResult> RunInWorkers(size_t count, const std::function<PointResult(size_t)>& runPoint) {
    const size_t workers = std::min(SweepJobs(), std::max<size_t>(count, 1));
    std::vector<PointResult> results(count);
    const testing_support::TempDir logs;
    std::vector<size_t> next(workers);  // the next point of each share
    for (size_t w = 0; w < workers; ++w) next[w] = w;
    for (;;) {
        std::map<pid_t, std::pair<size_t, fs::path>> running;
        for (size_t w = 0; w < workers; ++w) {
            if (next[w] >= count) continue;
            const fs::path log = logs / ("worker" + std::to_string(w) + "-" + std::to_string(next[w]));
            std::cout.flush();
            std::fflush(stdout);
            const pid_t pid = ::fork();
            if (pid < 0) {
                ADD_FAILURE() << "cannot start a worker";
                return results;
            }
            if (pid == 0) {
                std::ofstream out(log);
                for (size_t i = next[w]; i < count; i += workers) {
                    out << "B" << i << std::endl;
                    PointResult r;
                    try {
                        r = runPoint(i);
                    } catch (const std::exception& e) {
                        r = {true, "crash", {std::string("exception outside the program: ") + e.what()}};
                    }
                    out << EndLine(i, r) << std::flush;
                }
                out.close();
                ::_exit(0);
            }
            running[pid] = {w, log};
        }
        if (running.empty()) break;
        for (const auto& [pid, share] : running) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            const auto [w, log] = share;
            const std::optional<size_t> open = ReadLog(log, results);
            if (open) {
                results[*open] = {true, "crash", {"the run killed its worker: " + WaitStatusText(status)}};
                next[w] = *open + workers;
            } else {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ADD_FAILURE() << "a worker failed outside any run: " << WaitStatusText(status);
                next[w] = count;
            }
        }
    }
    return results;
}

}  // namespace sweep
