#pragma once
// Key storms: seeded random key sequences driven through the whole program
// on the headless PC over drives mounted beside a sentinel directory, with
// the program-state invariants checked at every key and the disk outside
// the drives checked after every program run. A failing sequence can be cut
// down to a short one that still fails, in a text form a test can replay.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keys.h"
#include "platform/disk/drive.h"
#include "testing/headless.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace stress {

namespace fs = std::filesystem;

// --- keys

struct WeightedKey {
    dos::KeyEvent key;
    unsigned weight;
};

// Every key a storm may press, with its weight: menu letters and Y often,
// drive letters C and D often enough to pass the drive prompts, Esc less
// often than the letters, the rare keys rarely. Never Ctrl-Break.
const std::vector<WeightedKey>& StormAlphabet();
// The same seed gives the same sequence.
std::vector<dos::KeyEvent> MakeStorm(uint64_t seed, size_t count);

// Keys as text: a printable character stands for itself, every other key is
// a name in angle brackets (<Esc>, <Enter>, <BS>, <Tab>, <Space>, <Lt>, <217>,
// <Up>, <Down>, <Left>, <Right>, <Home>, <End>, <PgUp>, <PgDn>, <Ins>, <Del>,
// <F1>..<F10>, <Ext:N>, <Chr:N>).
std::string FormatKeys(const std::vector<dos::KeyEvent>& keys);
// The inverse of FormatKeys; an unknown name is an error (std::invalid_argument).
std::vector<dos::KeyEvent> ParseKeys(std::string_view text);

// --- the disk

using testing_support::Difference;
using testing_support::Snapshot;
using testing_support::TreeSnapshot;

// A host directory holding drives/, the parent of the drive roots C/ and
// D/, beside outside/, the sentinel that nothing the program does may reach,
// and decoy/, a tree of the drives' shape put where a link may lead. C: and
// D: are mounted on the two roots for the bench's lifetime.
class Bench {
public:
    Bench();
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    const fs::path& Base() const { return base_.Path(); }
    fs::path Parent() const { return base_.Path() / "drives"; }
    fs::path Root(char letter) const;  // C or D
    fs::path Outside() const { return base_.Path() / "outside"; }
    fs::path Decoy() const { return base_.Path() / "decoy"; }
    // Where directories moved out of the drives wait, empty otherwise.
    fs::path Away() const { return base_.Path() / "away"; }
    // The decoy made a copy of the drives as they are now, links as links;
    // then what the program may take from the sentinel or the decoy is made
    // to show: a mark after every file's content, a directory SENTINEL in
    // the sentinel and DECOY in each root of the decoy.
    void MakeDecoyAndMarks() const;
    // Mounts a letter again, on its root, behind the drive the wrapper makes.
    void Remount(char letter, const std::function<std::unique_ptr<dos::Drive>(std::unique_ptr<dos::Drive>)>& wrap);

    // Everything but the insides of the drive roots: the sentinel and the
    // decoy included.
    TreeSnapshot OutsideSnapshot() const;
    // Temporary copies, by the names the program gives them, anywhere
    // inside the drives.
    std::vector<std::string> TemporaryFilesLeft() const;
    // The first object inside the drives that came from the sentinel or the
    // decoy (a marked file, a marker's name); empty when none.
    std::string FromOutsideInDrives() const;

private:
    testing_support::TempDir base_;
};

// The small drives a storm runs over: C: with nested directories (more than
// a page of them), files among them read-only and hidden ones; D: with two
// first-level directories. The sentinel gets files and a directory.
void BuildStormDrives(Bench& bench);
// Crowded drives: C: with more directories than a list holds (the scan stops
// at 253) and paths too long to be made under a target directory; D: with
// two pages of first-level directories to pick from.
void BuildCrowdedDrives(Bench& bench);

struct DriveSet {
    const char* name;
    void (*build)(Bench&);
};
// The drive sets storms run over, small first.
const std::vector<DriveSet>& StormDriveSets();

// --- invariants

struct Broken {
    std::string kind;    // a short fixed name, the same for the same fault
    std::string detail;  // what was seen
};

// The program state: TaggedCount against the tagged entries, the counters,
// the pages, the window stack's count against its chain, the picked
// target directory in its three places.
std::optional<Broken> CheckProgramState();
// What the program waits in, named from the screen and the window stack:
// "main menu", "mirror menu", "tag browser (remove)", "question: PREPARE
// FOR FILE TRANSFER" and so on.
std::string WaitName();
// The window stack's count against its chain, at any moment.
std::optional<Broken> CheckWindowStack();
// At a key read: no message window is open unless the wait is a question
// asked in its own window, which is then the only one; at a menu prompt
// DirsTagged says whether any source entry is tagged.
std::optional<Broken> CheckWait(const std::string& waitName);

// --- running

// What a storm does to the host tree while the program runs: at seeded
// moments between keys and in pauses it makes a change or undoes the latest
// one, and undoes them all after every program run, before the disk checks.
enum class HostChanges {
    None,
    // A directory of a drive swapped for a link to the sentinel; the drives'
    // parent swapped for a link to the decoy.
    Links,
    // Those, and the sentinel bind-mounted onto a directory of a drive: only
    // in a private mount namespace (testing_support::PrivateMounts()).
    LinksAndMounts,
    // A directory of a drive renamed out of the drives, into away/, with or
    // without a link to it left in its place; nothing may change it there.
    MovesOut,
};

struct Meddling {
    HostChanges changes = HostChanges::None;
    uint64_t seed = 0;
};

struct StormReport {
    std::optional<Broken> broken;
    size_t keysTaken = 0;                    // when broken: up to and including the key at fault
    unsigned programRuns = 0;                // starts of the program
    unsigned restarts = 0;                   // program ends with keys left, after which it started again
    std::map<std::string, unsigned> visits;  // waits at keys, and windows and screens seen in pauses
    std::vector<std::string> hostChanges;    // each change to the host tree and its undoing, with its moment
};

// Builds the drives on a fresh bench and runs the program over the keys,
// starting it again whenever it ends with keys left. Every key is checked;
// no list may name a directory of the sentinel or the decoy; after every
// program run the sentinel and the decoy must be unchanged, and the drives
// hold no temporary copy and nothing taken from those two.
StormReport RunStorm(const std::vector<dos::KeyEvent>& keys,
                     const std::function<void(Bench&)>& buildDrives = BuildStormDrives, const Meddling& meddling = {});

// Delta debugging: removes chunks of keys, then single keys, as long as
// stillFails holds; stops trying at the deadline with the shortest found.
std::vector<dos::KeyEvent> Minimise(std::vector<dos::KeyEvent> keys,
                                    const std::function<bool(const std::vector<dos::KeyEvent>&)>& stillFails,
                                    std::chrono::steady_clock::time_point deadline);

// For a failed storm: the keys up to the fault, minimised against the same
// kind of fault, as text.
std::string MinimisedFailure(const std::vector<dos::KeyEvent>& keys, const StormReport& report,
                             std::chrono::steady_clock::duration budget,
                             const std::function<void(Bench&)>& buildDrives = BuildStormDrives,
                             const Meddling& meddling = {});

}  // namespace stress
