/*
 * Runs whole transfers from drive C to drive D, both host directories behind drives that can be
 * told to fail, and judges them by what is left on the host, by counted drive operations and by
 * the recorded screens. A typical test lays out its sources, notes their attributes, lists the
 * directories, sets its fault plan and then transfers. The attributes have to be noted before the
 * transfer, because the later comparison holds both source and copy against that record. Tests
 * that loop over cases remove both trees at the start of a round, since the fixture is shared
 * between the rounds.
 */
#include "mirror/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/mirror/transfer_fixture.h"
#include "tests/support/mounted_drives.h"

namespace transfer_test {
namespace {

using dos::attr::Archive;
using dos::attr::Hidden;
using dos::attr::ReadOnly;
using dos::attr::System;

// Sizes below are multiples of the engine's own step, so a file meant to end at a block edge still
// does so when the step changes.
constexpr size_t kBlock = qv::kCopyStep;

// The directory has to begin with a backslash: the DOS paths put it straight after the drive's
// colon, and the host path drops its first character.
struct SourceFile {
    std::string dir;  // bare, "\A"
    std::string name;
    size_t size;
    uint8_t attributes;  // 0: as the host gives it
};

class FileCopyTest : public TransferTest {
protected:
    // Source files with distinct contents and dates.
    void PutSources(const std::vector<SourceFile>& files) {
        // The seed gives both contents and date: the first file gets kOldTime + 2, the second
        // kOldTime + 4. Steps of two seconds keep the stamps apart, as a DOS time counts no finer.
        // The seed starts at 1 again with each call, so one test can name Content(5000, 1) itself.
        unsigned seed = 1;
        for (const SourceFile& f : files) {
            Put(c, Rel(f), Content(f.size, seed), kOldTime + 2 * seed);
            if (f.attributes != 0) SetAttributes(Src(f), f.attributes);
            ++seed;
        }
    }
    static std::string Src(const SourceFile& f) { return "C:" + f.dir + "\\" + f.name; }
    static std::string Dst(const SourceFile& f) { return "D:" + f.dir + "\\" + f.name; }
    // The host path below the drive's root: "\A\B" and "RO.TXT" become "A\B/RO.TXT" first and
    // "A/B/RO.TXT" once the backslashes are turned.
    static std::string Rel(const SourceFile& f) {
        std::string rel = f.dir.substr(1) + "/" + f.name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        return rel;
    }
    fs::path HostSrc(const SourceFile& f) const { return c / Rel(f); }
    fs::path HostDst(const SourceFile& f) const { return d / Rel(f); }

