// The mirror without the screens does what the menus do: the same trees
// mirrored once through the menus and once by the command end the same, byte
// for byte, with the same times, attributes and records.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/mirror_command.h"
#include "app/mirror_log.h"
#include "app/program.h"
#include "platform/console/keys.h"
#include "platform/disk/dos.h"
#include "platform/launch/append_file.h"
#include "platform/launch/run_lock.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// What a file written by the command holds.
std::string Text(std::FILE* file) {
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
}

// The records of a log but its header, whose time is the run's, in order.
std::vector<std::string> Records(const fs::path& log) {
    std::ifstream in(log);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("MIRROR\t")) out.push_back(line);
    return out;
}

// A tree's snapshot without the times of its directories, which are those
// of their making.
testing_support::TreeSnapshot Files(const fs::path& root) {
    testing_support::TreeSnapshot out = testing_support::Snapshot(root);
    for (auto& [path, what] : out)
        if (what.starts_with("40")) what = what.substr(0, what.find(" mtime"));
    return out;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    const std::string command = "cp -a '" + from.string() + "/.' '" + to.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class MirrorCommandTest : public testing_support::HeadlessTest {
protected:
    // The source tree, and a target that an earlier mirror of C:\A\B left:
    // its files are unchanged for --update, and A\RO.TXT is an old
    // read-only copy.
    void SetUp() override {
        HeadlessTest::SetUp();
        source.WriteFile("A/F1", "one");
        source.WriteFile("A/RO.TXT", "read-only source");
        source.WriteFile("A/B/F2", "two");
        source.WriteFile("A/B/SAME", "unchanged");
        source.WriteFile("A/B/C/F3", "three");
        source.WriteFile("G/H/F4", "four");
        source.WriteFile("G/H/F5", "five");
        dos::ResetDisk();
        dos::MountDrive('C', dos::MakeHostDrive(source.Str()));
        dos::SetFileAttributes("C:\\A\\RO.TXT", dos::attr::ReadOnly | dos::attr::Archive);
        ASSERT_EQ(dos::DosError(), 0);
        dos::MountDrive('D', dos::MakeHostDrive(before.Str()));
        before.MakeDirs("BK/A");
        before.WriteFile("A/RO.TXT", "an old copy");
        dos::SetFileAttributes("D:\\A\\RO.TXT", dos::attr::ReadOnly);
        ASSERT_EQ(dos::DosError(), 0);
        app::LaunchOptions first;
        first.mirror = {"C:\\A\\B"};
        first.to = "D:";
        ASSERT_EQ(Command(first), app::mirror_exit::Ok) << out;
        CopyTree(before.Path() / "A", before.Path() / "BK/A");
        dos::ResetDisk();
    }

    // The source behind a drive whose third file opened cannot be read,
    // and a fresh copy of the target.
    dos::FaultDrive& MountDrives(const TempDir& target) {
        dos::ResetDisk();
        CopyTree(before.Path(), target.Path());
        auto faults = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(source.Str()),
                                                        testing_support::FailNth(dos::DriveOp::Open, 3,
                                                                                 dos::DriveError::GeneralFailure));
        dos::FaultDrive& drive = *faults;
        dos::MountDrive('C', std::move(faults));
        dos::MountDrive('D', dos::MakeHostDrive(target.Str()));
        return drive;
    }

    int Command(const app::LaunchOptions& options, qv::MirrorLog* log = nullptr,
                const std::function<int()>& endingSignal = {}) {
        std::FILE* o = std::tmpfile();
        std::FILE* e = std::tmpfile();
        const int code = app::RunMirrorCommand(options, log, {o, e, false, endingSignal});
        out = Text(o);
        err = Text(e);
        std::fclose(o);
        std::fclose(e);
        return code;
    }

    static std::unique_ptr<qv::MirrorLog> Log(const fs::path& path) {
        std::string why;
        return std::make_unique<qv::MirrorLog>(dos::AppendFile::Open(path.string(), why));
    }

    TempDir source, before;
    std::string out, err;
};

