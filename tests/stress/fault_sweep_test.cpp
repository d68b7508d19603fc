// A fault at every disk step. A fixed mirror and a fixed removal are driven
// through the real menus once for every operation one drive performs, with
// that operation failing: once (the disk recovers), and for good (the disk
// dies there). After each run no source file may have changed, no target
// file may hold anything but its old content or the complete new copy, no
// temporary copy may be left (a failed operation leaves the disk as it was,
// so not even a dead disk leaves one), and nothing outside the tagged
// directories may have changed. The outcomes are printed as a table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/program.h"
#include "lists/dir_list.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/host/host_drive.h"
#include "testing/fault_drive.h"
#include "testing/headless.h"
#include "testing/recording_drive.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/stress/storm.h"
#include "tests/stress/sweep_disk.h"
#include "tests/stress/sweep_workers.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using namespace sweep;
using dos::DriveError;
using dos::DriveOp;
using dos::HeadlessPc;
using dos::attr::Archive;
using dos::attr::Hidden;
using dos::attr::ReadOnly;
using dos::attr::System;

using testing_support::OpName;

// --- the faulty drive

// What the faulty drive reports, and for which operations.
struct FaultKind {
    const char* name;
    std::optional<DriveOp> only;  // the one kind of operation it can hit; none: every kind
    DriveError error;
    std::optional<size_t> shortWrite;
};

const std::vector<FaultKind>& FaultKinds() {
    static const std::vector<FaultKind> kinds = {
        {"5 access denied", std::nullopt, DriveError::Denied, std::nullopt},
        {"150 write protected", std::nullopt, DriveError::WriteProtected, std::nullopt},
        {"152 not ready", std::nullopt, DriveError::NotReady, std::nullopt},
        {"162 general failure", std::nullopt, DriveError::GeneralFailure, std::nullopt},
        {"short write, nothing stored", DriveOp::Write, DriveError::GeneralFailure, 0},
        {"short write, 4096 bytes stored", DriveOp::Write, DriveError::GeneralFailure, 4096},
        {"read error (158 sector not found)", DriveOp::Read, DriveError::SectorNotFound, std::nullopt},
    };
    return kinds;
}

// One fault point: the nth operation of one kind on one drive.
struct FaultPoint {
    char letter;
    bool dies;
    const FaultKind* kind;
    DriveOp op;
    unsigned nth;
};

std::string Describe(const FaultPoint& p) {
    std::ostringstream out;
    out << p.kind->name << " at " << p.letter << ": operation " << OpName(p.op) << " #" << p.nth
        << (p.dies ? ", dead from there on" : ", once");
    return out.str();
}

// --- one run of the program

const std::string kHaltText = "ERROR CHANGING TO TARGET DRIVE'S ROOT DIRECTORY";
const std::string kDriveRefused = "Drive not available!";
const std::string kNotRemoved = "UNABLE TO REMOVE DIRECTORY";
// The outcome of a run whose drive prompt refused the drive: the keys after
// it went to the prompt.
const std::string kRefusedOutcome = "drive refused at selection";

// Texts the program shows when something went wrong: the message line's
// error texts and the error windows.
const std::vector<std::string>& ErrorTexts() {
    static const std::vector<std::string> texts = {"NO FILES FOUND",
                                                   "PATH NOT FOUND",
                                                   "ACCESS DENIED",
                                                   "DISK READ ERROR",
                                                   "DISK WRITE ERROR",
                                                   "DISK IS WRITE PROTECTED",
                                                   "DRIVE NOT READY",
                                                   "DISK SEEK ERROR",
                                                   "UNKNOWN MEDIA TYPE",
                                                   "SECTOR NOT FOUND",
                                                   "HARDWARE FAILURE",
                                                   "DISK IS FULL",
                                                   "UNKNOWN ERROR",
                                                   "UNADJUSTABLE PATH ERROR",
                                                   "ERROR CREATING DIRECTORY",
                                                   kDriveRefused,
                                                   kNotRemoved,
                                                   kHaltText};
    return texts;
}

// A run never pauses this often without a key.
constexpr unsigned kMaxPausesPerKey = 100000;
struct NoEnd {};

