// Copies in the making: read-only opens of their sources, files without a
// name (or marked temporaries) named when done, attributes and time given
// before the name, and the leftovers a run cut short leaves.
#include "tests/platform/disk_copy_fixture.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

namespace disk_copy_test {
namespace {

// --- opened for reading only

class DiskReadOnlyOpenTest : public DiskTest {};

// One plain read first finds out whether reads are noted at all. Each attribute set then goes
// through the same round: the file's state is recorded, every kind of change is tried through a
// handle opened for reading, and the state is compared again.
TEST_F(DiskReadOnlyOpenTest, ReadingAProtectedFileChangesNothingAndRefusesEveryWrite) {
    REQUIRE_XATTR();
    Write(C("SOURCE.TXT"), "source");
    // Whether this file system notes when a file was read: then a read by
    // the program must not.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Both times are set far back, so that a read time brought up to date differs already in whole
    // seconds, which is all that the comparison below looks at.
    ASSERT_EQ(utimensat(AT_FDCWD, C("SOURCE.TXT").c_str(), old, 0), 0);
    EXPECT_EQ(Read(C("SOURCE.TXT")), "source");
    // Where the file system does not note reads, an unchanged read time would prove nothing, so
    // the check of it further down depends on this flag.
    const bool readsNoted = StatOf(C("SOURCE.TXT")).st_atim.tv_sec != old[0].tv_sec;
    const uint8_t cases[] = {ReadOnly, Hidden, System, ReadOnly | Hidden | System};
    for (const uint8_t attributes : cases) {
        Write(C("F.TXT"), "protected");
        ASSERT_EQ(chmod(C("F.TXT").c_str(), 0644), 0);
        dos::SetFileAttributes("C:\\F.TXT", attributes);
        ASSERT_EQ(dos::DosError(), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, C("F.TXT").c_str(), old, 0), 0);
        // The record is taken after the attributes and the times are set, since setting either
        // moves the change time that is compared at the end.
        const struct stat before = StatOf(C("F.TXT"));
        const std::string raw = GetRaw(C("F.TXT"));

        dos::File f, other;
        dos::OpenFile(f, "C:\\F.TXT", dos::OpenMode::Read);
        ASSERT_EQ(dos::IoResult(), 0) << int(attributes);
        char buffer[16];
        EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), 9u);
        // The block calls report through IoResult, and the calls on time and attributes through
        // DosError. Each refusal is therefore read from its own status, right after its call.
        EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u);
        EXPECT_EQ(dos::IoResult(), 5);
        dos::SetFileTime(f, dos::PackDateTime({2001, 1, 1, 0, 0, 0}));
        EXPECT_EQ(dos::DosError(), 5);
        dos::SetOpenFileAttributes(f, 0);
        EXPECT_EQ(dos::DosError(), 5);
        dos::OpenFile(other, "C:\\SOURCE.TXT", dos::OpenMode::Read);
        ASSERT_EQ(dos::IoResult(), 0);
        // The read-only file is the target here, so this also covers writes that do not go through
        // WriteBlock. The source is opened separately and is itself readable.
        EXPECT_EQ(dos::CopyBlock(other, f, kBlock), 0u);
        EXPECT_EQ(dos::IoResult(), 5);
        EXPECT_FALSE(dos::CloneFile(other, f));
        EXPECT_EQ(dos::IoResult(), 5);
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);

        const struct stat after = StatOf(C("F.TXT"));
        EXPECT_EQ(Read(C("F.TXT")), "protected");
        EXPECT_EQ(after.st_mode, before.st_mode) << int(attributes);
        EXPECT_EQ(GetRaw(C("F.TXT")), raw) << int(attributes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << int(attributes);
        if (readsNoted) {
            EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec) << int(attributes);
        }
        // The kernel moves the change time whenever mode, times or extended attributes change, and
        // utimensat cannot set it back. Comparing it also catches a handle that alters the file
        // for the read and then restores it, which the comparisons above would miss.
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << int(attributes);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << int(attributes);
        // ReadOnly takes away the owner's write permission. Without this the next round's Write
        // could not open the same file again as an ordinary user.
        chmod(C("F.TXT").c_str(), 0644);
    }
}