// A graft (C:\G\H tagged alone, \G missing on the target) with no target
// directory picked, and everything grabbed into a picked D:\BK.
TEST_F(MirrorCommandTest, TheCommandEndsAsTheMenusEnd) {
    struct Case {
        std::string name;
        // The keys after the source and target drives are chosen.
        std::vector<dos::KeyEvent> keys;
        app::LaunchOptions options;
    };
    const auto key = [](char c) { return dos::KeyEvent{static_cast<uint8_t>(c), 0}; };
    const dos::KeyEvent down{0, dos::scan::Down};
    app::LaunchOptions graft;
    graft.mirror = {"C:\\A", "C:\\G\\H"};
    graft.to = "D:";
    graft.update = true;
    app::LaunchOptions picked;
    picked.mirrorAll = "C:";
    picked.to = "D:\\BK";
    picked.update = true;
    const Case cases[] = {
        // The entries: A, A\B, A\B\C, G, G\H.
        {"graft", {key('t'), key('t'), down, key('t'), down, key('t'), down, down, key('t'), key(dos::kEsc)}, graft},
        // The target's entries: A, A\B, A\B\C, BK.
        {"picked", {key('g'), key('p'), down, down, down, key('t'), key(dos::kEsc)}, picked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir menusTarget, commandTarget, logs;
        MountDrives(menusTarget);
        pc.Type("xmcd");
        for (const dos::KeyEvent& k : c.keys) pc.Press(k);
        pc.Type("my");
        const auto menusLog = Log(logs.Path() / "menus.log");
        const auto r = testing_support::RunProgramPart([&] { app::RunProgram(253, true, menusLog.get()); });
        ASSERT_TRUE(r.waitingForKey) << dos::HeadlessPc::Dump();

        MountDrives(commandTarget);
        const auto commandLog = Log(logs.Path() / "command.log");
        EXPECT_EQ(Command(c.options, commandLog.get()), app::mirror_exit::Partial) << err;
        EXPECT_EQ(err, "");

        EXPECT_EQ(testing_support::Difference(Files(menusTarget.Path()), Files(commandTarget.Path())), "");
        const std::vector<std::string> records = Records(logs.Path() / "menus.log");
        EXPECT_EQ(records, Records(logs.Path() / "command.log"));
        ASSERT_FALSE(records.empty());
        // The summary on standard output is the log's, and so is every
        // record of a file not copied.
        EXPECT_TRUE(out.ends_with(records.back() + "\n")) << out;
        for (const std::string& record : records) {
            if (record.starts_with("NOT COPIED\t")) {
                EXPECT_NE(out.find(record + "\n"), std::string::npos) << record;
            }
        }
        EXPECT_EQ(records.back().find("\t0 NOT COPIED\t"), std::string::npos) << records.back();
        EXPECT_EQ(records.back().find("\t0 UNCHANGED\t"), std::string::npos) << records.back();
    }
    // The graft put H's files at the target's root; the read-only old copy
    // was replaced and keeps the source's attributes.
    const TempDir target;
    MountDrives(target).SetPlan({});
    EXPECT_EQ(Command(graft), app::mirror_exit::Ok) << out;
    EXPECT_TRUE(fs::exists(target.Path() / "H/F4"));
    EXPECT_FALSE(fs::exists(target.Path() / "G"));
    dos::SearchRec rec;
    dos::FindFirst("D:\\A\\RO.TXT", 0x27, rec);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(rec.attr & dos::attr::ReadOnly, dos::attr::ReadOnly);
    std::ifstream copy(target.Path() / "A/RO.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "read-only source");
}

// What the drives hold makes a command line wrong: one line on standard
// error, exit code 2, nothing copied.
TEST_F(MirrorCommandTest, ANameThatIsNoDirectoryOfTheDriveCopiesNothing) {
    struct Case {
        std::vector<std::string> mirror;
        std::string to;
        std::string error;
    };
    const Case cases[] = {
        {{"C:\\A", "C:\\NONE"}, "D:", "quorvane: --mirror C:\\NONE: no directory of the drive\n"},
        {{"C:\\A\\B\\F2"}, "D:", "quorvane: --mirror C:\\A\\B\\F2: no directory of the drive\n"},
        {{"C:\\A"}, "D:\\NONE", "quorvane: --to D:\\NONE: no directory of the drive\n"},
    };
    for (const Case& c : cases) {
        const TempDir target;
        MountDrives(target);
        const testing_support::TreeSnapshot was = testing_support::Snapshot(target.Path());
        app::LaunchOptions options;
        options.mirror = c.mirror;
        options.to = c.to;
        EXPECT_EQ(Command(options), app::mirror_exit::BadCommandLine);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(out, "");
        EXPECT_EQ(testing_support::Difference(was, testing_support::Snapshot(target.Path())), "");
    }
}

// An ending signal ends the run between two steps: the copies made so far
// keep their names and their whole data, the rest is not begun, and the
// code is 128 + signal.
TEST_F(MirrorCommandTest, AnEndingSignalEndsTheRunWithItsCode) {
    const TempDir target;
    const dos::FaultDrive& faults = MountDrives(target);
    fs::remove_all(target.Path() / "A");
    app::LaunchOptions options;
    options.mirror = {"C:\\A"};
    options.to = "D:";
    // The signal comes while the second file is copied.
    const int code = Command(options, nullptr, [&] { return faults.Count(dos::DriveOp::Open) >= 2 ? SIGTERM : 0; });
    EXPECT_EQ(code, app::mirror_exit::SignalBase + SIGTERM);
    EXPECT_TRUE(out.starts_with("DIRECTORY\tC:\\A\tD:\\A\n")) << out;
    EXPECT_NE(out.find("\nHALTED\t1 COPIED\t0 UNCHANGED\tSIGNAL 15\n"), std::string::npos) << out;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(target.Path() / "A")) {
        if (!e.is_regular_file()) continue;
        ++files;
        std::ifstream copy(e.path()), original(source.Path() / fs::relative(e.path(), target.Path()));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}),
                  std::string(std::istreambuf_iterator<char>(original), {}))
            << e.path();
    }
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(fs::exists(target.Path() / "A/B/F2"));
}