struct ProgramRun {
    testing_support::RunResult end;
    std::string crash;            // what ended it other than its own exits
    std::set<std::string> shown;  // error texts the screen showed
    // The tagged source directories, from the root ("A/B"), and TargetDir,
    // once the last key was taken (or at the end, for a run that ended
    // before): no key changes them after that.
    std::vector<std::string> tagged;
    std::string targetDir;
    bool fired = false;
    std::array<unsigned, dos::kDriveOpCount> counts{};  // operations of the faulty drive
    bool completed = false;                             // the "FILE TRANSFERS COMPLETED" box was shown
    bool shortfallTold = false;                         // with its count of what was not copied
};

// "C:\A\B" or "\A\B" as a path from the root, "A/B".
std::string RelOf(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    std::string rel(path);
    for (char& ch : rel)
        if (ch == '\\') ch = '/';
    return rel;
}

void NoteTags(ProgramRun& run) {
    run.tagged.clear();
    for (int i = 1; i < qv::SourceNext; ++i)
        if (qv::IsTagged(qv::SourceList[i])) run.tagged.push_back(RelOf(qv::Untagged(qv::SourceList[i])));
    run.targetDir = RelOf(qv::TargetDir);
}

void NoteShown(ProgramRun& run) {
    const std::string screen = HeadlessPc::Dump();
    for (const std::string& text : ErrorTexts())
        if (screen.find(text) != std::string::npos) run.shown.insert(text);
    if (screen.find("FILE TRANSFERS COMPLETED") == std::string::npos) return;
    run.completed = true;
    run.shortfallTold = run.shortfallTold || screen.find(" NOT COPIED, ") != std::string::npos;
}

// The program from its start over the keys, with the drive of the letter
// behind the plan.
ProgramRun RunProgramOver(stress::Bench& bench, char letter, const dos::FaultPlan& plan, const std::string& keys) {
    dos::FaultDrive* faults = nullptr;
    bench.Remount(letter, [&](std::unique_ptr<dos::Drive> host) {
        auto f = std::make_unique<dos::FaultDrive>(std::move(host), plan);
        faults = f.get();
        return f;
    });
    ProgramRun run;
    HeadlessPc pc;
    for (const dos::KeyEvent& k : stress::ParseKeys(keys)) pc.Press(k);
    bool tagsNoted = false;
    size_t keysLeft = pc.KeysLeft();
    unsigned pauses = 0;
    pc.onEvent = [&](HeadlessPc& p) {
        NoteShown(run);
        if (!tagsNoted && p.KeysLeft() == 0) {
            NoteTags(run);
            tagsNoted = true;
        }
        if (p.KeysLeft() != keysLeft) {
            keysLeft = p.KeysLeft();
            pauses = 0;
        } else if (++pauses > kMaxPausesPerKey) {
            throw NoEnd{};
        }
    };
    dos::StartConsole(pc);
    try {
        run.end = testing_support::RunProgramPart([] { app::RunProgram(); });
    } catch (const NoEnd&) {
        run.crash = "no end: pauses without a key";
    } catch (const std::exception& e) {
        run.crash = std::string("exception: ") + e.what();
    }
    NoteShown(run);
    if (!tagsNoted) NoteTags(run);
    dos::StopConsole();
    run.fired = faults->Fired();
    for (size_t op = 0; op < dos::kDriveOpCount; ++op) run.counts[op] = faults->Count(static_cast<DriveOp>(op));
    return run;
}

// How the run ended: through script exhaustion, or through the halt at the
// target root when that is one of the scenario's own exits.
void CheckEnd(const ProgramRun& run, bool haltAllowed, std::vector<std::string>& bad) {
    if (!run.crash.empty()) {
        bad.push_back(run.crash);
    } else if (run.end.exitCode) {
        if (!haltAllowed || *run.end.exitCode != 0 || !run.shown.contains(kHaltText))
            bad.push_back("ended with exit code " + std::to_string(*run.end.exitCode));
    } else if (!run.end.waitingForKey) {
        bad.push_back("the program returned without ending");
    }
}

bool AnyErrorShown(const ProgramRun& run) { return !run.shown.empty(); }

// --- the scenarios

struct Verdict {
    std::string outcome;
    std::vector<std::string> violations;
};

struct Scenario {
    const char* name;
    std::string keys;
    std::vector<std::string> intendedTags;  // what the keys tag on the drives as built
    std::string completeOutcome;            // the outcome of a run without a fault
    std::function<void(const stress::Bench&, std::vector<std::string>& problems)> build;
    std::function<Verdict(const Disk& before, const Disk& after, const ProgramRun& run, const FaultPoint* point)> judge;
};