// --- copies named when done, made both ways

class DiskCopyTest : public DiskTest, public ::testing::WithParamInterface<CopyWays> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        // The way under test is chosen by a free function and not on the fixture's own objects, so
        // TearDown has to set All again, or tests run later in the same process could inherit the
        // restriction.
        dos::host::RestrictCopyWays(GetParam());
        fs::create_directories(C("DIR/SUB"));
        Write(C("DIR/FILE.TXT"), "hello");
    }
    void TearDown() override {
        dos::host::RestrictCopyWays(CopyWays::All);
        DiskTest::TearDown();
    }
    // Of the three ways, this one alone gives a copy an entry in its directory while it is being
    // written. Tests whose expectations depend on that entry branch here.
    bool Temporaries() const { return GetParam() == CopyWays::NoUnnamedFiles; }

    // A copy in dir holding content.
    static void MakeCopy(dos::File& f, const std::string& dir, const std::string& content) {
        // The ASSERT macros return from this helper only, so a test goes on after a failure here.
        // On success the copy is left open and unnamed, positioned behind content, so that later
        // writes append.
        dos::CreateCopy(f, dir);
        ASSERT_EQ(dos::IoResult(), 0) << dir;
        ASSERT_EQ(dos::WriteBlock(f, content.data(), content.size()), content.size());
        ASSERT_EQ(dos::IoResult(), 0);
    }
    // What the directory shows besides a temporary copy's name.
    Names_ Visible(const fs::path& dir) const {
        Names_ names = Entries(dir);
        std::erase_if(names, IsTemporaryName);
        return names;
    }
};