    // Each copy is byte for byte its source, with the source's date, time
    // and attributes; each source keeps its attributes.
    void ExpectMirrored(const std::vector<SourceFile>& files, const std::map<std::string, uint8_t>& before) {
        for (const SourceFile& f : files) {
            SCOPED_TRACE(Src(f));
            // Leaves this helper before a missing copy is read; the calling test goes on after it.
            ASSERT_TRUE(fs::is_regular_file(HostDst(f)));
            // is_regular_file follows links, so a link to a good file would pass the line above.
            EXPECT_FALSE(fs::is_symlink(HostDst(f)));
            // Compared inside EXPECT_TRUE, so that a mismatch prints the short note and not
            // megabytes of contents.
            EXPECT_TRUE(ReadHost(HostDst(f)) == ReadHost(HostSrc(f))) << "contents differ";
            EXPECT_EQ(fs::file_size(HostDst(f)), f.size);
            EXPECT_EQ(StampOf(Dst(f)), StampOf(Src(f)));
            EXPECT_EQ(Attributes(Src(f)), before.at(Src(f)));
            // Held against the noted attributes and not against the source as it is now: a source
            // and a copy that had both lost theirs would otherwise agree.
            EXPECT_EQ(Attributes(Dst(f)), before.at(Src(f)));
        }
    }
    // Keyed by the DOS path of the source, the key ExpectMirrored looks up with at(), which throws
    // for a file that was not noted. Files given 0 get the host's own attributes recorded here.
    std::map<std::string, uint8_t> AttributesOf(const std::vector<SourceFile>& files) {
        std::map<std::string, uint8_t> out;
        for (const SourceFile& f : files) out[Src(f)] = Attributes(Src(f));
        return out;
    }
};

// One run over three nested directories covers the sizes around a block edge, the attributes that
// need a note on the screen, and an older read-only file in the way.
TEST_F(FileCopyTest, TreeOfTaggedDirectoriesIsMirrored) {
    const std::vector<SourceFile> files{
        {"\\A", "EMPTY.DAT", 0, 0},
        {"\\A", "ONE.DAT", 1, 0},
        {"\\A", "BLOCK.DAT", kBlock, 0},
        {"\\A", "BLOCK1.DAT", kBlock + 1, 0},
        {"\\A", "BIG.DAT", 3 * 1024 * 1024 + 17, 0},
        {"\\A\\B", "RO.TXT", 3000, ReadOnly | Archive},
        {"\\A\\B", "HID.TXT", 3001, Hidden | Archive},
        {"\\A\\B", "SYS.TXT", 3002, System},
        {"\\A\\B", "RH.TXT", 70000, ReadOnly | Hidden},
        {"\\A\\B", "PLAIN.TXT", 3003, 0},
        {"\\A\\B\\C", "SAME.TXT", 5000, 0},
    };
    PutSources(files);
    Put(c, "Z/Z.TXT", "not tagged");
    // Z is made on the target too, though nothing should arrive there: is_empty throws on a
    // directory that does not exist.
    d.MakeDirs("A/B/C");
    d.MakeDirs("Z");
    Put(d, "A/B/C/SAME.TXT", "an older copy, read-only");
    SetAttributes("D:\\A\\B\\C\\SAME.TXT", ReadOnly | Archive);
    const auto before = AttributesOf(files);
    // A leading "*" marks a directory as tagged; "\Z" is listed without one.
    List({"*\\A", "*\\A\\B", "*\\A\\B\\C", "\\Z"});

    TransferToEnd();

    ExpectMirrored(files, before);
    EXPECT_TRUE(fs::is_empty(d / "Z")) << "an untagged directory is not copied";
    EXPECT_TRUE(TempFiles(d).empty());
    EXPECT_FALSE(EverShown("ACCESS DENIED")) << "the read-only copy of the same name was replaced";

    // The note for the first of read-only, hidden and system that is set.
    std::map<std::string, std::string> notes;
    for (const Moment& m : moments) {
        // The 11 columns from column 30 of row 5 hold just "-Converting"; the name stands in the
        // 13 columns from column 17. A note seen at several moments falls on the same key.
        if (m.Span(30, 5, 11) != "-Converting") continue;
        notes[Trim(m.Span(17, 5, 13))] = m.Span(30, 5, 48);
    }
    // Comparing the whole map also shows that no other file got a note, among them SAME.TXT, where
    // only the old copy on the target was read-only. RH.TXT is read-only and hidden and is
    // announced as READ-ONLY.
    EXPECT_EQ(notes,
              (std::map<std::string, std::string>{{"RO.TXT", "-Converting READ-ONLY File For Transfer         "},
                                                  {"HID.TXT", "-Converting HIDDEN File For Transfer            "},
                                                  {"SYS.TXT", "-Converting SYSTEM File For Transfer            "},
                                                  {"RH.TXT", "-Converting READ-ONLY File For Transfer         "}}));
    std::set<std::string> restored;
    for (const Moment& m : moments)
        if (m.pauseMs == 500 && m.Span(30, 5, 40) == "-Restoring Original Attributes          ")
            restored.insert(Trim(m.Span(17, 5, 13)));
    // The same four files as in the notes: whatever was converted is also reported as restored.
    EXPECT_EQ(restored, (std::set<std::string>{"HID.TXT", "RH.TXT", "RO.TXT", "SYS.TXT"}));
}

// Counts the drive operations of single files around the block edges, where one read too many or
// too few would show.
TEST_F(FileCopyTest, OneBufferOfBlocksPerFile) {
    struct Case {
        size_t size;
        // Rounds of the copy loop, size / kBlock + 1. A full block does not tell that the source
        // has ended, so a file of exactly kBlock takes a second round that brings nothing, while
        // kBlock + 1 ends in a second round of one byte.
        unsigned reads;
        // The figure in the bytes box; an empty file leaves the box blank.
        std::string shown;
    };
    // A short block is the source's end: no read after it.
    for (const Case& k : std::vector<Case>{{0, 1, ""},
                                           {1, 1, "1 bytes"},
                                           {kBlock, 2, std::to_string(kBlock) + " bytes"},
                                           {kBlock + 1, 2, std::to_string(kBlock + 1) + " bytes"},
                                           {2 * kBlock, 3, std::to_string(2 * kBlock) + " bytes"}}) {
        SCOPED_TRACE(k.size);
        const SourceFile f{"\\A", "F.DAT", k.size, 0};
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        PutSources({f});
        d.MakeDirs("A");
        const auto before = AttributesOf({f});
        List({"*\\A"});
        // The figures below are exact for one run, so both drives get a new plan and the old
        // screens are dropped after the files are laid out and right before the transfer.
        source->SetPlan({});
        target->SetPlan({});
        moments.clear();
        TransferToEnd();
        ExpectMirrored({f}, before);
        // A clone is tried first, where there is something to clone.
        EXPECT_EQ(source->Count(dos::DriveOp::Read), k.reads + (k.size > 0 ? 1 : 0));
        EXPECT_EQ(target->Count(dos::DriveOp::CopyFrom), k.reads) << "each block read is written as it comes";
        EXPECT_EQ(target->Count(dos::DriveOp::Write), 0u) << "copied in the kernel";
        EXPECT_EQ(target->Count(dos::DriveOp::Name), 1u) << "named in one step";
        for (const Moment& m : moments) {
            if (m.pauseMs != 500 || m.Span(17, 5, 5) != "F.DAT") continue;
            // Padded to the full 15 columns, so remains of a longer figure would be noticed: "1
            // bytes" is followed by 8 blanks. The figure must not be longer than 15 characters, as
            // the subtraction is unsigned.
            EXPECT_EQ(m.Span(56, 11, 15), k.shown + std::string(15 - k.shown.size(), ' '));
            EXPECT_EQ(m.Span(40, 11, 1), "1");
        }
    }
}

// A read-only, hidden or system copy is replaced in one step, without
// being made plain first.
TEST_F(FileCopyTest, ProtectedTargetOfTheSameNameIsReplacedAsItIs) {
    for (const uint8_t protection : {uint8_t{ReadOnly | Archive}, uint8_t{Hidden}, uint8_t{System | Archive}}) {
        SCOPED_TRACE(static_cast<int>(protection));
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        // Two full blocks, hence the three rounds counted below: the third finds the end.
        const SourceFile f{"\\A", "F.DAT", 2 * kBlock, 0};
        PutSources({f});
        Put(d, "A/F.DAT", "older");
        SetAttributes(Dst(f), protection);
        const auto before = AttributesOf({f});
        List({"*\\A"});
        source->SetPlan({});
        target->SetPlan({});
        TransferToEnd();
        ExpectMirrored({f}, before);
        EXPECT_EQ(source->Count(dos::DriveOp::Open), 1u);
        EXPECT_EQ(target->Count(dos::DriveOp::CopyFrom), 3u) << "read once";
        // The copy is created without a name and gets it in a single step at the end, so the old
        // file stays in place until the new one is whole.
        EXPECT_EQ(target->Count(dos::DriveOp::CreateUnnamed), 1u);
        EXPECT_EQ(target->Count(dos::DriveOp::SetAttributes), 0u) << "the old copy is not changed first";
        EXPECT_EQ(target->Count(dos::DriveOp::Name), 1u);
        EXPECT_FALSE(EverShown("ACCESS DENIED"));
    }
}

// The name has 124 characters and the directory 70, which makes a DOS path of 198 with drive and
// separators, far wider than the 13 columns the screen has for a name.
TEST_F(FileCopyTest, FileOfEveryNameLengthIsCopiedUnderItsWholeName) {
    const std::string longName = std::string(120, 'L') + ".DAT";
    const std::string longDir = "\\" + std::string(70, 'D');
    const SourceFile f{longDir, longName, 100, 0};
    PutSources({f});
    d.MakeDirs(longDir.substr(1));
    const auto before = AttributesOf({f});
    List({"*" + longDir});
    TransferToEnd();
    ExpectMirrored({f}, before);
    // Exactly one entry: neither a second file under a shortened name nor a remainder of the
    // copying.
    EXPECT_EQ(std::distance(fs::directory_iterator(d / longDir.substr(1)), fs::directory_iterator()), 1);
}

// How one failure is brought about: a plan for one drive, or more.
struct Failure {
    // Becomes the end of the test's name through the generator at the foot of the table, so it
    // takes letters and digits only and must be unique there.
    std::string name;
    // Called once files and list are ready and before the transfer starts, so it may change the
    // files as well as set plans.
    std::function<void(FileCopyTest&, dos::FaultDrive& source, dos::FaultDrive& target)> arrange;
    // Has to be among the messages held on the screen for two seconds; others may stand beside it.
    std::string text;
    std::string summary = "2 NOT COPIED, 0 DIRS SKIPPED";  // F1 and the F2 the loop then skips
};

// The operation's nth occurrence fails, counted from 1.
dos::FaultPlan Fails(dos::DriveOp op, unsigned nth, dos::DriveError error) {
    dos::FaultPlan plan;
    plan.op = op;
    plan.nth = nth;
    plan.error = error;
    return plan;
}

// Captures by value, because the lambda is kept in the parameter table and runs long after this
// call has returned.
auto OnTarget(dos::DriveOp op, unsigned nth, dos::DriveError error) {
    return [=](FileCopyTest&, dos::FaultDrive&, dos::FaultDrive& target) { target.SetPlan(Fails(op, nth, error)); };
}

// Each failure gets a fixture of its own, so nothing has to be cleared between them as in the
// tests that loop.
class FailureTest : public FileCopyTest, public testing::WithParamInterface<Failure> {};

// F1.DAT meets the failure with an older copy already on the target, F2.DAT stands behind it in
// the same directory, and B\G.DAT shows that the run goes on afterwards.
TEST_P(FailureTest, LosesNothingAndSkipsTheRestOfTheDirectory) {
    Put(c, "A/F1.DAT", Content(2 * kBlock, 1));
    Put(c, "A/F2.DAT", Content(10, 2));
    Put(c, "B/G.DAT", Content(100, 3));
    d.MakeDirs("B");
    Put(d, "A/F1.DAT", "the copy the user had");
    List({"*\\A", "*\\B"});
    // Comes after the files are written, since one arrangement changes the attributes of F1.DAT
    // and needs it to exist.
    GetParam().arrange(*this, *source, *target);

    TransferToEnd();

    EXPECT_EQ(ReadHost(d / "A/F1.DAT"), "the copy the user had");
    EXPECT_TRUE(TempFiles(d).empty());
    const std::vector<std::string> shown = MessagesAtPauses(2000);
    EXPECT_NE(std::find(shown.begin(), shown.end(), GetParam().text), shown.end()) << HeadlessPc::Dump();
    EXPECT_FALSE(fs::exists(d / "A/F2.DAT")) << "the rest of the directory is skipped";
    EXPECT_EQ(ReadHost(d / "B/G.DAT"), Content(100, 3)) << "the next directory is copied";
    // A directory that failed or could not be listed must not be passed off as an empty one.
    EXPECT_FALSE(EverShown("NO FILES IN DIRECTORY"));
    // Read from the screen as the run left it, not from the recorded moments.
    EXPECT_EQ(Trim(HeadlessPc::Span(21, 12, 40)), GetParam().summary) << "the completion box";
}

// Faults while bytes, time or attributes are being stored are all shown as DISK WRITE ERROR, even
// when it was the source that could not be read. Faults in listing, opening or creating keep a
// text of their own.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    testing::Values(
        Failure{"DiskFullMidFile",
                [](FileCopyTest&, dos::FaultDrive&, dos::FaultDrive& target) {
                    // The first block succeeds and the second fails, so part of the new copy
                    // already exists when the error comes and must leave no trace.
                    dos::FaultPlan plan = Fails(dos::DriveOp::CopyFrom, 2, dos::DriveError::DiskFull);
                    plan.shortWrite = 1000;
                    target.SetPlan(plan);
                },
                "DISK WRITE ERROR"},
        Failure{"WriteError", OnTarget(dos::DriveOp::CopyFrom, 1, dos::DriveError::GeneralFailure),
                "DISK WRITE ERROR"},
        Failure{"UnreadableSource",
                [](FileCopyTest&, dos::FaultDrive& source, dos::FaultDrive&) {
                    // The source's first read belongs to the attempt at a clone, so the second one
                    // is the first block of the copy itself.
                    source.SetPlan(Fails(dos::DriveOp::Read, 2, dos::DriveError::SectorNotFound));
                },
                "DISK WRITE ERROR"},
        Failure{"TimeNotSet", OnTarget(dos::DriveOp::SetTime, 1, dos::DriveError::GeneralFailure), "DISK WRITE ERROR"},
        Failure{"AttributesNotStored",
                [](FileCopyTest&, dos::FaultDrive&, dos::FaultDrive& target) {
                    // Gives the source attributes that its copy has to take over, so that there is
                    // a store which can fail.
                    dos::SetFileAttributes("C:\\A\\F1.DAT", ReadOnly | Hidden);
                    ASSERT_EQ(dos::DosError(), 0);
                    target.SetPlan(Fails(dos::DriveOp::SetFileAttributes, 1, dos::DriveError::DiskFull));
                },
                "DISK WRITE ERROR"},
        Failure{"SourceNotReady",
                [](FileCopyTest&, dos::FaultDrive& source, dos::FaultDrive&) {
                    source.SetPlan(Fails(dos::DriveOp::Open, 1, dos::DriveError::NotReady));
                },
                "DRIVE NOT READY"},
        Failure{"UnlistableSource",
                [](FileCopyTest&, dos::FaultDrive& source, dos::FaultDrive&) {
                    // Without a listing there are no names to count, so the summary has no files
                    // and one directory in place of the usual two files and none.
                    source.SetPlan(Fails(dos::DriveOp::List, 1, dos::DriveError::NotReady));
                },
                "DRIVE NOT READY", "0 NOT COPIED, 1 DIRS SKIPPED"},
        // The copy is made in its directory: a name not found is that directory.
        Failure{"CreateNotFound", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::NotFound),
                "PATH NOT FOUND"},
        Failure{"CreatePathNotFound", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::PathNotFound),
                "PATH NOT FOUND"},
        Failure{"CreateWriteProtected", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::WriteProtected),
                "DISK IS WRITE PROTECTED"},
        Failure{"CreateSeekError", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::SeekError),
                "DISK SEEK ERROR"},
        Failure{"CreateUnknownMedia", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::UnknownMedia),
                "UNKNOWN MEDIA TYPE"},
        Failure{"CreateSectorNotFound", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::SectorNotFound),
                "SECTOR NOT FOUND"},
        Failure{"CreateGeneralFailure", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::GeneralFailure),
                "HARDWARE FAILURE"},
        // The target directory cannot be read: nothing is known of its names.
        Failure{"TargetCannotBeLookedAt", OnTarget(dos::DriveOp::List, 1, dos::DriveError::NotReady),
                "DRIVE NOT READY"},
        Failure{"DoesNotFit",
                [](FileCopyTest&, dos::FaultDrive&, dos::FaultDrive& target) {
                    dos::FaultPlan plan;
                    // F1.DAT must be larger than these 102400 bytes for the case to work, so 2 *
                    // kBlock has to stay above them. F2.DAT with its 10 bytes would fit, yet it is
                    // skipped with the rest of its directory.
                    plan.freeBytes = 100 * 1024;
                    target.SetPlan(plan);
                },
                "DISK IS FULL"}),
    [](const testing::TestParamInfo<Failure>& param) { return param.param.name; });

