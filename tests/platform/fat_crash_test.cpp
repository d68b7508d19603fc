// A cut of the device at every write, and a failed write at every write,
// of a run that creates, replaces and deletes files: every old file stays
// whole, the checker finds no more than a crash may leave (the dirty mark,
// tables that differ, clusters no entry holds), and after a failed write
// the drive takes no other.
#include <gtest/gtest.h>

#include <regex>

#include "platform/disk/fat/fat_drive.h"
#include "testing/fault_block_device.h"
#include "tests/support/fat_images.h"

namespace fat_test {
namespace {

const std::string kKept = std::string(3000, 'k');
const std::string kOldLong = std::string(9000, 'o');
const std::string kOldGone = std::string(700, 'g');
const std::string kOldOver = std::string(1500, 'v');
const std::string kNew = std::string(7000, 'n');

void Write(dos::File& f, const std::string& content) { dos::WriteBlock(f, content.data(), content.size()); }

// The run: errors are expected once the device misbehaves; each step
// simply goes on.
void Scenario() {
    dos::MakeDirectory("E:\\New Directory");
    dos::ClearIoResult();
    dos::File f;
    dos::CreateFile(f, "E:\\New Directory\\A new long name.txt");
    Write(f, kNew);
    dos::CloseFile(f);
    dos::ClearIoResult();
    dos::File copy;
    dos::CreateCopy(copy, "E:\\");
    Write(copy, kNew);
    dos::SetFileTime(copy, dos::PackDateTime({2020, 1, 2, 3, 4, 6}));
    dos::CommitDrive('E');
    dos::ClearIoResult();
    dos::NameCopy(copy, "Old Long Name.txt", dos::Naming::Replace);
    dos::ClearIoResult();
    dos::CloseFile(copy);
    dos::ClearIoResult();
    dos::DeleteFile("E:\\OLDGONE.TXT");
    dos::ClearIoResult();
    dos::CreateFile(f, "E:\\OLDOVER.TXT");
    Write(f, kNew);
    dos::CloseFile(f);
    dos::ClearIoResult();
}

// What fsck.fat -n reports beyond the marks of a crash (FAT32's dirty flag,
// byte 65, makes the boot sector differ from its backup).
std::string WorseThanACrash(const std::string& report) {
    std::istringstream in(report);
    std::string worse;
    static const std::regex ok(
        R"(^(fsck\.fat |Dirty bit| Automatically removing dirty bit|This is a|Automatically|Leaving|Checking|Reclaimed|Free cluster summary|FATs differ|  Using first|Perform changes|Unused clusters|  Reclaiming|Recovering|.*: \d+ files?, |There are differences between boot sector|  Not automatically|This is mostly harmless|  65:01/00$).*)");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !std::regex_match(line, ok)) worse += line + "\n";
    return worse;
}

// Each type on a small image: a floppy, 32 MB, 40 MB of one-sector
// clusters.
struct CrashKind {
    int type;
    unsigned kb;
    const char* options;
};

class FatCrashTest : public FatImageTest, public ::testing::WithParamInterface<CrashKind> {
protected:
    std::vector<uint8_t> Base() {
        const Image image = Make(GetParam().type, GetParam().kb, "disk.img", GetParam().options);
        Put(image, "KEPT.TXT", kKept, 1000000000);
        Put(image, "Old Long Name.txt", kOldLong, 1000000000);
        Put(image, "OLDGONE.TXT", kOldGone, 1000000000);
        Put(image, "OLDOVER.TXT", kOldOver, 1000000000);
        const std::string bytes = ReadAll(image.path);
        return {bytes.begin(), bytes.end()};
    }
    // Runs the scenario on a copy of base behind plan, then closes the
    // drive; returns the writes the scenario made and leaves the bytes in
    // image.
    unsigned Run(const std::vector<uint8_t>& base, const dos::BlockFaultPlan& plan, const Image& image,
                 int* codeAfterFailure = nullptr) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(base);
        auto writes = std::make_shared<unsigned>(0);
        std::string why;
        auto drive =
            dos::MakeFatDrive(std::make_unique<dos::FaultBlockDevice>(dos::MakeMemoryDevice(bytes), plan, writes), 1,
                              why);
        EXPECT_NE(drive, nullptr) << why;
        dos::MountDrive('E', std::move(drive));
        Scenario();
        const unsigned scenarioWrites = *writes;
        if (codeAfterFailure != nullptr) {
            dos::MakeDirectory("E:\\AFTER");
            *codeAfterFailure = dos::IoResult();
        }
        dos::CloseDrives();
        dos::ResetDisk();
        std::ofstream(image.path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return scenarioWrites;
    }
    void ExpectOldFilesWhole(const Image& image, const std::string& what) {
        const Shell fsck = Sh("fsck.fat -n " + Quote(image.path));
        EXPECT_EQ(WorseThanACrash(fsck.out), "") << what << "\n" << fsck.out;
        const auto out = CopyOut(image);
        auto content = [&](const std::string& name) { return out.contains(name) ? out.at(name).first : "<none>"; };
        EXPECT_EQ(content("KEPT.TXT"), kKept) << what;
        EXPECT_TRUE(content("Old Long Name.txt") == kOldLong || content("Old Long Name.txt") == kNew) << what;
        EXPECT_TRUE(content("OLDGONE.TXT") == kOldGone || content("OLDGONE.TXT") == "<none>") << what;
        EXPECT_TRUE(content("OLDOVER.TXT") == kOldOver || content("OLDOVER.TXT") == kNew) << what;
        const std::string made = content("New Directory/A new long name.txt");
        EXPECT_TRUE(made == "<none>" || made.empty() || made == kNew) << what;
    }
};

TEST_P(FatCrashTest, CutAtEveryWriteLeavesOldFilesWhole) {
    const std::vector<uint8_t> base = Base();
    const Image image{(dir / "cut.img").string()};
    const unsigned writes = Run(base, {}, image);
    ExpectClean(image);
    ASSERT_GT(writes, 10u);
    // The close's own writes are cut too; and again on a disk where only
    // the last write since a flush got through: a step that needs another
    // on the device first needs a flush between them.
    for (const bool reorder : {false, true}) {
        for (unsigned cut = 1; cut <= writes + 8; ++cut) {
            Run(base, {0, cut, reorder}, image);
            ExpectOldFilesWhole(image, (reorder ? "reordered, cut at write " : "cut at write ") + std::to_string(cut));
        }
    }
}

TEST_P(FatCrashTest, FailedWriteMakesTheDriveReadOnly) {
    const std::vector<uint8_t> base = Base();
    const Image image{(dir / "fail.img").string()};
    const unsigned writes = Run(base, {}, image);
    for (unsigned fail = 1; fail <= writes; ++fail) {
        int after = 0;
        Run(base, {fail, 0}, image, &after);
        EXPECT_EQ(after, 150) << "failed write " << fail;
        ExpectOldFilesWhole(image, "failed write " + std::to_string(fail));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FatCrashTest,
                         ::testing::Values(CrashKind{12, 1440, ""}, CrashKind{16, 32768, ""},
                                           CrashKind{32, 40000, "-s 1"}),
                         [](const auto& param) { return "Fat" + std::to_string(param.param.type); });

}  // namespace
}  // namespace fat_test
