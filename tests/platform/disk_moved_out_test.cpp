// A held directory follows its directory wherever it is moved: moved out of
// the drive between a lookup and the act, nothing is deleted in it.
#include <string>
#include <vector>

#include "platform/disk/host/host_resolver.h"
#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;
namespace host = dos::host;

class DiskMovedOutTest : public DiskTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        host::ForceComponentWalk(GetParam());
    }
    void TearDown() override {
        host::SetResolveHook(nullptr);
        host::ForceComponentWalk(false);
        DiskTest::TearDown();
    }
};

TEST_P(DiskMovedOutTest, NothingIsDeletedInADirectoryMovedOutOfTheDrive) {
    struct Call {
        const char* what;
        bool fromHeld;  // by a name relative to C:\A entered before, or by the whole path
        void (*run)(const char* name);
        const char* name;
    };
    const std::vector<Call> calls = {
        {"delete, held", true, [](const char* n) { dos::DeleteFile(n); }, "F.TXT"},
        {"delete, whole path", false, [](const char* n) { dos::DeleteFile(n); }, "C:\\A\\F.TXT"},
        {"remove directory, held", true, [](const char* n) { dos::RemoveDirectory(n); }, "EMPTY"},
        {"remove directory, whole path", false, [](const char* n) { dos::RemoveDirectory(n); }, "C:\\A\\EMPTY"},
        {"check delete, held", true, [](const char* n) { dos::CheckDeletable(n); }, "F.TXT"},
    };
    const auto reset = [&](const Call& c) {
        host::SetResolveHook(nullptr);
        dos::ChangeDirectory("C:\\");
        ASSERT_EQ(dos::IoResult(), 0);
        std::error_code ec;
        fs::remove(C("A"), ec);  // a link left
        fs::remove_all(C("A"));
        fs::remove_all(Outside("A"));
        Write(C("A/F.TXT"), "data");
        fs::create_directories(C("A/EMPTY"));
        if (c.fromHeld) {
            dos::ChangeDirectory("C:\\A");
            ASSERT_EQ(dos::IoResult(), 0);
        }
    };
    for (const Call& c : calls) {
        // The last lookup before the act is the act's own: counted once.
        reset(c);
        int lookups = 0;
        host::SetResolveHook([&] { ++lookups; });
        c.run(c.name);
        for (const bool linkLeft : {false, true}) {
            const std::string what = std::string(c.what) + (linkLeft ? ", a link left in its place" : "");
            SCOPED_TRACE(what);
            reset(c);
            // Once the act's lookup has reached C:\A, A goes out of the drive.
            int seen = 0;
            host::SetResolveHook([&] {
                if (++seen != lookups) return;
                fs::rename(C("A"), Outside("A"));
                if (linkLeft) fs::create_directory_symlink(Outside("A"), C("A"));
            });
            c.run(c.name);
            host::SetResolveHook(nullptr);
            const int code = c.run == calls.back().run ? dos::DosError() : dos::IoResult();
            EXPECT_GE(seen, lookups);
            EXPECT_EQ(code, dos::status::PathNotFound);
            EXPECT_EQ(Read(Outside("A/F.TXT")), "data");
            EXPECT_TRUE(fs::is_directory(Outside("A/EMPTY")));
        }
    }
    reset(calls.front());
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DiskMovedOutTest, ::testing::Values(false, true),
                         [](const auto& walk) { return walk.param ? "ComponentWalk" : "Openat2"; });

}  // namespace
