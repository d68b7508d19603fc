// Whatever moment a crash comes at, a target name holds its old file or the
// whole new copy with its attributes and time, and the source is as it was:
// the checker is shown to catch logs that break this, then holds real runs
// of the mirror to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/recording_drive.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/crash_states.h"

namespace transfer_test {
namespace {

using dos::attr::Archive;
using dos::attr::Hidden;
using dos::attr::ReadOnly;
using dos::attr::System;
using dos::host::CopyWays;
using testing_support::CrashCase;
using testing_support::DriveLog;
using testing_support::FileImage;
using testing_support::LogEntry;
using testing_support::LogOp;
using testing_support::Tree;
using testing_support::Violation;

std::string Show(const std::vector<Violation>& violations) {
    std::string s;
    for (const Violation& v : violations)
        s += "after #" + std::to_string(v.after) + " " + v.drive + ":" + v.name + ": " + v.holds + "\n";
    return s;
}

// The number given to each entry is its index in the log, the same number that HandLog::Add
// returns and that a violation carries in `after`, so a failure message can be matched line by
// line with the log.
std::string Show(const std::vector<LogEntry>& log) {
    std::string s;
    for (size_t i = 0; i < log.size(); ++i) s += testing_support::Describe(i, log[i]) + "\n";
    return s;
}

// Crash point and name of each violation, to compare whole.
std::set<std::pair<size_t, std::string>> Points(const std::vector<Violation>& violations) {
    // Being a set, this folds repeated reports of one name at one point into one element. A test
    // that cares how many reports there were has to check the vector's size as well.
    std::set<std::pair<size_t, std::string>> out;
    for (const Violation& v : violations) out.insert({v.after, std::string{v.drive} + ":" + v.name});
    return out;
}

std::string Show(const FileImage& f) {
    return std::to_string(f.content.size()) + " bytes, attributes " + std::to_string(f.attributes) + ", time " +
           std::to_string(f.time);
}

// Where two trees differ, one line a name; empty when they are the same.
std::string Diff(const Tree& got, const Tree& expected) {
    // The union of both trees' names is walked, so a file absent from either side is noticed. Each
    // name is in at least one tree, which is why a name not found in `got` must be in `expected`.
    std::set<std::string> names;
    for (const Tree* t : {&got, &expected})
        for (const auto& entry : *t) names.insert(entry.first);
    std::string s;
    for (const std::string& name : names) {
        const auto g = got.find(name);
        const auto e = expected.find(name);
        if (g == got.end() || e == expected.end()) {
            s += name + (g == got.end() ? ": missing\n" : ": not expected\n");
        } else if (!(g->second == e->second)) {
            // Two files of equal size, attributes and time would print alike, so a difference in
            // content is spelled out.
            s += name + ": " + Show(g->second) + (g->second.content == e->second.content ? "" : " (other bytes)") +
                 "; expected " + Show(e->second) + "\n";
        }
    }
    return s;
}

// --- the checker against logs written by hand, on target D:

class HandLog {
public:
    size_t Unnamed(unsigned file) {
        LogEntry e = Entry(LogOp::CreateUnnamed, file);
        e.path = "A";
        return Add(std::move(e));
    }
    // Appends a write of `bytes` at `offset` to the file's entry list. Nothing is checked against
    // earlier writes; the tests are free to log wrong orders.
    size_t Write(unsigned file, int64_t offset, std::string bytes) {
        LogEntry e = Entry(LogOp::Write, file);
        e.offset = offset;
        // Taken before the string is moved from, since its size afterwards is unspecified.
        e.length = static_cast<int64_t>(bytes.size());
        e.bytes = std::move(bytes);
        return Add(std::move(e));
    }
    size_t Time(unsigned file, uint32_t stamp) {
        LogEntry e = Entry(LogOp::SetTime, file);
        e.stamp = stamp;
        return Add(std::move(e));
    }
    size_t Attributes(unsigned file, uint8_t attributes) {
        LogEntry e = Entry(LogOp::SetFileAttributes, file);
        e.attributes = attributes;
        return Add(std::move(e));
    }
    size_t Name(unsigned file, std::string path, dos::Naming naming) {
        LogEntry e = Entry(LogOp::Name, file);
        e.path = std::move(path);
        e.naming = naming;
        return Add(std::move(e));
    }
    size_t Close(unsigned file) { return Add(Entry(LogOp::Close, file)); }
    // A flush belongs to the drive and not to one file, so it carries file number 0; the copies in
    // these tests are numbered from 1.
    size_t Sync() { return Add(Entry(LogOp::Sync, 0)); }
    // Static and with a drive letter so that a test can also build entries for the source, C:.
    // Fields that are not set here keep the defaults of LogEntry.
    static LogEntry Entry(LogOp op, unsigned file, char drive = 'D') {
        LogEntry e;
        e.drive = drive;
        e.op = op;
        e.file = file;
        return e;
    }
    // Returns the index of the new entry, which is also the crash point right after it. Tests keep
    // these indices to say where a violation is expected.
    size_t Add(LogEntry e) {
        entries.push_back(std::move(e));
        return entries.size() - 1;
    }
    // A copy written whole: its data in two writes, then its time.
    void Copy(unsigned file, const FileImage& image) {
        // Adds four entries and leaves the file without a name, attributes or flush. Those steps
        // are for the caller to place, since their order is what the tests vary.
        Unnamed(file);
        // Rounded down, with the second write taking the rest: 62081 bytes are split into 31040
        // and 31041.
        const size_t half = image.content.size() / 2;
        Write(file, 0, image.content.substr(0, half));
        Write(file, static_cast<int64_t>(half), image.content.substr(half));
        Time(file, image.time);
    }

