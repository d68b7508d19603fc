// A removal meeting a tree that changed since its scan, a disk that fails,
// a request to end the program, a drive gone, and entries the scan did not
// make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/disk/host/host_drive.h"
#include "testing/fault_drive.h"
#include "tests/remove/remove_fixture.h"
#include "tests/support/private_mounts.h"

namespace remove_test {
namespace {

using RemoveTaggedDirsTest = RemoveTest;

// A tagged entry whose directory is no longer the one scanned: nothing in
// it, nor anywhere else, is touched.
TEST_F(RemoveTaggedDirsTest, DirectoryChangedSinceTheScanIsLeftAlone) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& root)> change;
    };
    const std::vector<Case> cases{
        {"vanished", [](const fs::path& root) { fs::remove_all(root / "A"); }},
        {"replaced by another of the same name",
         [](const fs::path& root) {
             fs::rename(root / "A", root / "OLD");
             fs::create_directories(root / "A");
             std::ofstream(root / "A/NEW.TXT") << "new";
         }},
        {"replaced by one whose name differs in case",
         [](const fs::path& root) {
             fs::rename(root / "A", root / "OLD");
             fs::create_directories(root / "a");
             std::ofstream(root / "a/NEW.TXT") << "new";
         }},
        {"replaced by a link to a directory of the drive",
         [](const fs::path& root) {
             fs::rename(root / "A", root / "OLD");
             fs::create_directory_symlink("OLD", root / "A");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c->Path());
        fs::create_directories(c->Path());
        dos::CheckDrive('C');  // the drive's root is a new directory
        ASSERT_EQ(dos::IoResult(), 0);
        c->WriteFile("A/F.TXT", "a");
        c->WriteFile("KEEP/F.TXT", "k");
        ScanSource();
        Tag({"C:\\A"});
        k.change(c->Path());
        const Snapshot before = Snap(c->Path());
        moments.clear();
        Record();
        Remove("YY");

        EXPECT_EQ(Snap(c->Path()), before) << "no file deleted anywhere";
        EXPECT_EQ(ErrorNotices().size(), 1u);
        EXPECT_EQ(qv::DirsTagged, 1);
        EXPECT_EQ(qv::DirsRemoved, 0);
    }
}

// A disk that misbehaves during the removal: the file or directory it
// refuses stays, the directory is reported, and nothing else is touched.
TEST_F(RemoveTaggedDirsTest, DiskFaultsDuringTheRemoval) {
    struct Case {
        std::string name;
        dos::FaultPlan plan;
        std::vector<std::string> left;  // in A, afterwards
    };
    const std::vector<Case> cases{
        {"a file resists deletion", {dos::DriveOp::Delete, 1, dos::DriveError::Denied}, {"F1.TXT"}},
        {"a read-only file keeps its attribute",
         {dos::DriveOp::SetAttributes, 1, dos::DriveError::WriteProtected},
         {"RO.TXT"}},
        {"the directory resists removal", {dos::DriveOp::RemoveDir, 1, dos::DriveError::WriteProtected}, {}},
        // A read-only file that survives keeps its attribute: it is not made
        // plain when its delete would be refused, and gets it back when the
        // delete fails all the same.
        {"a read-only file whose delete would be refused",
         {dos::DriveOp::CheckDelete, 1, dos::DriveError::Denied},
         {"RO.TXT"}},
        {"a read-only file whose delete fails once it is plain",
         {dos::DriveOp::Delete, 3, dos::DriveError::Denied},
         {"RO.TXT"}},
        {"the directory cannot be listed",
         {dos::DriveOp::List, 1, dos::DriveError::NotReady},
         {"F1.TXT", "F2.TXT", "RO.TXT"}},
        {"the drive stops answering",
         {dos::DriveOp::Stat, 1, dos::DriveError::NotReady, true},
         {"F1.TXT", "F2.TXT", "RO.TXT"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto owned = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(c->Str()));
        dos::FaultDrive* fault = owned.get();
        dos::MountDrive('C', std::move(owned));
        c->WriteFile("A/F1.TXT", "1");
        c->WriteFile("A/F2.TXT", "2");
        c->WriteFile("A/RO.TXT", "r");
        ::chmod((c->Path() / "A/RO.TXT").c_str(), 0444);
        c->WriteFile("B/KEEP.TXT", "k");
        ScanSource();
        Tag({"C:\\A"});
        const Snapshot others = Snap(c->Path() / "B");
        fault->SetPlan(k.plan);
        moments.clear();
        Record();
        Remove("YY");

        EXPECT_TRUE(fault->Fired());
        ASSERT_TRUE(Exists(c->Path() / "A"));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(c->Path() / "A")) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, k.left);
        if (Exists(c->Path() / "A/RO.TXT")) {
            struct stat st {};
            ::stat((c->Path() / "A/RO.TXT").c_str(), &st);
            EXPECT_EQ(st.st_mode & 0222, 0u) << "the surviving file is still read-only";
        }
        EXPECT_EQ(Snap(c->Path() / "B"), others);
        EXPECT_EQ(ErrorNotices().size(), 1u);
        EXPECT_EQ(qv::DirsRemoved, 0);
        EXPECT_EQ(qv::DirsTagged, 1);
        fault->SetPlan({});
        fs::remove_all(c->Path() / "A");
    }
}