// The mirror: \A\B (grafted: \A is missing on the target), \DOCS (new) and
// \PICS (present, with older files of the same names, one read-only, and
// a file of its own) are tagged; \A and \KEEP are not.
const std::vector<Planted> kMirrorFiles = {
    {'C', "A/ABOVE.TXT", 40, 0},
    {'C', "A/B/GRAFT.TXT", 300, 0},
    {'C', "A/B/RO_HID.BIN", 102400, ReadOnly | Hidden},
    {'C', "DOCS/BLOCK.BIN", 62081, 0},
    {'C', "DOCS/EMPTY.TXT", 0, 0},
    {'C', "DOCS/HIDDEN.TXT", 500, Hidden},
    {'C', "DOCS/ONE.TXT", 1, 0},
    {'C', "KEEP/K.TXT", 100, 0},
    {'C', "PICS/BIG.BIN", 100000, 0},
    {'C', "PICS/OLD.TXT", 700, 0},
    {'C', "PICS/RO_OLD.TXT", 800, ReadOnly},
    {'D', "KEEP/K.TXT", 90, 0},
    {'D', "OTHER/O.TXT", 120, ReadOnly},
    {'D', "PICS/MINE.TXT", 60, 0},
    {'D', "PICS/OLD.TXT", 650, 0},
    {'D', "PICS/RO_OLD.TXT", 780, ReadOnly},
    {'D', "ROOT.TXT", 30, Hidden},
};

// Where a tagged source directory's files go on the target, as paths from
// the root: its own place under TargetDir and, with no TargetDir, one level
// higher, where a graft puts a directory whose parent is missing.
struct Places {
    std::string source;
    std::string own;
    std::optional<std::string> graft;
};

std::vector<Places> PlacesOf(const ProgramRun& run) {
    std::vector<Places> out;
    for (const std::string& source : run.tagged) {
        Places p{source, run.targetDir.empty() ? source : run.targetDir + "/" + source, std::nullopt};
        if (const size_t slash = source.find('/'); run.targetDir.empty() && slash != std::string::npos)
            p.graft = source.substr(slash + 1);
        out.push_back(std::move(p));
    }
    return out;
}

// Where the transfer puts the files: the own place, unless only the grafted
// one is there.
const std::string& PlaceOf(const Places& p, const Tree& target) {
    return p.graft && !target.dirs.contains(p.own) ? *p.graft : p.own;
}

// The target directories the mirror may change, with their source.
std::map<std::string, std::string> TargetDirsOf(const std::vector<Places>& places) {
    std::map<std::string, std::string> out;
    for (const Places& p : places) {
        out[p.own] = p.source;
        if (p.graft) out[*p.graft] = p.source;
    }
    return out;
}

const FileState* Find(const std::map<std::string, FileState>& files, const std::string& rel) {
    const auto it = files.find(rel);
    return it == files.end() ? nullptr : &it->second;
}

void CheckSource(const Tree& before, const Tree& after, std::vector<std::string>& bad) {
    if (after.dirs != before.dirs) bad.push_back("source directories changed");
    for (const auto& [rel, was] : before.files) {
        const FileState* now = Find(after.files, rel);
        if (now == nullptr) {
            bad.push_back("source file lost: " + rel);
        } else if (now->content != was.content) {
            bad.push_back("source file content changed: " + rel);
        } else if (now->mtimeSec != was.mtimeSec || now->mtimeNsec != was.mtimeNsec) {
            bad.push_back("source file date changed: " + rel);
        } else if (now->attributes != was.attributes) {
            bad.push_back("source file attributes changed: " + rel);
        }
    }
    for (const auto& [rel, now] : after.files)
        if (!before.files.contains(rel)) bad.push_back("new source file: " + rel);
    for (const std::string& t : after.temporaries) bad.push_back("temporary file on the source: " + t);
}