    std::vector<LogEntry> entries;
};

// Two differing stamps, so that an old file and its new copy can be told apart by time as well as
// by content.
constexpr uint32_t kStampA = 0x2A4B1234;
constexpr uint32_t kStampB = 0x2A4C2345;

// Each Copy adds four entries, 0 to 3 and 4 to 7, so the early name is entry 8 and the flush entry
// 9. Only a crash after entry 8 can leave the name on data that did not reach the disk; from 9 on
// the data is safe under it.
TEST(CrashStateChecker, CopyNamedBeforeTheFlushOfItsDataIsCaughtAtThatPointOnly) {
    CrashCase c;
    c.before["A/BAD.TXT"] = {"the old copy", Archive, kStampB};
    c.wanted["A/BAD.TXT"] = {Content(100, 1), Archive, kStampA};
    c.wanted["A/GOOD.TXT"] = {Content(80, 2), Archive, kStampB};
    HandLog h;
    h.Copy(1, c.wanted["A/GOOD.TXT"]);
    h.Copy(2, c.wanted["A/BAD.TXT"]);
    const size_t early = h.Name(2, "A/BAD.TXT", dos::Naming::Replace);
    h.Sync();
    h.Name(1, "A/GOOD.TXT", dos::Naming::New);
    h.Close(1);
    h.Close(2);
    h.Sync();

    const auto violations = testing_support::CrashViolations(h.entries, c);
    EXPECT_EQ(Points(violations), (std::set<std::pair<size_t, std::string>>{{early, "D:A/BAD.TXT"}}))
        << Show(violations);
    // Points would hide a second report for the same place, and the next line needs an element to
    // look at, hence the ASSERT.
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].holds.find("bytes (neither copy's)"), std::string::npos) << violations[0].holds;
    // The name of file 1 comes after the flush at entry 9, so it must not be listed.
    EXPECT_EQ(testing_support::NamedBeforeSync(h.entries, 'D'), std::vector<size_t>{early});
    EXPECT_EQ(Diff(testing_support::FinalTree(h.entries, c), c.wanted), "") << "whole once every call is kept";
}