TEST_F(RemoveTaggedDirsTest, AnEndRequestedWhileAFileIsPlainWaitsForItsDelete) {
    c->WriteFile("A/RO.TXT", "r");
    ::chmod((c->Path() / "A/RO.TXT").c_str(), 0444);
    ScanSource();
    Tag({"C:\\A"});
    // SIGTERM arrives during the pause between making the file plain and
    // deleting it.
    pc.onEvent = [this](HeadlessPc& p) {
        if (MediumText().find("-READ-ONLY file converted for delete.") != std::string::npos &&
            Exists(c->Path() / "A/RO.TXT") &&
            (fs::status(c->Path() / "A/RO.TXT").permissions() & fs::perms::owner_write) != fs::perms::none)
            p.RequestEnd(15);
    };
    pc.Type("YY");
    const auto r = testing_support::RunProgramPart([] {
        qv::RemoveScreen report;
        qv::RemoveTaggedSource(report);
    });
    EXPECT_EQ(r.exitCode, std::optional<int>(143));
    EXPECT_FALSE(Exists(c->Path() / "A/RO.TXT")) << "the file went before the program ended";
}

TEST_F(RemoveTaggedDirsTest, SourceDriveGoneSinceTheScan) {
    c->WriteFile("A/F.TXT", "a");
    c->WriteFile("B/G.TXT", "b");
    ScanSource();
    Tag({"C:\\A", "C:\\B"});
    dos::MountDrive('C', nullptr);
    const Snapshot before = Snap(c->Path());
    Record();
    Remove("YY");
    EXPECT_EQ(Snap(c->Path()), before);
    EXPECT_EQ(ErrorNotices().size(), 2u);
    EXPECT_EQ(qv::TaggedCount, 2);
}

// Nothing failed, so the lists are rebuilt even when no entry carried a tag.
TEST_F(RemoveTaggedDirsTest, TagFlagWithoutTaggedEntriesStillRescans) {
    c->MakeDirs("A");
    ScanSource();
    qv::DirsTagged = 1;
    qv::SourcePos = 2;
    c->MakeDirs("NEW");
    Remove("YY");
    EXPECT_EQ(SourceEntries(), (std::vector<std::string>{"C:\\A", "C:\\NEW"}));
    EXPECT_EQ(qv::DirsRemoved, 1);
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(qv::SourcePos, 1);
}

TEST_F(RemoveTaggedDirsTest, AnEntryWithoutAScannedIdentityIsRefused) {
    c->WriteFile("A/F.TXT", "a");
    ScanSource();
    Tag({"C:\\A"});
    qv::SourceList.identity[1] = {};
    Record();
    Remove("YY");
    EXPECT_TRUE(Exists(c->Path() / "A/F.TXT"));
    EXPECT_EQ(ErrorNotices().size(), 1u);
}

TEST_F(RemoveTaggedDirsTest, ALongPathIsUsedWhole) {
    // Five components of 15 characters: 79 characters from the root. Cut to
    // 70 it would name the decoy LONGDI beside the last one.
    std::string rel;
    std::string dosPath;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "LONGDIRECTORY_" + std::to_string(i);
        rel += (i ? "/" : "") + name;
        dosPath += (i ? "\\" : "") + name;
    }
    ASSERT_EQ(dosPath.size(), 79u);
    const std::string decoy = rel.substr(0, rel.rfind('/')) + "/LONGDI";
    ASSERT_EQ(dosPath.substr(0, 70).substr(64), "LONGDI");
    c->WriteFile(rel + "/HID.TXT", "h");
    c->WriteFile(decoy + "/KEEP.TXT", "k");
    if (!SetAttributes("C:\\" + dosPath + "\\HID.TXT", dos::attr::Hidden)) GTEST_SKIP() << "no DOS attributes";
    ScanSource();
    Tag({"C:\\" + dosPath});
    Record();
    Remove("YY");

    EXPECT_FALSE(Exists(c->Path() / rel));
    EXPECT_TRUE(Exists(c->Path() / decoy / "KEEP.TXT"));
    EXPECT_TRUE(ErrorNotices().empty());
    const auto pauses = Pauses(100);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].wide, dosPath.substr(dosPath.size() - 74)) << "the window shows the path's end";
}

}  // namespace
}  // namespace remove_test
