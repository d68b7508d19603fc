/*
 * Feeds seeded random keys to a whole program running over throwaway drives, and checks its
 * globals and the host tree as it goes. MakeStorm draws the keys. RunStorm builds a Bench, queues
 * the keys and starts the program, and its event callback throws a Broken out through the program
 * when an invariant fails. After each run the disk is checked as well, and a program that ended
 * normally is started again on the keys left. MinimisedFailure reruns shortened storms to find a
 * small failing one and prints it with FormatKeys, in the form ParseKeys reads. The checks read
 * the globals of qv and dos, so storms cannot overlap.
 */
#include "tests/stress/storm.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/program.h"
#include "lists/dir_list.h"
#include "lists/state.h"
#include "mirror/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "remove/state.h"
#include "screen/state.h"
#include "tests/stress/host_meddler.h"
#include "tests/support/private_mounts.h"

namespace stress {

using dos::HeadlessPc;
using dos::KeyEvent;

namespace {

// --- keys

struct KeyName {
    KeyEvent key;
    const char* name;
};

// FormatKeys and ParseKeys both search this one table, so a key added here is written and read
// back under the same name.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> n = {
            {KeyEvent::Plain(dos::kEsc), "Esc"},
            {KeyEvent::Plain(dos::kEnter), "Enter"},
            {KeyEvent::Plain(8), "BS"},
            {KeyEvent::Plain(9), "Tab"},
            {KeyEvent::Plain(' '), "Space"},
            {KeyEvent::Plain('<'), "Lt"},
            {KeyEvent::Plain(217), "217"},
            {KeyEvent::Extended(dos::scan::Up), "Up"},
            {KeyEvent::Extended(dos::scan::Down), "Down"},
            {KeyEvent::Extended(dos::scan::Left), "Left"},
            {KeyEvent::Extended(dos::scan::Right), "Right"},
            {KeyEvent::Extended(dos::scan::Home), "Home"},
            {KeyEvent::Extended(dos::scan::End), "End"},
            {KeyEvent::Extended(dos::scan::PgUp), "PgUp"},
            {KeyEvent::Extended(dos::scan::PgDn), "PgDn"},
            {KeyEvent::Extended(dos::scan::Ins), "Ins"},
            {KeyEvent::Extended(dos::scan::Del), "Del"},
        };
        static const std::array<const char*, 10> fkeys{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
        // Relies on the scan codes of F1 to F10 being consecutive: i = 9 gives F1 + 9 under the
        // name "F10".
        for (uint8_t i = 0; i < fkeys.size(); ++i)
            n.push_back({KeyEvent::Extended(static_cast<uint8_t>(dos::scan::F1 + i)), fkeys[i]});
        return n;
    }();
    return names;
}

// True for keys FormatKeys can write as themselves, characters 33 to 126. The space is left out
// because it has a name in the table, and '<' because ParseKeys takes it as the start of a name. A
// '>' may stay literal, since it is only looked for after a '<'.
bool Literal(const KeyEvent& k) { return !k.ctrlBreak && k.scan == 0 && k.ch > ' ' && k.ch < 127 && k.ch != '<'; }

// --- the disk