// The name is durable or not by chance, and so is the attribute change after it. A crash may
// therefore keep the name and lose the read-only bit, and this holds even after the change is
// logged, until a flush follows.
TEST(CrashStateChecker, AttributesSetAfterTheNameAreCaughtUntilTheNextFlush) {
    CrashCase c;
    c.wanted["A/RO.TXT"] = {Content(90, 3), ReadOnly | Archive, kStampA};
    // The control case: no attributes are logged for this file, yet Archive is wanted and no
    // violation is expected, so the checker has to count Archive as what a new file starts with.
    c.wanted["A/PLAIN.TXT"] = {Content(70, 4), Archive, kStampB};
    HandLog h;
    h.Copy(1, c.wanted["A/RO.TXT"]);
    h.Copy(2, c.wanted["A/PLAIN.TXT"]);
    h.Sync();
    const size_t named = h.Name(1, "A/RO.TXT", dos::Naming::New);
    h.Name(2, "A/PLAIN.TXT", dos::Naming::New);
    h.Attributes(1, ReadOnly | Archive);
    h.Close(1);
    const size_t lastBeforeFlush = h.Close(2);
    h.Sync();

    const auto violations = testing_support::CrashViolations(h.entries, c);
    std::set<std::pair<size_t, std::string>> expected;
    // The entries run 0 to 7 for the copies, 8 for the flush, 9 for the name, 11 for the
    // attributes and 13 for the last close, so points 9 to 13 are expected.
    for (size_t k = named; k <= lastBeforeFlush; ++k) expected.insert({k, "D:A/RO.TXT"});
    EXPECT_EQ(Points(violations), expected) << Show(violations);
    // A flush does precede this name, but the file is changed again after that flush, so the name
    // still counts as too early.
    EXPECT_EQ(testing_support::NamedBeforeSync(h.entries, 'D'), std::vector<size_t>{named});
}

// A name lasts once the drive is flushed after it: a flush before it leaves
// it to chance.
TEST(CrashStateChecker, ANameIsDurableOnceTheDriveIsFlushedAfterIt) {
    CrashCase c;
    c.before["A/F.TXT"] = {"the old copy", Archive, kStampB};
    c.wanted["A/F.TXT"] = {Content(100, 6), Archive, kStampA};
    c.wanted["A/B/G.TXT"] = {Content(60, 7), Archive, kStampB};
    HandLog h;
    h.Copy(1, c.wanted["A/F.TXT"]);
    h.Copy(2, c.wanted["A/B/G.TXT"]);
    h.Sync();
    const size_t replaced = h.Name(1, "A/F.TXT", dos::Naming::Replace);
    const size_t named = h.Name(2, "A/B/G.TXT", dos::Naming::New);
    h.Close(1);
    h.Close(2);
    // The flush at entry 8 comes before both names, at 9 and 10, and closing the files does not
    // make up for it.
    EXPECT_EQ(testing_support::NamesNotFlushed(h.entries, 'D'), (std::vector<size_t>{replaced, named}));
    // Not being durable is no violation by itself: a crash here leaves the old F.TXT or the whole
    // new one, and G.TXT either whole or absent, as it was before.
    EXPECT_TRUE(testing_support::CrashViolations(h.entries, c).empty())
        << Show(testing_support::CrashViolations(h.entries, c));
    h.Sync();
    EXPECT_TRUE(testing_support::NamesNotFlushed(h.entries, 'D').empty());
    EXPECT_TRUE(testing_support::CrashViolations(h.entries, c).empty());
    EXPECT_EQ(Diff(testing_support::FinalTree(h.entries, c), c.wanted), "");
}