Verdict JudgeMirror(const Disk& before, const Disk& after, const ProgramRun& run, const FaultPoint* point) {
    Verdict v;
    std::vector<std::string>& bad = v.violations;
    CheckEnd(run, true, bad);
    CheckSource(before.c, after.c, bad);
    if (const std::string diff = stress::Difference(before.outside, after.outside); !diff.empty())
        bad.push_back("outside the drives: " + diff);

    const std::vector<Places> places = PlacesOf(run);
    const std::map<std::string, std::string> targets = TargetDirsOf(places);
    for (const std::string& dir : before.d.dirs)
        if (!after.d.dirs.contains(dir)) bad.push_back("target directory lost: " + dir);
    for (const std::string& dir : after.d.dirs)
        if (!before.d.dirs.contains(dir) && !targets.contains(dir))
            bad.push_back("directory made outside the tagged ones: " + dir);
    for (const auto& [rel, was] : before.d.files)
        if (!after.d.files.contains(rel)) bad.push_back("target file lost: " + rel);
    for (const auto& [rel, now] : after.d.files) {
        const FileState* was = Find(before.d.files, rel);
        const auto mapped = targets.find(ParentOf(rel));
        const FileState* source =
            mapped == targets.end() ? nullptr : Find(before.c.files, mapped->second + "/" + NameOf(rel));
        if (source == nullptr) {
            if (was == nullptr)
                bad.push_back("new file outside the tagged directories: " + rel);
            else if (!(now == *was))
                bad.push_back("file outside the tagged directories changed: " + rel);
        } else if (!(was != nullptr && SameData(now, *was)) && !SameData(now, *source)) {
            bad.push_back("neither its old content nor the complete copy: " + rel + " (" +
                          std::to_string(now.content.size()) + " of " + std::to_string(source->content.size()) +
                          " bytes)");
        }
    }
    for (const std::string& t : after.d.temporaries) bad.push_back("temporary file left: " + t);

    // The outcome: how many of the tagged directories' files have their
    // complete copy where the transfer puts them.
    size_t expected = 0, copied = 0;
    for (const Places& p : places) {
        const std::string& place = PlaceOf(p, after.d);
        for (const auto& [rel, file] : before.c.files) {
            if (ParentOf(rel) != p.source) continue;
            ++expected;
            const FileState* copy = Find(after.d.files, place + "/" + NameOf(rel));
            if (copy != nullptr && SameData(*copy, file)) ++copied;
        }
    }
    // A run that left files behind never ends as if it were complete.
    if (run.completed && copied < expected && !run.shortfallTold)
        bad.push_back("FILE TRANSFERS COMPLETED with no word of the files not copied");
    if (run.end.exitCode)
        v.outcome = "halted at root";
    else if (run.shown.contains(kDriveRefused))
        v.outcome = kRefusedOutcome;
    else if (expected > 0 && copied == expected)
        v.outcome = "all copied";
    else if (AnyErrorShown(run))
        v.outcome = "files skipped, error shown";
    else
        v.outcome = "files skipped, no error shown";
    // Without a fault every copy also carries its source's special
    // attributes.
    if (point == nullptr) {
        for (const Places& p : places) {
            const std::string& place = PlaceOf(p, after.d);
            for (const auto& [rel, file] : before.c.files) {
                const FileState* copy = Find(after.d.files, place + "/" + NameOf(rel));
                if (ParentOf(rel) == p.source && (file.attributes & (ReadOnly | Hidden | System)) != 0 &&
                    (copy == nullptr || copy->attributes != file.attributes))
                    bad.push_back("copy without its source's attributes: " + rel);
            }
        }
    }
    return v;
}

// The removal: \OLD with its subtree is tagged (read-only, hidden and
// system files among its files, an empty subdirectory); \KEEP, \OLDER
// beside it, the root's file and drive D: stay.
const std::vector<Planted> kRemovalFiles = {
    {'C', "KEEP/K1.TXT", 100, 0},
    {'C', "KEEP/K2.BIN", 100000, ReadOnly},
    {'C', "OLD/EMPTY.TXT", 0, 0},
    {'C', "OLD/O1.TXT", 1, 0},
    {'C', "OLD/O_HID.BIN", 62081, Hidden | System},
    {'C', "OLD/O_RO.TXT", 200, ReadOnly},
    {'C', "OLD/SUB1/S1.TXT", 300, 0},
    {'C', "OLD/SUB1/DEEP/D1.TXT", 400, ReadOnly | Hidden},
    {'C', "OLDER/X.TXT", 50, 0},
    {'C', "ROOT.TXT", 20, 0},
    {'D', "D.TXT", 10, 0},
};