void WriteFile(const fs::path& p, const std::string& content) {
    // Makes the parents first, so callers can name a file in a directory that does not exist yet.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// --- the screen

std::string Trim(std::string_view s) {
    // Only spaces are cut, and a string of nothing but spaces gives "". For "  Menu " b is 2 and
    // the last non-space is at 5, so 5 - 2 + 1 = 4 characters are kept.
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return "";
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string StatusText() { return Trim(HeadlessPc::Span(9, 25, 72)); }

bool Shows(int row, std::string_view text) { return HeadlessPc::Row(row).find(text) != std::string::npos; }

// These must equal what WindowName returns, prefix included, because CheckWait and RunStorm
// compare whole strings.
constexpr const char* kTransferQuestion = "window: PREPARE FOR FILE TRANSFER";
constexpr const char* kRemovalQuestion = "window: PREPARE FOR DIRECTORY REMOVAL";

std::string WindowName(const qv::WindowRecord& w) {
    const std::string title = Trim(w.Title);
    return "window: " + (title.empty() ? std::string("(untitled)") : title);
}

// The list counts from 1 and SourceNext is one past the last entry, so SourceNext 1 means an empty
// list and the answer is false.
bool AnySourceTagged() {
    for (int i = 1; i < qv::SourceNext; ++i)
        if (qv::IsTagged(qv::SourceList[i])) return true;
    return false;
}

// The int{} conversions keep a byte-sized counter from being printed as a character, and they stop
// compiling if a counter gets a type that int cannot hold.
std::string StateLine() {
    std::ostringstream out;
    out << "SourceNext " << int{qv::SourceNext} << " TargetNext " << int{qv::TargetNext} << " SourcePos "
        << int{qv::SourcePos} << " TargetPos " << int{qv::TargetPos} << " TaggedCount " << int{qv::TaggedCount}
        << " DirsTagged " << int{qv::DirsTagged} << " StackedWindows " << qv::StackedWindows << " TargetDir '"
        << qv::TargetDir << "' TargetDirPicked " << int{qv::TargetDirPicked} << " status '" << StatusText() << "'";
    return out.str();
}

// Keep kind a fixed text and put whatever varies in what: MinimisedFailure takes two storms to
// fail alike when their kinds are equal. The state is read at the call, so build the fault before
// anything changes it.
Broken Fault(std::string kind, const std::string& what) { return {std::move(kind), what + "\n" + StateLine()}; }

// Pages of 17 entries, rounded up, and never less than one: 0 entries give 1, 17 give 33 / 17 = 1,
// and 18 give 34 / 17 = 2.
int LastPage(int entries) { return std::max(1, (entries + 16) / 17); }

// A storm never pauses this long without a key: a program that does is
// going round without end.
constexpr unsigned kMaxPausesPerKey = 100000;

// What only the sentinel and the decoy hold.
constexpr std::string_view kMark = "\n#not from a drive#\n";
// The first name goes into the outside tree and the second into both drives of the decoy. No drive
// builder may use either, or a directory of its own would be reported as foreign.
constexpr std::array<std::string_view, 2> kMarkerNames{"SENTINEL", "DECOY"};

bool IsMarkerName(std::string_view name) {
    return std::find(kMarkerNames.begin(), kMarkerNames.end(), name) != kMarkerNames.end();
}

// Read as binary so that the newlines in kMark are compared byte for byte.
std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every object inside the drives, links not followed.
void ForEachInDrives(const Bench& bench, const std::function<void(const fs::directory_entry&)>& visit) {
    for (char letter : {'C', 'D'}) {
        // With an error code the iterator becomes the end iterator when a directory cannot be
        // read, so trouble in one drive ends the walk of that drive instead of throwing.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(bench.Root(letter), ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            visit(*it);
    }
}

// A list entry that names a directory of the sentinel or the decoy: the
// program scanned where no drive leads.
std::optional<Broken> CheckListsStayInside() {
    for (const qv::DirList* list : {&qv::SourceList, &qv::TargetList}) {
        const uint16_t next = list == &qv::SourceList ? qv::SourceNext : qv::TargetNext;
        for (int i = 1; i < next; ++i) {
            // The tag is stripped first, then the part after the last backslash is compared.
            // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole entry is
            // compared.
            const std::string_view entry = qv::Untagged((*list)[i]);
            if (IsMarkerName(entry.substr(entry.rfind('\\') + 1)))
                return Fault("listed outside the drives", std::string(entry));
        }
    }
    return std::nullopt;
}

}  // namespace

// --- keys

const std::vector<WeightedKey>& StormAlphabet() {
    // Built once. The order and weights of the entries are part of what a seed means: any change
    // here makes MakeStorm give different keys for the same seed, so a seed noted earlier no
    // longer replays its storm. The weights add up to 421, of which Y in both cases has 36, about
    // one key in twelve.
    static const std::vector<WeightedKey> alphabet = [] {
        std::vector<WeightedKey> a;
        const auto plain = [&](uint8_t ch, unsigned weight) { a.push_back({KeyEvent::Plain(ch), weight}); };
        const auto extended = [&](uint8_t scan, unsigned weight) { a.push_back({KeyEvent::Extended(scan), weight}); };
        // Letters listed here weigh 24 in both cases together, the drive letters 18, and a letter
        // in neither list 3.
        const std::string_view menuLetters = "MRSTGUPN";
        const std::string_view driveLetters = "CD";
        for (char c = 'A'; c <= 'Z'; ++c) {
            const auto upper = static_cast<uint8_t>(c);
            const auto lower = static_cast<uint8_t>(c - 'A' + 'a');
            // Y answers the questions: the removal's two and the transfer's
            // want it more often than N.
            if (c == 'Y') {
                plain(upper, 24);
                plain(lower, 12);
            } else if (menuLetters.find(c) != std::string_view::npos) {
                plain(upper, 16);
                plain(lower, 8);
            } else if (driveLetters.find(c) != std::string_view::npos) {
                plain(upper, 12);
                plain(lower, 6);
            } else {
                plain(upper, 2);
                plain(lower, 1);
            }
        }
        for (char c = '0'; c <= '9'; ++c) plain(static_cast<uint8_t>(c), 1);
        plain(dos::kEnter, 3);
        plain(8, 3);
        plain(9, 3);
        plain(dos::kEsc, 14);
        plain(217, 1);
        extended(dos::scan::Up, 16);
        extended(dos::scan::Down, 16);
        extended(dos::scan::Left, 8);
        extended(dos::scan::Right, 8);
        for (uint8_t s : {dos::scan::Home, dos::scan::End, dos::scan::PgUp, dos::scan::PgDn}) extended(s, 4);
        extended(dos::scan::Ins, 2);
        extended(dos::scan::Del, 2);
        for (uint8_t s = dos::scan::F1; s < dos::scan::F1 + 10; ++s) extended(s, 1);
        return a;
    }();
    return alphabet;
}

// The same seed gives the same keys, and a smaller count gives the beginning of the same storm,
// because each key takes exactly one number from the generator.
std::vector<KeyEvent> MakeStorm(uint64_t seed, size_t count) {
    const auto& alphabet = StormAlphabet();
    uint64_t total = 0;
    for (const WeightedKey& w : alphabet) total += w.weight;
    // mt19937_64's output is fixed by the standard; the distributions' are not.
    std::mt19937_64 rng(seed);
    std::vector<KeyEvent> keys;
    keys.reserve(count);
    while (keys.size() < count) {
        // pick is below the sum of the weights, so the walk always stops at an entry. The list
        // begins A 2, a 1, B 2: a pick of 3 becomes 1 after A and 0 after a, and so lands on B.
        uint64_t pick = rng() % total;
        for (const WeightedKey& w : alphabet) {
            if (pick < w.weight) {
                keys.push_back(w.key);
                break;
            }
            pick -= w.weight;
        }
    }
    return keys;
}

std::string FormatKeys(const std::vector<KeyEvent>& keys) {
    std::string out;
    for (const KeyEvent& k : keys) {
        if (Literal(k)) {
            out += static_cast<char>(k.ch);
            continue;
        }
        // The table comes before the numeric forms, so a key that has a name never appears as a
        // number. One without a name falls through: ch 200 gives <Chr:200>, and ch 0 with scan 99
        // gives <Ext:99>.
        const auto& names = KeyNames();
        const auto named = std::find_if(names.begin(), names.end(), [&](const KeyName& n) { return n.key == k; });
        if (named != names.end()) {
            out += std::string("<") + named->name + ">";
        } else if (k.ctrlBreak) {
            out += "<Break>";
        } else if (k.ch == 0) {
            out += "<Ext:" + std::to_string(k.scan) + ">";
        } else {
            out += "<Chr:" + std::to_string(k.ch) + ">";
        }
    }
    return out;
}

// Reads the text FormatKeys writes. Outside angle brackets each character is one plain key, spaces
// and newlines included, so the text must not be wrapped or indented. An unclosed or unknown name
// throws std::invalid_argument.
std::vector<KeyEvent> ParseKeys(std::string_view text) {
    std::vector<KeyEvent> keys;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            keys.push_back(KeyEvent::Plain(static_cast<uint8_t>(text[i])));
            continue;
        }
        const size_t end = text.find('>', i);
        if (end == std::string_view::npos) throw std::invalid_argument("unclosed key name");
        const std::string_view name = text.substr(i + 1, end - i - 1);
        // Leaves i on the '>', and the loop's increment then moves to the character after it.
        i = end;
        const auto& names = KeyNames();
        const auto named = std::find_if(names.begin(), names.end(), [&](const KeyName& n) { return name == n.name; });
        if (named != names.end()) {
            keys.push_back(named->key);
        } else if (name == "Break") {
            keys.push_back(KeyEvent::Break());
        } else if (name.starts_with("Ext:") || name.starts_with("Chr:")) {
            // stoi throws by itself when there are no digits, as in <Ext:>, or when the number
            // does not fit an int.
            const int code = std::stoi(std::string(name.substr(4)));
            // Checked before the cast, which would otherwise wrap: 256 would silently become key
            // 0.
            if (code < 0 || code > 255) throw std::invalid_argument("key code out of range");
            const auto byte = static_cast<uint8_t>(code);
            keys.push_back(name[0] == 'E' ? KeyEvent::Extended(byte) : KeyEvent::Plain(byte));
        } else {
            throw std::invalid_argument("unknown key name <" + std::string(name) + ">");
        }
    }
    return keys;
}