TEST_P(DiskCopyTest, ACopyShowsNoNameOfItsOwnUntilItIsNamed) {
    const Names_ before = Entries(C("DIR"));
    dos::File f;
    MakeCopy(f, "C:\\DIR", "part ");
    const Names_ during = Entries(C("DIR"));
    if (Temporaries()) {
        // A temporary name, which no DOS search or name reaches.
        ASSERT_EQ(during.size(), before.size() + 1);
        // The count above allows exactly one more entry, and this makes sure that it is the
        // temporary one and not some other file.
        const auto temp = std::find_if(during.begin(), during.end(), IsTemporaryName);
        ASSERT_NE(temp, during.end());
        EXPECT_TRUE(ProgramXattrs(C("DIR") / *temp).empty());
        dos::SearchRec rec;
        Names_ listed;
        for (dos::FindFirst("C:\\DIR\\*.*", 0x3F, rec); dos::DosError() == 0; dos::FindNext(rec))
            listed.push_back(rec.name);
        // The names are compared in the order the search gave them, without sorting, so the order
        // is part of what is expected.
        EXPECT_EQ(listed, (Names_{".", "..", "FILE.TXT", "SUB"}));
        EXPECT_TRUE(rec.unreachable.empty() && rec.unnamableFiles.empty());
        const std::string dosName = "C:\\DIR\\" + *temp;
        EXPECT_EQ(dos::GetFileAttributes(dosName), 0);
        // The three ways to reach a name fail with their own codes: 2 for attributes and for
        // opening, 18 for a search that matches nothing in a directory that exists.
        EXPECT_EQ(dos::DosError(), 2);
        dos::FindFirst(dosName, 0x3F, rec);
        EXPECT_EQ(dos::DosError(), 18);
        dos::File other;
        dos::OpenFile(other, dosName, dos::OpenMode::Read);
        EXPECT_EQ(dos::IoResult(), 2);
    } else {
        EXPECT_EQ(during, before);
    }
    dos::NameCopy(f, "C:\\DIR\\NEW.TXT", Naming::New);
    ASSERT_EQ(dos::IoResult(), 0);
    Names_ expected = before;
    expected.push_back("NEW.TXT");
    std::sort(expected.begin(), expected.end());
    // Entries is used and not Visible, so a temporary name left beside the new one would fail the
    // comparison: naming must use it up.
    EXPECT_EQ(Entries(C("DIR")), expected);
    EXPECT_TRUE(ProgramXattrs(C("DIR/NEW.TXT")).empty());
    // Still open, and named once only.
    EXPECT_EQ(dos::WriteBlock(f, "whole", 5), 5u);
    // A copy takes one name in its life. The second attempt must fail without adding OTHER.TXT,
    // which the last comparison of entries confirms.
    dos::NameCopy(f, "C:\\DIR\\OTHER.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Read(C("DIR/NEW.TXT")), "part whole");
    EXPECT_EQ(Entries(C("DIR")), expected);
}

// A bare name is given where the copy was made, whichever directory is
// current by then, from the current one or from the root.
TEST_P(DiskCopyTest, ABareNameIsGivenInTheDirectoryTheCopyWasMadeIn) {
    // The second form has no backslash after the drive, so it starts from the current directory
    // C:\DIR. Both forms therefore mean C:\DIR\SUB.
    for (const char* made : {"C:\\DIR\\SUB", "C:SUB"}) {
        SCOPED_TRACE(made);
        dos::ChangeDirectory("C:\\DIR");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::File f;
        MakeCopy(f, made, "here");
        // With the root current, a bare name looked up at naming time would end as C:\BARE.TXT.
        // The check that this file does not exist tells the two apart.
        dos::ChangeDirectory("C:\\");
        ASSERT_EQ(dos::IoResult(), 0);
        // A refused name must not use up the copy: after these three failures the same open file
        // still takes BARE.TXT.
        for (const char* bad : {".", "..", "A*B"}) {
            dos::NameCopy(f, bad, Naming::New);
            EXPECT_EQ(dos::IoResult(), 3) << bad;
        }
        dos::NameCopy(f, "BARE.TXT", Naming::New);
        ASSERT_EQ(dos::IoResult(), 0);
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(Read(C("DIR/SUB/BARE.TXT")), "here");
        EXPECT_FALSE(fs::exists(C("BARE.TXT")));
        // The second round names its copy with Naming::New, which refuses a name that exists, so
        // the first round's file has to go.
        fs::remove(C("DIR/SUB/BARE.TXT"));
    }
}

TEST_P(DiskCopyTest, NewTakesNoExistingNameAndACopyClosedUnnamedLeavesNothing) {
    // A test for existence that follows links would call this name free, as its target is missing.
    // New must still refuse it, because the link itself holds the name.
    fs::create_symlink("nowhere", C("DIR/DANGLING"));
    const Names_ before = Entries(C("DIR"));
    const ino_t old = StatOf(C("DIR/FILE.TXT")).st_ino;
    {
        dos::File f;
        MakeCopy(f, "C:\\DIR", "copy");
        for (const char* name : {"C:\\DIR\\FILE.TXT", "C:\\DIR\\SUB", "C:\\DIR\\DANGLING"}) {
            dos::NameCopy(f, name, Naming::New);
            EXPECT_EQ(dos::IoResult(), 5) << name;
        }
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);
    }
    EXPECT_EQ(Read(C("DIR/FILE.TXT")), "hello");
    EXPECT_EQ(StatOf(C("DIR/FILE.TXT")).st_ino, old);
    EXPECT_EQ(Entries(C("DIR")), before);
    {
        // Nor does one that is never closed.
        dos::File f;
        // No CloseFile follows, so it is the end of the File object's life that must discard the
        // copy.
        MakeCopy(f, "C:\\DIR", "dropped");
    }
    EXPECT_EQ(Entries(C("DIR")), before);
}