// A drive whose root cannot be entered: the menus' notice on standard
// error, the drive's own code, nothing copied.
TEST_F(MirrorCommandTest, ADriveThatCannotBeEnteredHasItsOwnCode) {
    struct Case {
        char letter;
        dos::DriveError error;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {'C', dos::DriveError::NotReady, app::mirror_exit::SourceDrive, "quorvane: C: Drive not available!\n"},
        {'C', dos::DriveError::Denied, app::mirror_exit::SourceDrive, "quorvane: C: ACCESS DENIED\n"},
        {'D', dos::DriveError::NotReady, app::mirror_exit::TargetDrive, "quorvane: D: Drive not available!\n"},
    };
    for (const Case& c : cases) {
        const TempDir target;
        MountDrives(target);
        const testing_support::TreeSnapshot was = testing_support::Snapshot(target.Path());
        dos::MountDrive(c.letter, std::make_unique<dos::FaultDrive>(
                                      dos::MakeHostDrive(c.letter == 'C' ? source.Str() : target.Str()),
                                      testing_support::FailNth(dos::DriveOp::Check, 1, c.error)));
        app::LaunchOptions options;
        options.mirror = {"C:\\A"};
        options.to = "D:";
        EXPECT_EQ(Command(options), c.code);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(testing_support::Difference(was, testing_support::Snapshot(target.Path())), "");
    }
}

// Two mirrors at once onto one drive: the second refuses, with its code,
// and copies nothing.
TEST_F(MirrorCommandTest, ASecondMirrorOntoTheSameDriveRefuses) {
    const TempDir target;
    MountDrives(target).SetPlan({});
    std::string why;
    bool busy = false;
    const dos::DirectoryLock first(target.Str(), why, busy);
    ASSERT_EQ(why, "");
    const testing_support::TreeSnapshot was = testing_support::Snapshot(target.Path());
    app::LaunchOptions options;
    options.mirror = {"C:\\A"};
    options.to = "D:";
    options.drives = {{'C', source.Str(), false}, {'D', target.Str(), false}};
    EXPECT_EQ(Command(options), app::mirror_exit::TargetInUse);
    EXPECT_EQ(err, "quorvane: D: in use by another mirror\n");
    EXPECT_EQ(testing_support::Difference(was, testing_support::Snapshot(target.Path())), "");
}

}  // namespace