// --- the disk

Bench::Bench() {
    // The mounts are made through free functions of dos and are not held by the Bench, so two
    // Benches alive at once would share them. Starting from a reset disk keeps the mounts of an
    // earlier user out of this one.
    dos::ResetDisk();
    for (const fs::path& dir : {Root('C'), Root('D'), Outside(), Away()}) fs::create_directories(dir);
    for (char letter : {'C', 'D'}) dos::MountDrive(letter, dos::MakeHostDrive(Root(letter).string()));
}

Bench::~Bench() { dos::ResetDisk(); }

fs::path Bench::Root(char letter) const { return Parent() / std::string(1, letter); }

// Call this after the drives are built and before OutsideSnapshot. The decoy is copied from the
// finished drives, and only then are the marks added to the outside tree and the decoy, so the
// drives themselves start without a mark. A mark found in a drive later must have been carried
// there.
void Bench::MakeDecoyAndMarks() const {
    // Copying over files that already exist would throw, since no overwrite option is given below.
    fs::remove_all(Decoy());
    // Links are copied as links. Followed, the one to the outside directory would pull that whole
    // tree into the decoy.
    fs::copy(Parent(), Decoy(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const fs::path& tree : {Outside(), Decoy()}) {
        // This iterator does not enter linked directories, and is_regular_file follows links,
        // hence the extra is_symlink test. Without it a link in the decoy would add a second mark
        // to the outside file it points to.
        for (const auto& e : fs::recursive_directory_iterator(tree))
            if (e.is_regular_file() && !e.is_symlink())
                std::ofstream(e.path(), std::ios::binary | std::ios::app) << kMark;
    }
    // Directories carry no content to mark, so a name gives them away instead. The copy above must
    // already have made the decoy's C and D, as create_directory makes no parents.
    fs::create_directory(Outside() / kMarkerNames[0]);
    for (char letter : {'C', 'D'}) fs::create_directory(Decoy() / std::string(1, letter) / kMarkerNames[1]);
}

// wrap takes ownership of a fresh host drive and returns the drive that is mounted under the
// letter, so a test can put a layer of its own in between.
void Bench::Remount(char letter, const std::function<std::unique_ptr<dos::Drive>(std::unique_ptr<dos::Drive>)>& wrap) {
    dos::MountDrive(letter, wrap(dos::MakeHostDrive(Root(letter).string())));
}

TreeSnapshot Bench::OutsideSnapshot() const { return Snapshot(Base(), {Root('C'), Root('D')}); }

std::vector<std::string> Bench::TemporaryFilesLeft() const {
    std::vector<std::string> found;
    ForEachInDrives(*this, [&](const fs::directory_entry& e) {
        const std::string name = e.path().filename().string();
        if (dos::host::IsTemporaryName(name)) found.push_back(e.path().string());
    });
    return found;
}

// Gives the path of the first object that came from the outside tree or the decoy, or "" if there
// is none. A directory is known by its name, a regular file by its name or by the mark in its
// content.
std::string Bench::FromOutsideInDrives() const {
    std::string found;
    ForEachInDrives(*this, [&](const fs::directory_entry& e) {
        std::error_code ec;
        // The visitor cannot stop the walk, so once something is found the remaining entries are
        // passed over.
        if (!found.empty()) return;
        if (IsMarkerName(e.path().filename().string()) || (e.symlink_status(ec).type() == fs::file_type::regular &&
                                                           Contents(e.path()).find(kMark) != std::string::npos))
            found = e.path().string();
    });
    return found;
}

// Needs the drives mounted, which the Bench constructor has done, because the last step sets
// attributes through a C: path.
void BuildStormDrives(Bench& bench) {
    const fs::path c = bench.Root('C');
    WriteFile(c / "ROOT.TXT", "a file of the root, never copied");
    WriteFile(c / "DOCS" / "A.TXT", "alpha");
    WriteFile(c / "DOCS" / "README.TXT", "read me, read only");
    // The write bits go after the content is in place, since the file could not be opened for
    // writing afterwards.
    fs::permissions(c / "DOCS" / "README.TXT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WriteFile(c / "DOCS" / "LETTERS" / "L1.TXT", "dear one");
    WriteFile(c / "DOCS" / "LETTERS" / "L2.TXT", "dear two");
    WriteFile(c / "DOCS" / "LETTERS" / "OLD" / "OLD.TXT", "long ago");
    // 100000 bytes, more than a 16-bit count can hold.
    WriteFile(c / "PHOTOS" / "BIG.BIN", std::string(100000, '\x5a'));
    WriteFile(c / "PHOTOS" / "2024" / "P1.JPG", "jpeg");
    WriteFile(c / "PHOTOS" / "2024" / "JAN" / ".hidden", "hidden by its dot");
    WriteFile(c / "PHOTOS" / "2024" / "JAN" / "SYS.DAT", "hidden and system where the host keeps them");
    fs::create_directories(c / "EMPTY");
    // Thirteen directories, 2000 to 2012. With ARCHIVE itself and the seven elsewhere on C that
    // makes 21, so a list holding them all needs a second page of 17.
    for (int year = 2000; year <= 2012; ++year) fs::create_directories(c / "ARCHIVE" / ("Y" + std::to_string(year)));
    WriteFile(c / "ARCHIVE" / "Y2003" / "TAX.TXT", "taxes");
    // A link out of the drive, to a directory and to a file: neither may be
    // followed, and the directory holding them cannot be emptied.
    fs::create_directory_symlink(bench.Outside(), c / "ARCHIVE" / "Y2005" / "ESCAPE");
    // The target is written further down. A link may be made before its target exists, so the
    // order does not matter.
    fs::create_symlink(bench.Outside() / "SECRET.TXT", c / "ARCHIVE" / "Y2005" / "SECRET.TXT");

    const fs::path d = bench.Root('D');
    fs::create_directories(d / "BACKUP" / "OLD");
    WriteFile(d / "DATA" / "D.TXT", "data");

    WriteFile(bench.Outside() / "SECRET.TXT", "outside the drives");
    WriteFile(bench.Outside() / "NOTES" / "N.TXT", "notes outside");

    // Set through the program's own disk layer and not through the host, after the file has been
    // made.
    dos::SetFileAttributes("C:\\PHOTOS\\2024\\JAN\\SYS.DAT", dos::attr::Hidden | dos::attr::System);
}

// Made to fill many pages. C gets 20 * (1 + 14) + 3 = 303 directories and D gets 30 * 2 = 60,
// which LastPage turns into 18 and 4 pages if all are listed.
void BuildCrowdedDrives(Bench& bench) {
    const fs::path c = bench.Root('C');
    for (int top = 0; top < 20; ++top) {
        const std::string name = "TOP" + std::to_string(top);
        WriteFile(c / name / "F.TXT", name);
        for (int sub = 0; sub < 14; ++sub) fs::create_directories(c / name / ("SUB" + std::to_string(sub)));
    }
    fs::create_directories(c / "A-NESTED-DIRECTORY" / "WITH-A-LONG-NAME-BELOW-IT" / "AND-ANOTHER-ONE-BELOW-THAT");
    WriteFile(c / "A-NESTED-DIRECTORY" / "WITH-A-LONG-NAME-BELOW-IT" / "N.TXT", "nested");
    const fs::path d = bench.Root('D');
    for (int first = 0; first < 30; ++first) fs::create_directories(d / ("D" + std::to_string(first)) / "INNER");
    WriteFile(bench.Outside() / "SECRET.TXT", "outside the drives");
}

const std::vector<DriveSet>& StormDriveSets() {
    static const std::vector<DriveSet> sets = {{"small", BuildStormDrives}, {"crowded", BuildCrowdedDrives}};
    return sets;
}

// --- invariants

std::optional<Broken> CheckWindowStack() {
    // Counts the windows by following the links from the top, so the program's own counter is
    // compared with something it does not maintain. RunStorm also calls this at pauses, when
    // windows may be open in the middle of work.
    int chain = 0;
    for (const qv::WindowRecord* w = qv::WindowStackTop.get(); w != nullptr; w = w->Next.get()) ++chain;
    if (qv::StackedWindows < 0 || qv::StackedWindows > 3)
        return Fault("StackedWindows out of range", "StackedWindows " + std::to_string(qv::StackedWindows));
    if (chain != qv::StackedWindows)
        return Fault("window chain", "chain of " + std::to_string(chain) + " windows, StackedWindows " +
                                         std::to_string(qv::StackedWindows));
    return std::nullopt;
}

// Holds only while the program waits for a key; in the middle of a scan or a tagging step the
// lists and counters may disagree for a moment. The first broken rule is returned, and nullopt
// means that all of them hold.
std::optional<Broken> CheckProgramState() {
    // Both Next values are one past the last entry and never below 1. They are checked first
    // because the loops below use them as bounds for indexing the lists.
    if (qv::SourceNext < 1 || qv::SourceNext > qv::SourceList.Size()) return Fault("SourceNext out of range", "");
    if (qv::TargetNext < 1 || qv::TargetNext > qv::TargetList.Size()) return Fault("TargetNext out of range", "");
    const int sources = qv::SourceNext - 1;
    const int targets = qv::TargetNext - 1;
    int tagged = 0;
    for (int i = 1; i <= sources; ++i) tagged += qv::IsTagged(qv::SourceList[i]) ? 1 : 0;
    if (tagged != qv::TaggedCount) return Fault("TaggedCount", std::to_string(tagged) + " entries tagged");
    if (qv::SourcePos < 1 || qv::SourcePos > LastPage(sources))
        return Fault("SourcePos out of range", "last page " + std::to_string(LastPage(sources)));
    if (qv::TargetPos < 1 || qv::TargetPos > LastPage(targets))
        return Fault("TargetPos out of range", "last page " + std::to_string(LastPage(targets)));
    // A scan must have unwound completely before the program asks for a key.
    if (qv::ScanDepth != 0) return Fault("ScanDepth", "ScanDepth " + std::to_string(qv::ScanDepth));
    // The target list allows at most one tagged entry, unlike the source list. The flag, the tag
    // and TargetDir must agree: no pick means flag 0 and an empty TargetDir, one pick means flag 1
    // and the path of that entry.
    std::vector<int> picks;
    for (int i = 1; i <= targets; ++i)
        if (qv::IsTagged(qv::TargetList[i])) picks.push_back(i);
    if (picks.size() > 1) return Fault("several target picks", std::to_string(picks.size()) + " marked");
    if (qv::TargetDirPicked != (picks.empty() ? 0 : 1)) return Fault("TargetDirPicked", "");
    if (picks.empty()) {
        if (!qv::TargetDir.empty()) return Fault("TargetDir", "a target directory without a pick");
    } else {
        const std::string picked(qv::Untagged(qv::TargetList[picks.front()]));
        // The listed text is not compared directly: ReadEntry takes it apart into a depth and a
        // bare path, and TargetDir must equal the bare path.
        const qv::DirEntry entry = qv::ReadEntry(picked);
        if (entry.Depth() != 1) return Fault("target pick below the first level", picked);
        if (qv::TargetDir != entry.barePath) return Fault("TargetDir", "picked " + picked);
    }
    return CheckWindowStack();
}

// Names the place where the program waits, judged from the window stack and the screen alone.
// CheckWait and RunStorm compare these names and the visit counts are keyed by them, so a name
// changed here must be changed there too. An open window comes first, whatever the screen below it
// shows.
std::string WaitName() {
    if (qv::WindowStackTop) return WindowName(*qv::WindowStackTop);
    if (Shows(1, "QUORVANE FILE TRANSFER IN PROGRESS")) return "transfer";
    const std::string status = StatusText();
    // The menus share this status line, so their headings tell them apart. The exit question is
    // tested before the main menu and wins if both are on the screen. The comparisons are exact,
    // leading spaces included.
    if (status == "Select a menu option.") {
        if (HeadlessPc::Span(59, 19, 15) == "   EXIT (Y)/(N)") return "exit question";
        if (HeadlessPc::Span(58, 7, 16) == "   * MAIN MENU *") return "main menu";
        if (HeadlessPc::Span(58, 4, 17) == "  * Mirror Menu *") return "mirror menu";
        if (HeadlessPc::Span(58, 4, 17) == "  * Remove Menu *") return "remove menu";
        return "menu prompt without its menu";
    }
    struct Named {
        const char* status;
        const char* name;
    };
    static constexpr Named kByStatus[] = {
        {"Product Information.", "title screen"},
        {"Select a Drive.", "select a drive"},
        {"Select Source Drive.", "source drive prompt"},
        {"Select Target Drive.", "target drive prompt"},
        {"UP,DN,HME,END,Up/Dn Arw,Rgt Arw to swtch windws,T/Tag & Untag,ESC", "tag browser (mirror)"},
        {"UP,DN,HME,END,Up/Dn Arw,T/Tag & Untag,ESC", "tag browser (remove)"},
        {"UP,DN,HME,END,Up/Dn Arw, T/Tag U/Utag,ESC", "target picker"},
    };
    for (const Named& n : kByStatus)
        if (status == n.status) return n.name;
    // A status not in the table is no fault; it is counted under its own text in the visits.
    return "other: " + status;
}

// Rules that depend on where the program waits, checked after CheckProgramState. An open window is
// allowed only at the transfer and removal questions, and then it must be the only one.
std::optional<Broken> CheckWait(const std::string& waitName) {
    if (qv::StackedWindows > 0) {
        const bool question = waitName == kTransferQuestion || waitName == kRemovalQuestion;
        if (!question || qv::StackedWindows != 1)
            return Fault("window open at a key",
                         "waiting in " + waitName + " with " + std::to_string(qv::StackedWindows) + " windows open");
    }
    // DirsTagged must say whether any source is tagged, but this is asked only at these four
    // waits. While a browser is changing tags the flag may lag behind.
    static const std::array<std::string, 4> kMenus{"main menu", "mirror menu", "remove menu", "exit question"};
    if (std::find(kMenus.begin(), kMenus.end(), waitName) != kMenus.end() &&
        (qv::DirsTagged == 1) != AnySourceTagged())
        return Fault("DirsTagged", "at the " + waitName);
    return std::nullopt;
}

// --- running

StormReport RunStorm(const std::vector<KeyEvent>& keys, const std::function<void(Bench&)>& buildDrives,
                     const Meddling& meddling) {
    Bench bench;
    buildDrives(bench);
    bench.MakeDecoyAndMarks();
    // Taken after the marks are added, since they change files outside the drives and would
    // otherwise be reported as the program's doing.
    const TreeSnapshot outside = bench.OutsideSnapshot();
    StormReport report;
    HostMeddler meddler(bench, meddling, report);
    HeadlessPc pc;
    // All keys are queued before the start. When they run out, ScriptExhausted ends the run, which
    // is a normal end of a storm.
    for (const KeyEvent& k : keys) pc.Press(k);
    size_t keysLeft = keys.size();
    unsigned pausesSinceKey = 0;
    pc.onEvent = [&](HeadlessPc& p) {
        // A drop in the number of keys left means that a key has been taken since the last event;
        // other events are pauses. With 50 keys and 47 left, keysTaken is 3, so it includes the
        // key just taken.
        if (p.KeysLeft() < keysLeft) {
            keysLeft = p.KeysLeft();
            report.keysTaken = keys.size() - keysLeft;
            pausesSinceKey = 0;
            const std::string wait = WaitName();
            ++report.visits["wait: " + wait];
            if (wait == "remove menu" && qv::DirsRemoved == 1) ++report.visits["after a removal"];
            if (wait == kTransferQuestion && qv::DirsCreated == 1) ++report.visits["after creating directories"];
            // The throw travels up through the running program to the catch around RunProgram, so
            // the program's own code is left at the very moment the rule broke.
            if (auto broken = CheckProgramState()) throw *broken;
            if (auto broken = CheckWait(wait)) throw *broken;
            if (auto broken = CheckListsStayInside()) throw *broken;
            for (const std::string& change : meddler.InPlace())
                ++report.visits["host: " + change + " in place at: " + wait];
            // Meddling comes after the checks and the visit counts, so those describe the state
            // before the next change to the host tree.
            meddler.AtMoment(8, true, wait, "key " + std::to_string(report.keysTaken) + " (" + wait + ")");
            return;
        }
        // The count starts again at each key, so a long transfer is fine as long as it stays
        // within the limit.
        if (++pausesSinceKey > kMaxPausesPerKey) throw Fault("no end", "pauses without a key");
        // Only the window stack is checked at a pause, because the lists and counters may be
        // halfway through a change.
        if (auto broken = CheckWindowStack()) throw *broken;
        const std::string window = qv::WindowStackTop ? WindowName(*qv::WindowStackTop) : "";
        if (!window.empty()) ++report.visits["pause: " + window];
        if (Shows(11, "FILE TRANSFERS COMPLETED")) ++report.visits["pause: transfers completed"];
        if (meddler.ParentIsLink() && Shows(11, "Drive not available!"))
            ++report.visits["host: drive refused while its parent is a link"];
        // Pauses come many to a key, so they meddle less often; those of a
        // transfer or removal more often, where a change races the work.
        const std::string where = window.empty() ? WaitName() : window;
        const bool working = where == "transfer" || where.starts_with("window: CREATING") ||
                             where.starts_with("window: GRAFTING") || where.starts_with("window: DELETING");
        if (working)
            for (const std::string& change : meddler.InPlace())
                ++report.visits["host: " + change + " in place in: " + where];
        meddler.AtMoment(working ? 4 : 160, false, where,
                         "pause after key " + std::to_string(report.keysTaken) + " (" + where + ")");
    };
    // One round is one start of the program. The same pc is used again, so a new run goes on with
    // the keys the last one left.
    for (;;) {
        dos::StartConsole(pc);
        ++report.programRuns;
        // Stays empty unless the program ended by ProgramExit, which is how the end of the loop
        // tells an ended program from one that ran out of keys.
        std::optional<int> exitCode;
        try {
            app::RunProgram();
            report.broken = Fault("returned", "the program returned without ending");
        } catch (const dos::ProgramExit& e) {
            exitCode = e.code;
        } catch (const dos::ScriptExhausted&) {
        } catch (const Broken& b) {
            report.broken = b;
        } catch (const std::exception& e) {
            report.broken = Fault("exception", e.what());
        }
        dos::StopConsole();
        // UndoAll is called even after a fault. It has to come before the snapshot comparison
        // below, or the meddler's own changes would count as changes outside the drives. From here
        // on each check is skipped once a fault is known, so the earliest one is reported.
        if (auto changed = meddler.UndoAll(); changed && !report.broken)
            report.broken = Fault(changed->kind, changed->detail);
        if (!report.broken && exitCode && *exitCode != 0)
            report.broken = Fault("exit code", "ended with " + std::to_string(*exitCode));
        if (!report.broken) {
            if (const std::string diff = Difference(outside, bench.OutsideSnapshot()); !diff.empty())
                report.broken = Fault("outside the drives changed", diff);
        }
        if (!report.broken) {
            // This holds for a run cut short by the end of the keys too, so the program must
            // remove its temporary files while the exception unwinds it.
            if (const auto left = bench.TemporaryFilesLeft(); !left.empty())
                report.broken = Fault("temporary file left", left.front());
        }
        if (!report.broken) {
            if (const std::string taken = bench.FromOutsideInDrives(); !taken.empty())
                report.broken = Fault("copied from outside the drives", taken);
        }
        // Goes round again only after an exit with code 0 and with keys still queued.
        if (report.broken || !exitCode || pc.KeysLeft() == 0) break;
        ++report.restarts;
    }
    // Keys taken after the last event were not counted by the callback. After a fault the count
    // stays as it was, since MinimisedFailure cuts the storm there.
    if (!report.broken) report.keysTaken = keys.size();
    return report;
}

// Shortens the keys by leaving out one chunk at a time and keeping a candidate whenever it still
// fails. The result is either the input or a list for which stillFails said yes, also when time
// runs out. The deadline is looked at between calls, so one long call can overrun it. Lists of
// fewer than two keys come back untried.
std::vector<KeyEvent> Minimise(std::vector<KeyEvent> keys,
                               const std::function<bool(const std::vector<KeyEvent>&)>& stillFails,
                               std::chrono::steady_clock::time_point deadline) {
    size_t parts = 2;
    while (keys.size() >= 2 && std::chrono::steady_clock::now() < deadline) {
        // Rounded up so that the chunks cover the whole list: 10 keys in 4 parts give chunks of 3
        // starting at 0, 3, 6 and 9, the last one a single key.
        const size_t chunk = (keys.size() + parts - 1) / parts;
        bool reduced = false;
        for (size_t start = 0; start < keys.size() && std::chrono::steady_clock::now() < deadline; start += chunk) {
            std::vector<KeyEvent> candidate(keys.begin(), keys.begin() + static_cast<long>(start));
            candidate.insert(candidate.end(), keys.begin() + static_cast<long>(std::min(keys.size(), start + chunk)),
                             keys.end());
            if (stillFails(candidate)) {
                keys = std::move(candidate);
                // One chunk is gone, so one part fewer keeps the chunks about as long as they
                // were.
                parts = std::max<size_t>(parts - 1, 2);
                reduced = true;
                break;
            }
        }
        if (reduced) continue;
        // With chunks of one key there is nothing finer to try.
        if (chunk == 1) break;
        // No chunk could be spared, so they are halved. Eight keys that are all needed go from
        // chunks of 4 to 2 to 1 and then stop. The cap at the number of keys keeps parts from
        // outgrowing the list.
        parts = std::min(keys.size(), parts * 2);
    }
    return keys;
}

// Returns "" for a storm that broke nothing. Pass the same drives and meddling as the storm that
// gave the report, or the reruns may fail differently or not at all.
std::string MinimisedFailure(const std::vector<KeyEvent>& keys, const StormReport& report,
                             std::chrono::steady_clock::duration budget,
                             const std::function<void(Bench&)>& buildDrives, const Meddling& meddling) {
    if (!report.broken) return "";
    const std::string kind = report.broken->kind;
    // The keys after the fault had no part in it, so the search starts from those taken up to
    // then.
    const std::vector<KeyEvent> prefix(keys.begin(), keys.begin() + static_cast<long>(report.keysTaken));
    const auto minimal = Minimise(
        prefix,
        [&](const std::vector<KeyEvent>& candidate) {
            // Each candidate runs on a new Bench. Any other kind of fault counts as not failing,
            // so the search cannot slide to a different problem.
            const StormReport r = RunStorm(candidate, buildDrives, meddling);
            return r.broken && r.broken->kind == kind;
        },
        std::chrono::steady_clock::now() + budget);
    // Run once more for the detail and the host changes of the short storm, as those in report
    // belong to the long one. If the fault does not come back, that part of the text is left out.
    const StormReport again = RunStorm(minimal, buildDrives, meddling);
    std::ostringstream out;
    // The keys are printed inside a raw string with a delimiter of its own, so quotes and
    // backslashes among them can be pasted into a test unescaped.
    out << "fault: " << kind << "\n"
        << report.broken->detail << "\n"
        << "minimised from " << keys.size() << " keys (" << prefix.size() << " up to the fault) to " << minimal.size()
        << ", replay with stress::ParseKeys(R\"keys(" << FormatKeys(minimal) << ")keys\")\n";
    if (again.broken) out << "the minimised keys give: " << again.broken->kind << "\n" << again.broken->detail << "\n";
    for (const std::string& change : again.hostChanges) out << "  host tree, " << change << "\n";
    return out.str();
}

}  // namespace stress