TEST_P(DiskCopyTest, ReplaceTakesThePlaceOfAProtectedFileInOneStepAndNeverOfADirectory) {
    REQUIRE_XATTR();
    Write(C("DIR/RO.TXT"), "old read-only");
    MakeReadOnly(C("DIR/RO.TXT"));
    Write(C("DIR/HID.TXT"), "old hidden");
    dos::SetFileAttributes("C:\\DIR\\HID.TXT", Hidden | System);
    ASSERT_EQ(dos::DosError(), 0);
    for (const char* name : {"RO.TXT", "HID.TXT"}) {
        // A second name keeps the old file to look at: it must not have
        // been changed on the way out.
        fs::create_hard_link(C("DIR") / name, C("KEPT"));
        // At this point the old file has two names. Once the copy takes one of them, the link
        // count of KEPT must be down to 1, with mode, contents and raw attributes as recorded
        // here.
        const struct stat old = StatOf(C("KEPT"));
        const std::string oldRaw = GetRaw(C("KEPT"));
        dos::File f;
        MakeCopy(f, "C:\\DIR", std::string("new ") + name);
        dos::NameCopy(f, std::string("C:\\DIR\\") + name, Naming::Replace);
        ASSERT_EQ(dos::IoResult(), 0) << name;
        dos::CloseFile(f);
        const struct stat now = StatOf(C("DIR") / name);
        // A different inode shows that the name was moved to the new file. Writing into the old
        // one would have kept the inode and changed KEPT as well.
        EXPECT_NE(now.st_ino, old.st_ino) << name;
        EXPECT_EQ(Read(C("DIR") / name), std::string("new ") + name);
        // The new file has a fresh copy's attributes and inherits nothing from the protected file
        // whose name it took.
        EXPECT_EQ(dos::GetFileAttributes(std::string("C:\\DIR\\") + name), Archive) << name;
        const struct stat kept = StatOf(C("KEPT"));
        EXPECT_EQ(kept.st_nlink, 1u) << name;
        EXPECT_EQ(kept.st_mode, old.st_mode) << name;
        EXPECT_EQ(Read(C("KEPT")), std::string("old ") + (name[0] == 'R' ? "read-only" : "hidden")) << name;
        EXPECT_EQ(GetRaw(C("KEPT")), oldRaw) << name;
        fs::remove(C("KEPT"));
    }
    fs::create_directories(C("DIR/EMPTY"));
    const Names_ before = Entries(C("DIR"));
    dos::File f;
    MakeCopy(f, "C:\\DIR", "not over a directory");
    // Both directories are empty, so the refusal cannot come from their contents: Replace must
    // turn down a directory as such.
    for (const char* name : {"C:\\DIR\\SUB", "C:\\DIR\\EMPTY"}) {
        dos::NameCopy(f, name, Naming::Replace);
        EXPECT_EQ(dos::IoResult(), 5) << name;
    }
    dos::CloseFile(f);
    EXPECT_TRUE(fs::is_directory(C("DIR/SUB")));
    EXPECT_TRUE(fs::is_directory(C("DIR/EMPTY")));
    EXPECT_EQ(Entries(C("DIR")), before);
}

TEST_P(DiskCopyTest, AttributesAndTimeGivenBeforeTheNameStayWithTheNamedFile) {
    REQUIRE_XATTR();
    Write(C("DIR/OLD.TXT"), "old");
    const uint32_t stamp = dos::PackDateTime({2001, 2, 3, 4, 5, 6});
    int64_t seconds = 0;
    // The packed stamp is converted once to Unix seconds, so that the time can be checked against
    // lstat and not only through the program's own calls.
    ASSERT_TRUE(dos::UnixTimeFromStamp(stamp, seconds));
    const struct {
        uint8_t attributes;
        Naming naming;
        const char* name;
    } cases[] = {
        {ReadOnly, Naming::New, "RO.TXT"},
        {Hidden | System, Naming::New, "HS.TXT"},
        {ReadOnly | Hidden | Archive, Naming::Replace, "OLD.TXT"},
        {0, Naming::New, "PLAIN.TXT"},
    };
    for (const auto& c : cases) {
        const std::string dosName = std::string("C:\\DIR\\") + c.name;
        dos::File f;
        MakeCopy(f, "C:\\DIR", "first ");
        dos::SetFileTime(f, stamp);
        ASSERT_EQ(dos::DosError(), 0);
        // The time comes before the attributes and a write after both, so a copy already marked
        // read-only must still accept data through its open handle. The case with attributes 0
        // also shows that the late write does not bring Archive back.
        dos::SetOpenFileAttributes(f, c.attributes);
        ASSERT_EQ(dos::DosError(), 0) << c.name;
        // A write after both moves neither.
        ASSERT_EQ(dos::WriteBlock(f, "second", 6), 6u);
        dos::NameCopy(f, dosName, c.naming);
        ASSERT_EQ(dos::IoResult(), 0) << c.name;
        // The attributes are read both before and after closing: they must show as soon as the
        // file has its name, and closing must not alter them.
        EXPECT_EQ(dos::GetFileAttributes(dosName), c.attributes) << c.name;
        dos::CloseFile(f);
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(dos::GetFileAttributes(dosName), c.attributes) << c.name;
        const struct stat st = StatOf(C("DIR") / c.name);
        // Of the attributes, only ReadOnly shows in the mode. Hidden and System together must
        // leave the owner's write permission in place.
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (c.attributes & ReadOnly) != 0) << c.name;
        EXPECT_EQ(st.st_mtim.tv_sec, seconds) << c.name;
        EXPECT_EQ(Read(C("DIR") / c.name), "first second");
    }
    // Visible drops the temporary names and Entries does not, so the two are equal only when there
    // are none.
    EXPECT_EQ(Visible(C("DIR")), Entries(C("DIR"))) << "no temporary name left";
}