// The target's side follows the right order, data, time, attributes, flush, name, flush, so the
// reports must all be for the source. They are expected at the two entries that touch it, 0 and 1,
// and at the final one, 10, where the differing sourceAfter shows.
TEST(CrashStateChecker, RightOrderPassesAndEveryChangeToTheSourceIsCaught) {
    CrashCase c;
    c.before["A/F.TXT"] = {"old", ReadOnly | Archive, kStampB};
    c.wanted["A/F.TXT"] = {Content(62081, 5), ReadOnly | Archive, kStampA};
    c.sourceBefore["A/F.TXT"] = c.wanted["A/F.TXT"];
    c.sourceAfter = c.sourceBefore;
    c.sourceAfter["A/F.TXT"].attributes = Archive;
    HandLog h;
    // The source opened for writing, and its read-only bit cleared by name.
    LogEntry open = HandLog::Entry(LogOp::Open, 9, 'C');
    open.path = "A/F.TXT";
    // Nothing is written through this handle; opening the source for writing already has to count
    // as a change.
    open.mode = dos::OpenMode::ReadWrite;
    const size_t opened = h.Add(open);
    LogEntry clear = HandLog::Entry(LogOp::SetAttributes, 0, 'C');
    clear.path = "A/F.TXT";
    clear.attributes = Archive;
    const size_t cleared = h.Add(std::move(clear));
    h.Copy(1, c.wanted["A/F.TXT"]);
    h.Attributes(1, ReadOnly | Archive);
    h.Sync();
    h.Name(1, "A/F.TXT", dos::Naming::Replace);
    h.Close(1);
    const size_t last = h.Sync();

    const auto violations = testing_support::CrashViolations(h.entries, c);
    EXPECT_EQ(Points(violations), (std::set<std::pair<size_t, std::string>>{
                                      {opened, "C:A/F.TXT"}, {cleared, "C:A/F.TXT"}, {last, "C:A/F.TXT"}}))
        << Show(violations);
    EXPECT_TRUE(testing_support::NamedBeforeSync(h.entries, 'D').empty());
    EXPECT_EQ(testing_support::Changes(h.entries, 'C'), (std::vector<size_t>{opened, cleared}));
}

// --- real mirrors through recording drives

enum class Old : uint8_t { None, Other, OtherReadOnly, Same };

// One file of the source tree, with what lies on the target in its place. Arrange turns a list of
// these into files on both sides.
struct TreeFile {
    std::string path;  // "A/B/F.TXT"
    size_t size;
    uint8_t attributes;  // given to the source; 0: as the host makes it
    Old old;             // what the target holds under the name before the run
};

struct TreeCase {
    std::string name;
    std::vector<TreeFile> files;
    bool skipUnchanged;
    CopyWays ways;  // how the target may make its copies
};
// Found by GoogleTest through the argument's namespace, so a failing parameter is shown by name
// and not as a dump of its bytes.
void PrintTo(const TreeCase& k, std::ostream* os) { *os << k.name; }

// Covers empty and larger files, attributes on the source, and each kind of old file. SAME.TXT is
// the only one an update passes over, so a full run makes 8 copies and an update 7.
const std::vector<TreeFile> kMixed{
    {"A/NEW.TXT", 3000, 0, Old::None},
    {"A/EMPTY.DAT", 0, 0, Old::Other},
    {"A/BLOCK1.DAT", 62081, 0, Old::Other},
    {"A/RO.TXT", 700, ReadOnly | Archive, Old::None},
    {"A/B/HID.TXT", 701, Hidden | Archive, Old::Other},
    {"A/B/RO.TXT", 706, ReadOnly, Old::Other},
    {"A/B/ROT.TXT", 702, 0, Old::OtherReadOnly},
    {"A/B/SAME.TXT", 703, 0, Old::Same},
};
// No old copies here. Arrange puts KEEP.TXT into X on the target but nothing into X/Y, so that
// directory is left for the run to make.
const std::vector<TreeFile> kIntoNewDirectories{
    {"X/EMPTY.DAT", 0, 0, Old::None},
    {"X/BLOCK1.DAT", 62081, 0, Old::None},
    {"X/Y/RH.TXT", 704, ReadOnly | Hidden, Old::None},
    {"X/Y/SYS.TXT", 705, System | Archive, Old::None},
};

// Turns a tree name into a full DOS path: 'D' and "A/B/F.TXT" give D:\A\B\F.TXT.
std::string DosPath(char letter, std::string rel) {
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return std::string{letter} + ":\\" + rel;
}