// A refusal is shown as it is, nothing is made plain, and a directory of
// the target's name keeps its attributes.
TEST_F(FileCopyTest, ARefusedCopyIsShownAsItIsAndNothingIsMadePlain) {
    // For the case where the refusal comes from the target's own contents and no drive has to
    // fail.
    const auto none = [](FileCopyTest&, dos::FaultDrive&, dos::FaultDrive&) {};
    struct Case {
        std::string name;
        std::function<void(FileCopyTest&, dos::FaultDrive& source, dos::FaultDrive& target)> arrange;
        bool targetIsDirectory;
        // Shows the order of the steps: a directory in the way is found before the source is
        // opened, hence 0, while a refused creation comes after the opening, hence 1.
        unsigned sourceOpens;
    };
    // Version 14 of the formatter takes these lambdas' & for an operator.
    // clang-format off
    for (const Case& k : std::vector<Case>{
             {"source unreadable",
              [](FileCopyTest&, dos::FaultDrive& from, dos::FaultDrive&) {
                  from.SetPlan(Fails(dos::DriveOp::Open, 1, dos::DriveError::Denied));
              },
              false, 1},
             {"target uncreatable", OnTarget(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::Denied), false, 1},
             {"target name is a directory", none, true, 0}}) {
        // clang-format on
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        PutSources({{"\\A", "F.DAT", 100, 0}});
        d.MakeDirs("A");
        // Put makes the directories on the way, so F.DAT itself becomes a directory with a file in
        // it.
        if (k.targetIsDirectory) Put(d, "A/F.DAT/INNER.TXT", "inner");
        source->SetPlan({});
        target->SetPlan({});
        // Must follow the two empty plans above, which would otherwise replace the one set here.
        k.arrange(*this, *source, *target);
        List({"*\\A"});
        moments.clear();
        TransferToEnd();
        // The whole list is compared, so the refusal is shown once and nothing else is held for
        // two seconds.
        EXPECT_EQ(MessagesAtPauses(2000), std::vector<std::string>{"ACCESS DENIED"});
        EXPECT_EQ(target->Count(dos::DriveOp::SetAttributes), 0u) << "nothing made plain";
        EXPECT_EQ(source->Count(dos::DriveOp::Open), k.sourceOpens) << "tried once at most";
        EXPECT_TRUE(TempFiles(d).empty());
        if (k.targetIsDirectory) {
            EXPECT_EQ(Attributes("D:\\A\\F.DAT"), dos::attr::Directory);
            dos::SearchRec rec;
            dos::FindFirst("D:\\A\\*.*", 0x3F, rec);
            while (dos::DosError() == 0 && rec.name != "F.DAT") dos::FindNext(rec);
            // The loop ends either at the name or at the first error, so no error here means that
            // the entry was found.
            EXPECT_EQ(dos::DosError(), 0) << "still listed";
            EXPECT_EQ(ReadHost(d / "A/F.DAT/INNER.TXT"), "inner");
        } else {
            EXPECT_FALSE(fs::exists(d / "A/F.DAT"));
        }
    }
}