TEST_P(DiskCopyTest, RemoveLeftoversTakesOnlyTheProgramsTemporariesOfARunCutShort) {
    // A run that ends without closing its copy.
    const pid_t child = fork();
    if (child == 0) {
        dos::File f;
        dos::CreateCopy(f, "C:\\DIR");
        if (dos::IoResult() != 0 || dos::WriteBlock(f, "cut short", 9) != 9) _exit(1);
        // _exit runs no destructors, so the File is neither closed nor dropped by the program. The
        // kernel closes the descriptor, as it does for a killed process, and a temporary with a
        // name stays behind.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Names_ left = Entries(C("DIR"));
    const unsigned expected = Temporaries() ? 1 : 0;  // a file without a name went with its run
    ASSERT_EQ(std::count_if(left.begin(), left.end(), IsTemporaryName), expected);
    // A user's file of the form earlier versions gave their temporaries,
    // even one that carries their mark, stays; so does what is no regular
    // file under a temporary name, and a copy of this run still open.
    Write(C("DIR/~QV12345.TMP"), "the user's");
    if (!XattrMissing()) {
        ASSERT_EQ(setxattr(C("DIR/~QV12345.TMP").c_str(), "user.quorvane.temporary", "1", 1, 0), 0);
    }
    const std::string dir = dos::host::UniqueFileName(), link = dos::host::UniqueFileName();
    fs::create_directory(C("DIR") / dir);
    fs::create_symlink("FILE.TXT", C("DIR") / link);
    dos::File open;
    MakeCopy(open, "C:\\DIR", "still being written");
    const Names_ before = Entries(C("DIR"));

    EXPECT_EQ(dos::RemoveLeftovers("C:\\DIR"), expected);
    EXPECT_EQ(dos::IoResult(), 0);
    Names_ now = Entries(C("DIR"));
    // With named temporaries the directory goes from seven entries to six: FILE.TXT, SUB, the
    // user's file, the directory, the link and the open copy's temporary remain. In the other ways
    // it has five before and after.
    EXPECT_EQ(before.size() - now.size(), expected);
    EXPECT_EQ(Read(C("DIR/~QV12345.TMP")), "the user's");
    EXPECT_TRUE(fs::is_directory(C("DIR") / dir));
    EXPECT_TRUE(fs::is_symlink(C("DIR") / link));
    // Naming the open copy after the sweep proves that its temporary was spared and that the
    // handle still works.
    dos::NameCopy(open, "C:\\DIR\\DONE.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(open);
    EXPECT_EQ(Read(C("DIR/DONE.TXT")), "still being written");

    EXPECT_EQ(dos::RemoveLeftovers("C:\\DIR"), 0u);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::RemoveLeftovers("C:\\NOPE"), 0u);
    EXPECT_EQ(dos::IoResult(), 3);
}

// A directory that holds nothing but leftovers of the program's is removed
// with them; one where a copy is still being written, or that holds
// anything else under a temporary name, is not.
TEST_P(DiskCopyTest, ADirectoryOfLeftoversAloneIsRemovedWithThem) {
    fs::create_directories(C("LEFT"));
    // These files have temporary names but belong to no open copy, which is what makes them
    // leftovers even though this same process wrote them.
    for (int i = 0; i < 2; ++i) Write(C("LEFT") / dos::host::UniqueFileName(), "left");
    fs::create_directories(C("ODD") / dos::host::UniqueFileName());
    fs::create_directories(C("OPEN"));
    dos::File open;
    // In the ways without a temporary name no copy is made here, so C:\OPEN is simply empty and
    // its removal below succeeds with 0. With one, the entry being written must block it with 5.
    if (Temporaries()) MakeCopy(open, "C:\\OPEN", "being written");

    dos::RemoveDirectory("C:\\LEFT");
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_FALSE(fs::exists(C("LEFT")));
    dos::RemoveDirectory("C:\\ODD");
    EXPECT_EQ(dos::IoResult(), 5);
    // The refusal must leave the odd entry alone.
    EXPECT_EQ(Entries(C("ODD")).size(), 1u);
    dos::RemoveDirectory("C:\\OPEN");
    EXPECT_EQ(dos::IoResult(), Temporaries() ? 5 : 0);
    if (!Temporaries()) return;
    dos::NameCopy(open, "C:\\OPEN\\DONE.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(open);
    EXPECT_EQ(Read(C("OPEN/DONE.TXT")), "being written");
}

TEST_P(DiskCopyTest, AnOrdinaryUserMakesAndNamesCopiesInItsOwnDirectory) {
    // The process without privileges has to pass through both parent directories to reach its own,
    // which needs search permission on each of them.
    chmod(Base().c_str(), 0755);
    chmod(C().c_str(), 0755);
    fs::create_directories(C("USER"));
    ASSERT_EQ(chown(C("USER").c_str(), 65534, 65534), 0);
    // Each step's failure has its own exit code.
    const int code = AsOrdinaryUser([] {
        // The first round fails with 11 to 15 and the second with 21 to 25. A result of 24, for
        // example, means that naming with Replace was refused.
        int step = 10;
        for (const auto naming : {Naming::New, Naming::Replace}) {
            dos::File f;
            dos::CreateCopy(f, "C:\\USER");
            if (dos::IoResult() != 0) return step + 1;
            // Both texts are six bytes long, which the fixed length in the write below relies on.
            const char* content = naming == Naming::New ? "first." : "second";
            if (dos::WriteBlock(f, content, 6) != 6) return step + 2;
            dos::SetOpenFileAttributes(f, ReadOnly);
            if (dos::DosError() != 0) return step + 3;
            // In the second round NEW.TXT is already there and read-only. Replacing it needs write
            // permission on the directory, not on the file, so an ordinary user must succeed.
            dos::NameCopy(f, "C:\\USER\\NEW.TXT", naming);
            if (dos::IoResult() != 0) return step + 4;
            dos::CloseFile(f);
            if (dos::IoResult() != 0) return step + 5;
            step += 10;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(C("USER/NEW.TXT")), "second");
    EXPECT_EQ(Entries(C("USER")), Names_{"NEW.TXT"});
    EXPECT_EQ(StatOf(C("USER/NEW.TXT")).st_uid, 65534u);
    // Nothing a copy of it would carry on: a read-only file refuses an
    // ordinary user the change of an attribute.
    EXPECT_TRUE(ProgramXattrs(C("USER/NEW.TXT")).empty());
}

TEST_P(DiskCopyTest, NamingAndCreationCodes) {
    fs::create_directories(Base() / "d");
    dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    const struct {
        const char* dir;
        int status;
    } creations[] = {{"C:\\NOPE", 3}, {"C:\\DIR\\FILE.TXT", 3}, {"Q:\\", 3}, {"C:\\DIR\\SUB", 0}, {"C:\\", 0}};
    for (const auto& c : creations) {
        dos::File f;
        dos::CreateCopy(f, c.dir);
        EXPECT_EQ(dos::IoResult(), c.status) << c.dir;
        EXPECT_EQ(f.IsOpen(), c.status == 0) << c.dir;
    }
    dos::File f;
    MakeCopy(f, "C:\\DIR", "x");
    const struct {
        const char* name;
        int status;
    } namings[] = {{"D:\\X.TXT", 17}, {"C:\\NODIR\\X.TXT", 3}, {"C:\\DIR\\BAD*", 3}, {"C:\\DIR\\FILE.TXT\\X", 3}};
    // One and the same copy goes through all eight attempts, so no refusal may close it or give it
    // a name. Error 17 is for a name on another drive than the copy's, whichever naming is asked
    // for.
    for (const auto& c : namings) {
        for (const Naming naming : {Naming::New, Naming::Replace}) {
            dos::NameCopy(f, c.name, naming);
            EXPECT_EQ(dos::IoResult(), c.status) << c.name << (naming == Naming::New ? ", new" : ", replacing");
        }
    }
    // A file that is not a copy in the making, and one that is closed.
    dos::File plain;
    dos::OpenFile(plain, "C:\\DIR\\FILE.TXT");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::NameCopy(plain, "C:\\DIR\\ALIAS.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CloseFile(plain);
    // The same call gives 5 for an open file that is no copy and 6 once the file is closed, so the
    // state of the handle is checked before its kind.
    dos::NameCopy(plain, "C:\\DIR\\ALIAS.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 6);
    EXPECT_FALSE(fs::exists(C("DIR/ALIAS.TXT")));
    // The refused name on D: must not have left even an empty file there.
    EXPECT_TRUE(Entries(Base() / "d").empty());
}

// --- the limit of open files

// Started with the small soft limit many systems give, the program raises it
// toward the hard one and never past it, so that its batches stay large.
// Each case runs in a child: a hard limit once lowered stays lowered.
TEST(OpenFileLimitTest, RaisedTowardTheHardLimitAndNeverPastIt) {
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    // The first case expects a rise from 256 to the hard limit, and the second lowers the hard
    // limit to 700, so the process needs a hard limit comfortably above both.
    if (was.rlim_max < 1024) GTEST_SKIP() << "skipped: the hard limit of open files is " << was.rlim_max;
    struct Case {
        rlim_t hard;
        int raised;
    };
    // The expected value is the hard limit, capped at 65536: a hard limit of 4096 gives 4096, and
    // one of 1048576 gives 65536. The second case is below the cap and must end at exactly 700.
    for (const Case& k :
         {Case{was.rlim_max, static_cast<int>(std::min<rlim_t>(was.rlim_max, 1 << 16))}, Case{700, 700}}) {
        SCOPED_TRACE(k.hard);
        const auto raise = [&k] {
            const struct rlimit small { 256, k.hard };
            if (::setrlimit(RLIMIT_NOFILE, &small) != 0) std::_Exit(2);
            dos::RaiseOpenFileLimit();
            // Exit code 2 means the limits could not be set up and 1 that the raised limit was
            // wrong. _Exit ends the child at once, without running the exit handlers it shares
            // with the test program.
            std::_Exit(dos::OpenFileLimit() == k.raised ? 0 : 1);
        };
        EXPECT_EXIT(raise(), ::testing::ExitedWithCode(0), "");
    }
}

// The result becomes the last part of each test's name, so it must be unique among the parameters
// and hold only letters, digits or underscores. A new way needs a case here.
std::string WaysName(const ::testing::TestParamInfo<CopyWays>& info) {
    switch (info.param) {
        case CopyWays::All: return "AsProbed";
        case CopyWays::NoLinkByFd: return "LinkedThroughProc";
        case CopyWays::NoUnnamedFiles: return "NamedTemporaries";
    }
    return "";
}

// Each TEST_P above runs once for every way listed, under names such as
// Ways/DiskCopyTest.NamingAndCreationCodes/NamedTemporaries. A way not listed here is not tested.
INSTANTIATE_TEST_SUITE_P(Ways, DiskCopyTest,
                         ::testing::Values(CopyWays::All, CopyWays::NoLinkByFd, CopyWays::NoUnnamedFiles), WaysName);

}  // namespace
}  // namespace disk_copy_test