// Runs the mirror between two host directories, with each drive wrapped in a recorder. Both
// recorders append to one log, so entries of C: and D: stand in the order they were made and are
// told apart by their letter.
class CrashStateTest : public TransferTest, public testing::WithParamInterface<TreeCase> {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        dos::ResetDisk();
        // The base fixture has set up its own disk by now, and this set-up replaces it. Nothing in
        // this class sets these two again, so tests here must not use them.
        source = target = nullptr;
        for (auto [letter, dir] : {std::pair{'C', &c}, std::pair{'D', &d}})
            dos::MountDrive(letter, std::make_unique<testing_support::RecordingDrive>(dos::MakeHostDrive(dir->Str()),
                                                                                      letter, log));
        dos::host::RestrictCopyWays(GetParam().ways);
    }
    void TearDown() override {
        // The restriction is set through a free function and does not end with the fixture, so it
        // is lifted here or it would carry over to later tests.
        dos::host::RestrictCopyWays(CopyWays::All);
        TransferTest::TearDown();
    }

    // Expects at least one file inside a directory, because the first directory found is used for
    // KEEP.TXT.
    void Arrange(const std::vector<TreeFile>& files) {
        unsigned seed = 1;
        std::set<std::string> dirs;
        for (const TreeFile& f : files) {
            const std::string content = Content(f.size, seed);
            // Each file gets its own content and time. Steps of 2 keep the times distinct, as DOS
            // stamps count in two-second units. The increment comes after the content is made, so
            // the third file has seed 3 and kOldTime + 6.
            const int64_t mtime = kOldTime + 2 * seed++;
            Put(c, f.path, content, mtime);
            if (f.attributes != 0) SetAttributes(DosPath('C', f.path), f.attributes);
            // Content and time both match the source, which is what lets an update pass the file
            // over.
            if (f.old == Old::Same) Put(d, f.path, content, mtime);
            if (f.old == Old::Other || f.old == Old::OtherReadOnly) Put(d, f.path, "an older copy of " + f.path);
            if (f.old == Old::OtherReadOnly) SetAttributes(DosPath('D', f.path), ReadOnly | Archive);
            // Collects every parent directory: "A/B/F.TXT" adds "A/B", then "A", and stops when no
            // slash is left.
            for (std::string dir = f.path; dir.find('/') != std::string::npos;)
                dirs.insert(dir = dir.substr(0, dir.rfind('/')));
        }
        // A file of the target's own, in a directory the mirror writes to.
        Put(d, *dirs.begin() + "/KEEP.TXT", "not in the source");
        std::vector<std::string> list;
        // Copied by value because elements of a set cannot be changed in place. The set is sorted,
        // so "*\A" is listed ahead of "*\A\B".
        for (std::string dir : dirs) {
            std::replace(dir.begin(), dir.end(), '/', '\\');
            list.push_back("*\\" + dir);
        }
        List(list);
    }

    // Content is read from the host, but attributes and time come through the mounted drive, so
    // `letter` must be the one mounted on `dir`.
    static Tree ReadTree(const TempDir& dir, char letter) {
        Tree t;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            // Trees hold files only; an extra or empty directory makes no difference to a
            // comparison.
            if (!e.is_regular_file()) continue;
            // Keys use forward slashes, as TreeFile::path does, so the trees can be looked up by
            // it.
            const std::string rel = fs::relative(e.path(), dir.Path()).generic_string();
            const std::string dosPath = DosPath(letter, rel);
            t[rel] = {ReadHost(e.path()), static_cast<uint8_t>(Attributes(dosPath) & ~dos::attr::Directory),
                      StampOf(dosPath)};
        }
        return t;
    }

    // Shared with both recording drives, and made before SetUp mounts them.
    std::shared_ptr<DriveLog> log = std::make_shared<DriveLog>();
};