// The second block fails, at a point where a read-only, hidden source has already been taken in
// hand; its attributes must be back afterwards. No older copy exists, so no file of that name may
// appear.
TEST_F(FileCopyTest, AFailedCopyOfAReadOnlySourceLeavesItAsItWas) {
    const SourceFile f{"\\A", "F1.DAT", 2 * kBlock, ReadOnly | Hidden | Archive};
    PutSources({f});
    d.MakeDirs("A");
    target->SetPlan(Fails(dos::DriveOp::CopyFrom, 2, dos::DriveError::GeneralFailure));
    List({"*\\A"});
    TransferToEnd();
    EXPECT_EQ(Attributes(Src(f)), ReadOnly | Hidden | Archive);
    EXPECT_FALSE(fs::exists(HostDst(f)));
    EXPECT_TRUE(TempFiles(d).empty());
}

TEST_F(FileCopyTest, EscBetweenFilesOffersToHalt) {
    struct Case {
        // Typed before the run begins; \x1b is Esc, and the key after it answers the question.
        std::string keys;
        // asked tells whether the question appears at all, halts whether the answer ends the run.
        // Any key but Esc, here "x", passes without a question, and both answers count in either
        // case.
        bool asked, halts;
    };
    for (const Case& k : std::vector<Case>{{"x", false, false},
                                           {"\x1bN", true, false},
                                           {"\x1b"
                                            "n",
                                            true, false},
                                           {"\x1bY", true, true},
                                           {"\x1by", true, true}}) {
        SCOPED_TRACE(testing::PrintToString(k.keys));
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        // The first file is read-only and much the largest, so a halt after it also shows that it
        // was finished, attributes included, before the question was asked.
        const std::vector<SourceFile> files{{"\\A", "A1.DAT", 100000, ReadOnly | Archive},
                                            {"\\A", "A2.DAT", 10, 0},
                                            {"\\A", "A3.DAT", 10, 0}};
        PutSources(files);
        d.MakeDirs("A");
        const auto before = AttributesOf(files);
        List({"*\\A"});
        moments.clear();
        pc.Type(k.keys);

        // Transfer and not TransferToEnd, because a halt ends the program with an exit code, which
        // is looked at below.
        const RunResult r = Transfer();

        const Moment* question = FirstShowing("Do you want to HALT file Transfers?");
        EXPECT_EQ(question != nullptr, k.asked);
        if (question != nullptr) {
            EXPECT_EQ(question->Span(15, 17, 51), "Do you want to HALT file Transfers?   (Y)es or (N)o");
            // Looks back 250 ms from the question, the length of the first tone. The second starts
            // 300 ms after the first, which leaves a gap of 50 ms.
            const std::vector<dos::Tone> tones = TonesAfter(question->atMs - 250);
            ASSERT_GE(tones.size(), 2u);
            EXPECT_EQ(tones[0].hz, 3000u);
            EXPECT_EQ(tones[0].durationMs, 250u);
            EXPECT_EQ(tones[1], (dos::Tone{1500, tones[0].startMs + 300, 250}));
        }
        EXPECT_FALSE(r.waitingForKey);
        EXPECT_TRUE(TempFiles(d).empty());
        if (k.halts) {
            EXPECT_EQ(r.exitCode, 0);
            // 23 characters and 57 blanks fill the row of 80, so nothing of the former screen
            // remains in it.
            EXPECT_EQ(HeadlessPc::Row(1), "Quorvane Halted by User" + std::string(57, ' '));
            EXPECT_EQ(HeadlessPc::AttrAt(1, 1), 0x03);
            EXPECT_EQ(HeadlessPc::Row(2), std::string(80, ' '));
            ExpectMirrored({files[0]}, before);
            EXPECT_FALSE(fs::exists(HostDst(files[1])));
            EXPECT_FALSE(fs::exists(HostDst(files[2])));
        } else {
            // No exit code means that the run came to its own end instead of leaving the program.
            EXPECT_FALSE(r.exitCode.has_value());
            ExpectMirrored(files, before);
        }
    }
}

