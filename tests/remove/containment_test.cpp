// Nothing outside the source drive's root is deleted, emptied or changed by
// a removal, whatever links the tagged tree holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>

#include "platform/disk/host/host_resolver.h"
#include "tests/remove/remove_fixture.h"
#include "tests/support/temp_dir.h"

namespace remove_test {
namespace {

class ContainmentTest : public RemoveTest {
protected:
    void SetUp() override {
        RemoveTest::SetUp();
        outside.WriteFile("S/DATA.TXT", "sentinel data");
        outside.WriteFile("S/RO.TXT", "read-only sentinel");
        outside.WriteFile("S/DEEP/MORE.TXT", "more");
        outside.WriteFile("LOOSE.TXT", "next to the drive");
        ::chmod((outside.Path() / "S/RO.TXT").c_str(), 0444);
        sentinel = outside.Path() / "S";
    }

    void RemoveAll(const std::vector<std::string>& tags) {
        Tag(tags);
        Record();
        Remove("YY");
    }

    testing_support::TempDir outside;
    fs::path sentinel;
};

// A tree whose links the drive reads as files goes whole, each link as a
// link; a tree holding a link it does not follow is refused whole.
TEST_F(ContainmentTest, LinksOutOfTheTaggedTreeReachNothing) {
    const fs::path a = c->Path() / "A";
    c->WriteFile("A/F.TXT", "inside");
    c->WriteFile("A/B/G.TXT", "inside too");
    fs::create_hard_link(sentinel / "DATA.TXT", a / "HARDLINK");
    fs::create_symlink("../F.TXT", a / "B/INSIDE");  // a file of the tagged tree
    c->WriteFile("KEEP/K.TXT", "kept");
    fs::create_symlink("../KEEP/K.TXT", a / "TOKEEP");  // a file of the drive outside the tree
    const fs::path x = c->Path() / "X";
    c->WriteFile("X/F.TXT", "stays");
    c->WriteFile("X/B/G.TXT", "stays too");
    fs::create_directory_symlink(sentinel, x / "DIRLINK");
    fs::create_symlink(sentinel / "DATA.TXT", x / "FILELINK");
    fs::create_symlink(sentinel / "RO.TXT", x / "ROLINK");
    fs::create_directory_symlink("../../..", x / "B/UP");
    fs::create_directory_symlink("/", x / "B/ROOT");
    fs::create_symlink("../../../" + outside.Path().filename().string() + "/S/DATA.TXT", x / "B/DOTS");
    const fs::path lone = c->Path() / "LONE";
    fs::create_directories(lone);
    fs::create_directory_symlink(outside.Path(), lone / "OUT");
    ScanSource();
    ASSERT_EQ(SourceEntries(),
              (std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\KEEP", "C:\\LONE", "C:\\X", "C:\\X\\B"}))
        << "no link to a directory is listed";
    const Snapshot before = Snap(outside.Path());
    const Snapshot xBefore = Snap(x);
    RemoveAll({"C:\\A", "C:\\A\\B", "C:\\LONE", "C:\\X", "C:\\X\\B"});

    EXPECT_EQ(Snap(outside.Path()), before) << "byte for byte";
    EXPECT_FALSE(Exists(a)) << "its links went as links";
    EXPECT_EQ(Snap(c->Path() / "KEEP"), (Snapshot{{"K.TXT", "100644 kept"}}));
    EXPECT_EQ(Snap(x), xBefore) << "nothing of a tree that cannot go";
    EXPECT_TRUE(Exists(lone / "OUT"));
    EXPECT_EQ(ErrorNotices().size(), 3u) << "X\\B, X and LONE stay";
}

TEST_F(ContainmentTest, DirectoryReplacedByALinkSinceTheScan) {
    c->WriteFile("A/B/F.TXT", "inside");
    c->WriteFile("A/G.TXT", "inside");
    ScanSource();
    fs::rename(c->Path() / "A/B", c->Path() / "A/WAS_B");
    fs::create_directory_symlink(sentinel, c->Path() / "A/B");
    const Snapshot before = Snap(outside.Path());
    RemoveAll({"C:\\A", "C:\\A\\B"});

    EXPECT_EQ(Snap(outside.Path()), before);
    EXPECT_TRUE(Exists(c->Path() / "A/B"));
    EXPECT_TRUE(Exists(c->Path() / "A/WAS_B/F.TXT"));
    EXPECT_EQ(ErrorNotices().size(), 2u);
}

// A second name of a file outside the drive is a file of the drive too; the
// attributes it shares with the outside one must not be reset through it.
TEST_F(ContainmentTest, HardLinkToAnOutsideFileWithSpecialAttributes) {
    struct Case {
        std::string name;
        std::function<bool(const fs::path& file)> make;
    };
    const std::vector<Case> cases{
        {"read-only", [](const fs::path& f) { return ::chmod(f.c_str(), 0444) == 0; }},
        {"hidden", [](const fs::path& f) { return ::setxattr(f.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        outside.WriteFile("SHARED/" + k.name, "shared with the drive");
        const fs::path file = outside.Path() / "SHARED" / k.name;
        if (!k.make(file)) GTEST_SKIP() << "the host cannot mark the file " << k.name;
        c->WriteFile("A/OWN.TXT", "own");
        fs::create_hard_link(file, c->Path() / "A/SECOND");
        ScanSource();
        const Snapshot before = Snap(outside.Path());
        moments.clear();
        RemoveAll({"C:\\A"});

        EXPECT_EQ(Snap(outside.Path()), before);
        EXPECT_FALSE(Exists(c->Path() / "A/OWN.TXT"));
        fs::remove_all(c->Path() / "A");
    }
}

// The directory being emptied is moved out of the drive, a link left in its
// place or not: what is left of it outside is not touched.
TEST_F(ContainmentTest, ADirectoryMovedOutWhileItIsEmptied) {
    struct Case {
        size_t left;  // files still in JUNK when it goes
        bool link;
    };
    const std::vector<Case> cases{{4, false}, {4, true}, {3, false}, {3, true}, {1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.left) + (k.link ? " left, a link in its place" : " left"));
        const fs::path junk = c->Path() / "JUNK";
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "R.TXT"}) c->WriteFile(std::string("JUNK/") + name, name);
        ::chmod((junk / "R.TXT").c_str(), 0444);
        c->WriteFile("KEEP/K.TXT", "kept");
        ScanSource();
        const fs::path moved = outside.Path() / "JUNK";
        Snapshot atMove;
        bool gone = false;
        // Once the lookup of a delete has reached the entered C:\JUNK.
        dos::host::SetResolveHook([&] {
            if (gone || dos::CurrentDirectory(3) != "C:\\JUNK") return;
            if (static_cast<size_t>(std::distance(fs::directory_iterator(junk), {})) > k.left) return;
            gone = true;
            atMove = Snap(junk);
            fs::rename(junk, moved);
            if (k.link) fs::create_directory_symlink(moved, junk);
        });
        moments.clear();
        RemoveAll({"C:\\JUNK"});
        dos::host::SetResolveHook(nullptr);

        EXPECT_TRUE(gone);
        EXPECT_EQ(atMove.size(), k.left);
        EXPECT_EQ(Snap(moved), atMove) << "nothing deleted or changed outside";
        EXPECT_EQ(ErrorNotices().size(), 1u);
        EXPECT_EQ(Snap(c->Path() / "KEEP"), (Snapshot{{"K.TXT", "100644 kept"}}));
        fs::remove_all(moved);
        fs::remove(junk);
        qv::TaggedCount = 0;
    }
}

}  // namespace
}  // namespace remove_test