TEST_P(CrashStateTest, NoCrashLeavesAPartCopyOrTouchesTheSource) {
    const TreeCase& k = GetParam();
    Arrange(k.files);
    CrashCase crash;
    crash.before = ReadTree(d, 'D');
    crash.sourceBefore = ReadTree(c, 'C');
    size_t copies = 0;
    for (const TreeFile& f : k.files) {
        // Passed-over files are wanted too: the copy already on the target equals the source, so
        // it meets the same demand.
        crash.wanted[f.path] = crash.sourceBefore.at(f.path);
        copies += k.skipUnchanged && f.old == Old::Same ? 0 : 1;
    }
    // Arranging and reading the trees went through the recorders. The log must start at the state
    // held in crash.before, or the crash points would be judged from the wrong beginning.
    log->entries.clear();
    bool sawTemporaries = false;
    const bool temporaries = k.ways == CopyWays::NoUnnamedFiles;
    // Looked for during the run, since temporary names should be gone by its end. Once seen, the
    // flag stays set.
    if (temporaries) hook = [&](const Moment&) { sawTemporaries = sawTemporaries || !TempFiles(d).empty(); };

    ExpectEnded(Mirror(k.skipUnchanged));
    EXPECT_EQ(sawTemporaries, temporaries) << "the copies waited under temporary names";
    const std::vector<LogEntry> run = log->entries;  // before reading back adds to it
    crash.sourceAfter = ReadTree(c, 'C');
    const Tree after = ReadTree(d, 'D');

    // What the target should hold is its old content overlaid with the source, so KEEP.TXT must
    // survive the run.
    Tree mirrored = crash.before;
    for (const auto& [name, image] : crash.wanted) mirrored[name] = image;
    EXPECT_EQ(Diff(after, mirrored), "") << HeadlessPc::Dump();
    // Replaying the log must give the tree found on disk. Without this a change missed by the
    // recorder would also escape the crash check below.
    EXPECT_EQ(Diff(testing_support::FinalTree(run, crash), after), "") << "the log tells what reached the disk\n"
                                                                       << Show(run);
    const auto violations = testing_support::CrashViolations(run, crash);
    EXPECT_TRUE(violations.empty()) << Show(violations) << Show(run);
    // Stricter than the crash check: the order itself must be right for each name.
    EXPECT_TRUE(testing_support::NamedBeforeSync(run, 'D').empty()) << Show(run);

    // One name a copy, the passed-over file none, and each name flushed.
    const auto names = std::count_if(run.begin(), run.end(), [](const LogEntry& e) {
        return e.drive == 'D' && e.op == LogOp::Name && e.result == dos::DriveError::Ok;
    });
    EXPECT_EQ(static_cast<size_t>(names), copies) << Show(run);
    EXPECT_TRUE(testing_support::NamesNotFlushed(run, 'D').empty()) << Show(run);

    // The source was read, and only read.
    EXPECT_EQ(testing_support::Changes(run, 'C'), std::vector<size_t>{}) << Show(run);
    const auto reads = std::count_if(run.begin(), run.end(), [](const LogEntry& e) {
        return e.drive == 'C' && e.op == LogOp::Open && e.result == dos::DriveError::Ok;
    });
    // A lower bound, because a source file may be opened more than once.
    EXPECT_GE(static_cast<size_t>(reads), copies);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores. The mixed tree runs once for each way of copying and once more as an update.
INSTANTIATE_TEST_SUITE_P(Trees, CrashStateTest,
                         testing::Values(TreeCase{"NewAndReplacing", kMixed, false, CopyWays::All},
                                         TreeCase{"NewAndReplacingUpdate", kMixed, true, CopyWays::All},
                                         TreeCase{"NewAndReplacingThroughProc", kMixed, false, CopyWays::NoLinkByFd},
                                         TreeCase{"NewAndReplacingTemporaries", kMixed, false,
                                                  CopyWays::NoUnnamedFiles},
                                         TreeCase{"IntoNewDirectories", kIntoNewDirectories, false, CopyWays::All}),
                         [](const testing::TestParamInfo<TreeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace transfer_test