TEST_F(FileCopyTest, AFileIsNeverCopiedOntoItself) {
    // Both letters now lead to the same host directory, so the path of the copy on D is the source
    // file itself.
    dos::MountDrive('D', dos::MakeHostDrive(c.Str()));
    const SourceFile f{"\\A", "F.DAT", 5000, ReadOnly | Archive};
    PutSources({f});
    struct stat was {};
    ASSERT_EQ(stat(HostSrc(f).c_str(), &was), 0);
    List({"*\\A"});

    TransferToEnd();

    EXPECT_EQ(MessagesAtPauses(2000), std::vector<std::string>{"ACCESS DENIED"});
    EXPECT_FALSE(EverShown("-Converting")) << "the file is not touched at all";
    EXPECT_EQ(ReadHost(HostSrc(f)), Content(5000, 1));
    EXPECT_EQ(Attributes(Src(f)), ReadOnly | Archive);
    struct stat now {};
    ASSERT_EQ(stat(HostSrc(f).c_str(), &now), 0);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(now.st_ctim.tv_sec, was.st_ctim.tv_sec);
    // A modification time can be set back after a change, but a change time cannot: equal down to
    // the nanosecond, it shows that the attributes were not altered even for a moment.
    EXPECT_EQ(now.st_ctim.tv_nsec, was.st_ctim.tv_nsec);
    // Looks in c, which is the directory behind both drives here.
    EXPECT_TRUE(TempFiles(c).empty());
}