Verdict JudgeRemoval(const Disk& before, const Disk& after, const ProgramRun& run, const FaultPoint*) {
    Verdict v;
    std::vector<std::string>& bad = v.violations;
    CheckEnd(run, false, bad);
    const std::set<std::string> tagged(run.tagged.begin(), run.tagged.end());
    for (const std::string& dir : before.c.dirs)
        if (!tagged.contains(dir) && !after.c.dirs.contains(dir)) bad.push_back("untagged directory removed: " + dir);
    for (const std::string& dir : after.c.dirs)
        if (!before.c.dirs.contains(dir)) bad.push_back("new directory: " + dir);
    for (const auto& [rel, was] : before.c.files) {
        const FileState* now = Find(after.c.files, rel);
        if (!tagged.contains(ParentOf(rel))) {
            if (now == nullptr)
                bad.push_back("file outside the tagged directories deleted: " + rel);
            else if (!(*now == was))
                bad.push_back("file outside the tagged directories changed: " + rel);
        } else if (now != nullptr && !SameData(*now, was)) {
            // A file that resisted its deletion may have been made plain,
            // nothing more.
            bad.push_back("file kept in a tagged directory changed: " + rel);
        }
    }
    for (const auto& [rel, now] : after.c.files)
        if (!before.c.files.contains(rel)) bad.push_back("new file: " + rel);
    for (const Tree* t : {&after.c, &after.d})
        for (const std::string& temp : t->temporaries) bad.push_back("temporary file: " + temp);
    if (after.d.files != before.d.files || after.d.dirs != before.d.dirs) bad.push_back("drive D: changed");
    if (const std::string diff = stress::Difference(before.outside, after.outside); !diff.empty())
        bad.push_back("outside the drives: " + diff);

    size_t kept = 0;
    for (const std::string& dir : tagged) kept += after.c.dirs.contains(dir) ? 1 : 0;
    if (run.shown.contains(kDriveRefused))
        v.outcome = kRefusedOutcome;
    else if (tagged.empty())
        v.outcome = "nothing tagged";
    else if (kept == 0)
        v.outcome = "all removed";
    else if (run.shown.contains(kNotRemoved))
        v.outcome = "dirs kept, error shown";
    else
        v.outcome = "dirs kept, no error shown";
    return v;
}

const Scenario kMirror{
    "mirror",
    "xMCDT<Down>T<Down>T<Down><Down>T<Esc>MY",
    {"A/B", "DOCS", "PICS"},
    "all copied",
    [](const stress::Bench& bench, std::vector<std::string>& problems) { Plant(bench, kMirrorFiles, {}, problems); },
    JudgeMirror,
};

const Scenario kRemoval{
    "removal",
    "xRCT<Down>T<Esc>RYY",
    {"OLD", "OLD/SUB1", "OLD/SUB1/DEEP", "OLD/SUB2"},
    "all removed",
    [](const stress::Bench& bench, std::vector<std::string>& problems) {
        Plant(bench, kRemovalFiles, {"C:OLD/SUB2"}, problems);
    },
    JudgeRemoval,
};

// --- the sweeps

struct Judged {
    ProgramRun run;
    Verdict verdict;
};

// One run of the scenario on drives built afresh, judged.
Judged RunScenario(const Scenario& s, char letter, const dos::FaultPlan& plan, const FaultPoint* point) {
    stress::Bench bench;
    std::vector<std::string> problems;
    s.build(bench, problems);
    const Disk before = CaptureDisk(bench, problems);
    ProgramRun run = RunProgramOver(bench, letter, plan, s.keys);
    const Disk after = CaptureDisk(bench, problems);
    Verdict v = s.judge(before, after, run, point);
    v.violations.insert(v.violations.end(), problems.begin(), problems.end());
    if (run.tagged != s.intendedTags && v.outcome != kRefusedOutcome) v.outcome = "other tags; " + v.outcome;
    return {std::move(run), std::move(v)};
}

