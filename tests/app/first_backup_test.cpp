// A first backup of a real tree through the menus, with all its directories
// grabbed: every object under the source root is copied, counted as not
// copied, or counted as left out of the full list (the files of the root
// are never mirrored), and the completion box and the log say so.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/mirror_log.h"
#include "app/program.h"
#include "lists/state.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using dos::HeadlessPc;

// Files, links and other objects at depth 2 or more, as `find DIR
// -mindepth 2 ! -type d` counts them.
int ObjectsBelowTheRoot(const fs::path& root) {
    int count = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it.depth() >= 1 && (it->is_symlink() || !it->is_directory())) ++count;
    return count;
}

int RegularFiles(const fs::path& root) {
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) count += e.is_regular_file() ? 1 : 0;
    return count;
}

void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

class FirstBackupTest : public testing_support::HeadlessTest {};

TEST_F(FirstBackupTest, EveryObjectOfTheDriveIsAccountedFor) {
    testing_support::MountedDrives drives;
    // The first file opened, A\BAD, cannot be read.
    drives.MountWithFaults('C', testing_support::FailNth(dos::DriveOp::Open, 1, dos::DriveError::GeneralFailure));
    const testing_support::TempDir& c = drives['C'];
    const testing_support::TempDir& d = drives.Mount('D');
    c.WriteFile("ROOT.TXT", "in the root");
    c.WriteFile("A/BAD", "unreadable");
    for (const char* name : {"B/F1", "B/F2", "B/a:b", "B/new\nline"}) c.WriteFile(name, name);
    c.WriteFile("C/G", "G");
    fs::create_symlink("../C/G", c / "B/LINKIN");  // followed: a file of the drive
    fs::create_symlink("/etc/hostname", c / "B/LINKOUT");
    fs::create_directory_symlink("../C", c / "B/TODIR");
    ASSERT_EQ(::mkfifo((c / "B/FIFO").c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(MakeSocket(c / "B/SOCK"));
    // Beyond a list of three: E, E\SUB and Z, with four files.
    c.WriteFile("E/F1", "1");
    c.WriteFile("E/SUB/F2", "2");
    c.WriteFile("Z/F3", "3");
    fs::create_symlink("/etc/hostname", c / "Z/LINK");

    std::vector<std::string> completion;
    pc.onEvent = [&](HeadlessPc&) {
        for (int row = 1; row <= 22; ++row) {
            if (HeadlessPc::Row(row).find("FILE TRANSFERS COMPLETED") == std::string::npos) continue;
            completion.clear();
            for (int below = row + 1; below <= row + 3; ++below) completion.push_back(HeadlessPc::Span(21, below, 40));
        }
    };
    const testing_support::TempDir logDir;
    std::string why;
    qv::MirrorLog log(dos::AppendFile::Open((logDir / "mirror.log").string(), why));
    pc.Type("xmcdgmy");
    const auto r = testing_support::RunProgramPart([&] { app::RunProgram(3, false, &log); });
    ASSERT_TRUE(r.waitingForKey) << HeadlessPc::Dump();

    // Copied: B\F1, B\F2, B\LINKIN, B\new<LF>line, C\G. Not copied: A\BAD,
    // and of B the link out, the link to a directory, the FIFO, the socket
    // and a:b.
    EXPECT_EQ(RegularFiles(d.Path()), 5);
    const auto trimmed = [](const std::string& s) {
        const size_t first = s.find_first_not_of(' ');
        return s.substr(first, s.find_last_not_of(' ') + 1 - first);
    };
    ASSERT_EQ(completion.size(), 3u) << HeadlessPc::Dump();
    EXPECT_EQ(trimmed(completion[0]), "6 NOT COPIED, 0 DIRS SKIPPED");
    EXPECT_EQ(trimmed(completion[1]), "NOT IN LIST: 3 DIRS, 4 FILES");
    EXPECT_EQ(ObjectsBelowTheRoot(c.Path()), 5 + 6 + 4);

    // The log agrees: every source file once, the summary the box's figures.
    std::ifstream in(logDir / "mirror.log");
    std::map<std::string, std::vector<std::string>> records;  // kind: the second fields
    std::multiset<std::string> files;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        for (std::stringstream split(line); fields.emplace_back(), std::getline(split, fields.back(), '\t');) {
        }
        fields.pop_back();
        ASSERT_GE(fields.size(), 2u) << line;
        records[fields[0]].push_back(fields[1]);
        if (fields[0] == "COPIED" || fields[0] == "NOT COPIED" || fields[0] == "UNCHANGED") files.insert(fields[1]);
        if (fields[0] == "SUMMARY") {
            EXPECT_EQ(
                line,
                "SUMMARY\t5 COPIED\t0 UNCHANGED\t6 NOT COPIED\t0 DIRS SKIPPED\t3 DIRS NOT IN LIST\t4 FILES NOT IN "
                "LIST");
        }
    }
    EXPECT_EQ(records["MIRROR"].size(), 1u);
    EXPECT_EQ(records["SUMMARY"].size(), 1u);
    EXPECT_EQ(records["NOT IN LIST"], (std::vector<std::string>{"C:\\E", "C:\\Z"}));
    EXPECT_EQ(files, (std::multiset<std::string>{"C:\\A\\BAD", "C:\\B\\F1", "C:\\B\\F2", "C:\\B\\FIFO",
                                                 "C:\\B\\LINKIN", "C:\\B\\LINKOUT", "C:\\B\\SOCK", "C:\\B\\TODIR",
                                                 "C:\\B\\a:b", "C:\\B\\new%0Aline", "C:\\C\\G"}));
}

// A log on a full disk: the mirror goes on, and its box says the log is
// incomplete.
TEST_F(FirstBackupTest, ALogThatCannotBeWrittenIsSaidIncomplete) {
    testing_support::MountedDrives drives;
    drives.Mount('C').WriteFile("A/F", "data");
    const testing_support::TempDir& d = drives.Mount('D');
    std::string why;
    std::unique_ptr<dos::AppendFile> full = dos::AppendFile::Open("/dev/full", why);
    ASSERT_TRUE(full) << why;
    qv::MirrorLog log(std::move(full));
    bool told = false;
    pc.onEvent = [&](HeadlessPc&) {
        told = told || HeadlessPc::Dump().find("THE LOG IS INCOMPLETE") != std::string::npos;
    };
    pc.Type("xmcdgmy");
    ASSERT_TRUE(testing_support::RunProgramPart([&] { app::RunProgram(253, false, &log); }).waitingForKey);
    EXPECT_EQ(RegularFiles(d.Path()), 1);
    EXPECT_FALSE(log.Complete());
    EXPECT_TRUE(told);
}

}  // namespace