TEST_F(FileCopyTest, NothingIsWrittenThroughALinkInTheTarget) {
    TempDir outside;
    struct Case {
        std::string name;
        // What is written into the link, while keeps is the file it reaches: "../KEEP/K.DAT" is
        // resolved from the directory A, which gives KEEP/K.DAT on the same drive.
        fs::path linkTo;
        fs::path keeps;
    };
    for (const Case& k : std::vector<Case>{{"outside the drive", outside / "SECRET", outside / "SECRET"},
                                           {"inside the drive", "../KEEP/K.DAT", d / "KEEP/K.DAT"}}) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        const SourceFile f{"\\A", "F.DAT", 2 * kBlock + 5, 0};
        PutSources({f});
        d.MakeDirs("A");
        Put(d, "KEEP/K.DAT", "kept");
        outside.WriteFile("SECRET", "kept");
        fs::create_symlink(k.linkTo, d / "A/F.DAT");
        const auto before = AttributesOf({f});
        List({"*\\A"});
        TransferToEnd();
        // Includes the check that the copy is no link, so the link itself was replaced and not
        // followed.
        ExpectMirrored({f}, before);
        EXPECT_EQ(ReadHost(k.keeps), "kept");
    }
}

TEST_F(FileCopyTest, ATargetDirectoryThatIsALinkIsNotEntered) {
    TempDir outside;
    // With B present behind the link, following it would succeed and put G.DAT there, so the empty
    // B below proves something.
    outside.MakeDirs("B");
    Put(c, "A/F.DAT", "data");
    Put(c, "A/B/G.DAT", "data");
    fs::create_symlink(outside.Path(), d / "A");
    List({"*\\A", "*\\A\\B"});
    TransferToEnd();
    EXPECT_TRUE(EverShown("UNADJUSTABLE PATH ERROR"));
    EXPECT_TRUE(fs::is_empty(outside / "B"));
    // The one entry is B; F.DAT would be a second.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
}