std::vector<DriveOp> OpsOf(const FaultKind& kind) {
    if (kind.only) return {*kind.only};
    std::vector<DriveOp> ops;
    for (size_t op = 0; op < dos::kDriveOpCount; ++op) ops.push_back(static_cast<DriveOp>(op));
    return ops;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// --- the sweeps

struct SweepCase {
    const Scenario* scenario;
    char letter;
    bool dies;
    const char* label;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

// The summary names the points of an outcome that came up this rarely.
constexpr size_t kNamedPoints = 3;

// Every operation the run without a fault makes on the drive fails in
// turn, for every fault kind that can hit it: the nth of its kind, for n up
// to that run's count; the next would be the run without a fault again,
// which no longer reaches it (runs are the same up to their fault).
TEST_P(FaultSweep, NothingIsLostWhereverTheDiskFails) {
    const SweepCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const Judged clean = RunScenario(*c.scenario, c.letter, dos::FaultPlan{}, nullptr);
    ASSERT_TRUE(clean.verdict.violations.empty()) << Join(clean.verdict.violations);
    ASSERT_EQ(clean.verdict.outcome, c.scenario->completeOutcome);

    std::vector<FaultPoint> points;
    for (const FaultKind& kind : FaultKinds())
        for (const DriveOp op : OpsOf(kind))
            for (unsigned nth = 1; nth <= clean.run.counts[static_cast<size_t>(op)]; ++nth)
                points.push_back({c.letter, c.dies, &kind, op, nth});
    const std::vector<PointResult> results = RunInWorkers(points.size(), [&](size_t i) {
        const FaultPoint& point = points[i];
        dos::FaultPlan plan = testing_support::FailNth(point.op, point.nth, point.kind->error, point.dies);
        plan.shortWrite = point.kind->shortWrite;
        Judged j = RunScenario(*c.scenario, c.letter, plan, &point);
        return PointResult{j.run.fired, std::move(j.verdict.outcome), std::move(j.verdict.violations)};
    });

    // By fault kind and outcome, the points that came to it.
    std::map<std::string, std::map<std::string, std::vector<const FaultPoint*>>> outcomes;
    std::map<std::string, unsigned> swept;
    for (size_t i = 0; i < points.size(); ++i) {
        const FaultPoint& point = points[i];
        const PointResult& r = results[i];
        if (!r.fired) ADD_FAILURE() << Describe(point) << ": not reached, though the run without a fault reaches it";
        for (const std::string& violation : r.violations) ADD_FAILURE() << Describe(point) << ": " << violation;
        outcomes[point.kind->name][r.outcome].push_back(&point);
        ++swept[point.kind->name];
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream table;
    table << "fault sweep: " << c.scenario->name << ", faults on " << c.letter << ":, "
          << (c.dies ? "dead from the fault on" : "one fault per run") << ", " << std::fixed << std::setprecision(1)
          << seconds << " s\n  operations of a run without a fault:";
    for (size_t op = 0; op < dos::kDriveOpCount; ++op)
        if (clean.run.counts[op] > 0) table << ' ' << OpName(static_cast<DriveOp>(op)) << ' ' << clean.run.counts[op];
    table << '\n';
    for (const FaultKind& kind : FaultKinds()) {
        table << "  " << std::left << std::setw(34) << kind.name << std::right << std::setw(5) << swept[kind.name]
              << " points:";
        const char* sep = " ";
        for (const auto& [outcome, at] : outcomes[kind.name]) {
            table << sep << outcome << " " << at.size();
            // A rare outcome names its points.
            if (at.size() <= kNamedPoints) {
                const char* comma = " (";
                for (const FaultPoint* p : at) {
                    table << comma << OpName(p->op) << " #" << p->nth;
                    comma = ", ";
                }
                table << ")";
            }
            sep = "; ";
        }
        table << '\n';
    }
    std::cout << table.str() << std::flush;
}

INSTANTIATE_TEST_SUITE_P(Drives, FaultSweep,
                         ::testing::Values(SweepCase{&kMirror, 'D', false, "MirrorTargetFailsOnce"},
                                           SweepCase{&kMirror, 'C', false, "MirrorSourceFailsOnce"},
                                           SweepCase{&kMirror, 'D', true, "MirrorTargetDies"},
                                           SweepCase{&kMirror, 'C', true, "MirrorSourceDies"},
                                           SweepCase{&kRemoval, 'C', false, "RemovalDriveFailsOnce"},
                                           SweepCase{&kRemoval, 'C', true, "RemovalDriveDies"}),
                         [](const ::testing::TestParamInfo<SweepCase>& param) {
                             return std::string(param.param.label);
                         });

}  // namespace
