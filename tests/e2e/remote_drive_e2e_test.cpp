// A drive on another machine: a directory served by an SFTP server and
// mounted with sshfs (no ssh in between: socat hands the TCP connection to
// the server), mirrored onto at a real terminal twice (the second time over
// the first copies) and read back byte for byte from the served directory
// and through the mount. Such a file system keeps no extended
// attributes and has no unnamed files: copies keep read-only alone and are
// written under a temporary name first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/mirror_steps.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using e2e::Contents;
using e2e::DosName;
using e2e::Lookup;
using e2e::TmuxSession;
using testing_support::TempDir;
using namespace std::chrono_literals;

constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A port on the loopback that nothing listens on just now.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// The served directory mounted on a mount point for the test's lifetime:
// unmounted and the server ended however the test ends.
class SshfsMount {
public:
    // Empty when mounted; otherwise why not.
    std::string Mount(const std::string& served, const std::string& mountPoint) {
        mountPoint_ = mountPoint;
        // Another process may take the port between the look and socat's
        // listen: a fresh port then.
        for (int attempt = 0; attempt < 3 && !mounted_; ++attempt) {
            port_ = FreePort();
            const std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1";
            const std::string exec = std::string("EXEC:") + kSftpServer;
            const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            const int spawned =
                posix_spawnp(&socat_, "socat", &actions, nullptr, const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) return "socat cannot be started";
            // Until socat listens, sshfs is refused at once; a refused
            // connection takes nothing from socat.
            const std::string errors = served + ".sshfs-errors";
            const std::string command = "sshfs -o directport=" + std::to_string(port_) + " 127.0.0.1:" + served + " " +
                                        mountPoint + " 2>" + errors;
            for (int tries = 0; tries < 40 && !mounted_; ++tries) {
                mounted_ = std::system(command.c_str()) == 0;
                if (mounted_) break;
                // The reason worth telling is the one past the connection.
                const std::string said = Contents(errors);
                if (why_.empty() || said.find("Connection refused") == std::string::npos) why_ = said;
                std::this_thread::sleep_for(50ms);
            }
            std::filesystem::remove(errors);
            if (!mounted_) StopServer();
        }
        return mounted_ ? "" : "the mount is refused: " + why_;
    }
    ~SshfsMount() {
        if (mounted_ && std::system(("fusermount3 -u " + mountPoint_).c_str()) != 0)
            ADD_FAILURE() << "cannot unmount " << mountPoint_;
        StopServer();
    }

private:
    void StopServer() {
        if (socat_ <= 0) return;
        // It ends by itself when its one connection closes.
        for (int i = 0; i < 100 && ::waitpid(socat_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
        if (::waitpid(socat_, nullptr, WNOHANG) == 0) {
            ::kill(socat_, SIGTERM);
            ::waitpid(socat_, nullptr, 0);
        }
        socat_ = -1;
    }

    std::string mountPoint_, why_;
    int port_ = 0;
    pid_t socat_ = -1;
    bool mounted_ = false;
};

TEST(RemoteDriveE2E, AMirrorOntoSshfsReadsBackByteForByteWithTimesAndReadOnly) {
    REQUIRE_TMUX();
    for (const char* tool : {"sshfs", "socat", "fusermount3"}) {
        if (!OnPath(tool)) GTEST_SKIP() << "skipped: " << tool << " is not installed";
    }
    if (::access(kSftpServer, X_OK) != 0) GTEST_SKIP() << "skipped: no " << kSftpServer;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "skipped: /dev/fuse cannot be opened";
    // The mount lives in this process's own mount namespace where it can:
    // nobody else sees it, and it cannot outlive the test's processes.
    const std::string privateMounts = testing_support::PrivateMounts();

    TempDir src, served, mountPoint;
    using File = e2e::TreeFile;
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
    const std::vector<File> files = {{"DOCS/a.txt", "hello\n", dos::attr::Archive},
                                     {"DOCS/big.bin", big, dos::attr::Archive},
                                     {"DOCS/ro.txt", "read only", dos::attr::ReadOnly | dos::attr::Archive},
                                     {"DOCS/hid.txt", "hidden and read-only", dos::attr::ReadOnly | dos::attr::Hidden},
                                     {"DOCS/SUB/empty.txt", "", dos::attr::Archive}};
    for (const File& f : files) src.WriteFile(f.path, f.content);
    utimbuf t{1700000001, 1700000001};  // an odd second: DOS keeps two-second steps
    utime((src / "DOCS/a.txt").c_str(), &t);

    SshfsMount mount;
    if (const std::string why = mount.Mount(served.Str(), mountPoint.Str()); !why.empty())
        GTEST_SKIP() << "skipped: " << why << (privateMounts.empty() ? "" : " (" + privateMounts + ")");

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + mountPoint.Str()});
    // The second round copies over the first one's copies, read-only ones
    // included.
    std::vector<File> tree = files;
    for (const int round : {1, 2}) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 2) {
            for (File& f : tree) {
                if (f.content.empty()) continue;
                f.content += " again";
                std::filesystem::permissions(src / f.path, std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add);
                src.WriteFile(f.path, f.content);
            }
        }
        ASSERT_NO_FATAL_FAILURE(e2e::GiveAttributes(src.Str(), tree));
        {
            TmuxSession s(args);
            ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
            EXPECT_TRUE(s.WaitForText("SOURCE C: = 2 Entries")) << s.Capture();
            ASSERT_NO_FATAL_FAILURE(e2e::TagTwoAndAskForTheTransfer(s));
            ASSERT_NO_FATAL_FAILURE(e2e::AnswerYesToTheTransfer(s));
            s.SendKeys({"Escape"});
            ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
            e2e::LeaveThroughTheExitQuestion(s);
        }

        // Read back where the server keeps the files, and through the mount.
        dos::MountDrive('R', dos::MakeHostDrive(served.Str()));
        dos::MountDrive('M', dos::MakeHostDrive(mountPoint.Str()));
        for (const File& f : tree) {
            SCOPED_TRACE(f.path);
            EXPECT_EQ(Contents(served / f.path), f.content);
            EXPECT_EQ(Contents(mountPoint / f.path), f.content);
            const dos::SearchRec from = Lookup(DosName('C', f.path)), kept = Lookup(DosName('R', f.path)),
                                 seen = Lookup(DosName('M', f.path));
            EXPECT_EQ(kept.time, from.time);
            EXPECT_EQ(seen.time, from.time);
            EXPECT_EQ(kept.size, from.size);
            EXPECT_EQ(from.attr, f.attr) << "the source keeps its attributes";
            EXPECT_EQ(kept.attr & dos::attr::ReadOnly, f.attr & dos::attr::ReadOnly) << "read-only is kept";
            EXPECT_EQ(seen.attr & dos::attr::ReadOnly, f.attr & dos::attr::ReadOnly) << "read-only is seen";
            // Nowhere to keep hidden or system: the defaults show.
            EXPECT_EQ(seen.attr & (dos::attr::Hidden | dos::attr::System), 0);
        }
        for (const auto& e : std::filesystem::recursive_directory_iterator(served.Path()))
            EXPECT_FALSE(dos::host::IsTemporaryName(e.path().filename().string()))
                << "temporary file left: " << e.path();
    }

    // Setting a bit that such a drive cannot keep is refused with code 5;
    // read-only can be set.
    dos::SetFileAttributes("M:\\DOCS\\a.txt", dos::attr::Archive | dos::attr::Hidden);
    EXPECT_EQ(dos::DosError(), 5);
    dos::SetFileAttributes("M:\\DOCS\\a.txt", dos::attr::Archive | dos::attr::ReadOnly);
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_EQ(Lookup("R:\\DOCS\\a.txt").attr & dos::attr::ReadOnly, dos::attr::ReadOnly);
    dos::ResetDisk();
}

}  // namespace