// Ends the program from a console operation once the bytes transferred
// reach a chosen figure, as a fatal signal does.
class EndingPc : public dos::HeadlessPc {
public:
    explicit EndingPc(std::string figure) : figure_(std::move(figure)) {}
    // Compares only as many columns as the figure is long, from column 56 of row 11, where the
    // bytes box begins. The exception leaves from inside the screen update and so unwinds through
    // the copy in progress.
    void ScreenChanged(const dos::ScreenModel& screen) override {
        std::string shown;
        for (int x = 56; x < 56 + static_cast<int>(figure_.size()); ++x)
            shown.push_back(static_cast<char>(screen.At(x, 11).ch));
        if (shown == figure_) throw dos::ProgramExit{143};
    }

private:
    std::string figure_;
};

TEST_F(FileCopyTest, EndingMidCopyCleansUp) {
    const SourceFile f{"\\A", "F.DAT", 5 * kBlock, ReadOnly | System | Archive};
    PutSources({f});
    Put(d, "A/F.DAT", "the copy the user had");
    List({"*\\A"});
    // The word after the number keeps it from matching the front of a longer one.
    EndingPc ending(std::to_string(2 * kBlock) + " bytes");
    // Takes the place of the fixture's console, so that the screen changes of this run reach
    // ending.
    dos::StopConsole();
    dos::StartConsole(ending);

    const RunResult r = Transfer();

    EXPECT_EQ(r.exitCode, 143);
    EXPECT_EQ(target->Count(dos::DriveOp::CopyFrom), 2u) << "ended once the second block was written";
    EXPECT_TRUE(TempFiles(d).empty());
    EXPECT_EQ(ReadHost(d / "A/F.DAT"), "the copy the user had");
    // The source is given its attributes back on the way out, too.
    EXPECT_EQ(Attributes(Src(f)), ReadOnly | System | Archive);
}

// A copy that keeps its source's holes needs room for the source's data
// alone: a sparse file larger than the free space is copied, holes and all;
// a file without holes still needs room for every byte.
TEST_F(FileCopyTest, ACopyNeedsRoomForTheSourcesDataAlone) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    struct Case {
        const char* name;
        bool sparse;
        bool copied;
    };
    for (const Case& k : {Case{"sparse", true, true}, Case{"without holes", false, false}}) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        c.MakeDirs("A");
        d.MakeDirs("A");
        // 4 + (16 MiB - 8) + 4 bytes, the same 16 MiB the file below gets by seeking. Against 1
        // MiB of free space the sparse file has only a few blocks of data, the other one 2 MiB.
        const std::string content =
            k.sparse ? "head" + std::string(16 * kMiB - 8, '\0') + "tail" : Content(2 * kMiB, 1);
        {
            std::ofstream out(c / "A/BIG.DAT", std::ios::binary);
            if (k.sparse) {
                out << "head";
                // Seeking past the end and writing there leaves the stretch between unwritten; it
                // reads as zeros.
                out.seekp(16 * kMiB - 4);
                out << "tail";
            } else {
                out << content;
            }
        }
        struct stat st {};
        ASSERT_EQ(stat((c / "A/BIG.DAT").c_str(), &st), 0);
        // st_blocks counts units of 512 bytes, so 1 MiB is 2048 of them. A source that takes that
        // much has had its holes filled, and the case would prove nothing.
        if (k.sparse && st.st_blocks * 512 >= kMiB) GTEST_SKIP() << "skipped: this file system keeps no holes";
        List({"*\\A"});
        dos::FaultPlan plan;
        plan.freeBytes = kMiB;
        plan.totalBytes = 1024 * kMiB;
        target->SetPlan(plan);
        moments.clear();
        TransferToEnd();
        EXPECT_EQ(EverShown("DISK IS FULL"), !k.copied);
        ASSERT_EQ(fs::exists(d / "A/BIG.DAT"), k.copied);
        if (!k.copied) continue;
        EXPECT_TRUE(ReadHost(d / "A/BIG.DAT") == content);
        ASSERT_EQ(stat((d / "A/BIG.DAT").c_str(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, kMiB) << "the holes stay holes";
    }
}

// A target whose file system reports no size is no drive that fails to
// answer: its figures are unknown, no file is held against them, and every
// file is copied.
TEST_F(FileCopyTest, ATargetThatReportsNoSizeTakesEveryFile) {
    const std::vector<SourceFile> files{{"\\A", "F1.DAT", 3000, 0}, {"\\A", "F2.DAT", 100, 0}};
    PutSources(files);
    d.MakeDirs("A");
    const auto before = AttributesOf(files);
    List({"*\\A"});
    target->SetPlan(testing_support::NoSizeReported());
    TransferToEnd();
    ExpectMirrored(files, before);
    EXPECT_TRUE(MessagesAtPauses(2000).empty()) << HeadlessPc::Dump();
    const Moment* end = FirstShowing("FINISHED THIS DIRECTORY");
    ASSERT_NE(end, nullptr);
    // 12 characters and 46 blanks make up the 58 columns, so a percentage anywhere in them would
    // fail.
    EXPECT_EQ(end->Span(12, 23, 58), "0 Bytes Free" + std::string(46, ' ')) << "no percentages of an unknown size";
}

TEST_F(FileCopyTest, FileOverTwoGigabytesIsCopiedWhole) {
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(d.Str().c_str(), &vfs), 0);
    // f_bavail counts in units of f_frsize; it is widened before the product, which may not fit a
    // narrower type.
    const uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (avail < (6ull << 30)) GTEST_SKIP() << "needs 6 GB free for a 2 GB copy, has " << (avail >> 20) << " MB";
    // 2147487745 bytes, just beyond what a signed 32-bit number can hold and not a multiple of
    // 4096.
    const int64_t size = (int64_t{2} << 30) + 4097;
    c.MakeDirs("A");
    {
        std::ofstream out(c / "A/HUGE.DAT", std::ios::binary);
        out << "head";
        out.seekp(size - 4);
        out << "tail";
    }
    d.MakeDirs("A");
    List({"*\\A"});
    TransferToEnd();
    ASSERT_EQ(static_cast<int64_t>(fs::file_size(d / "A/HUGE.DAT")), size);
    // Only size and both ends are compared, which spares reading 2 GB; the tail lies past the
    // 32-bit limit.
    std::ifstream in(d / "A/HUGE.DAT", std::ios::binary);
    char head[4], tail[4];
    in.read(head, 4);
    in.seekg(size - 4);
    in.read(tail, 4);
    EXPECT_EQ(std::string(head, 4), "head");
    EXPECT_EQ(std::string(tail, 4), "tail");
    EXPECT_EQ(StampOf("D:\\A\\HUGE.DAT"), StampOf("C:\\A\\HUGE.DAT"));
    // 2147487745 / 1024, rounded down.
    EXPECT_TRUE(EverShown("2097156 KB")) << "the size in its box";
}

}  // namespace
}  // namespace transfer_test
