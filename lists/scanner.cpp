#include "lists/scanner.h"

#include "lists/state.h"
#include "platform/disk/dos.h"

namespace qv {
namespace {

// Every kind of entry: read-only, hidden, system, volume label, directory,
// archive.
constexpr uint8_t kEveryEntry = 0x3F;

struct ListSide {
    DirList& list;
    uint16_t& next;
};

ListSide SideOf(Side side) {
    if (side == Side::Source) return {SourceList, SourceNext};
    return {TargetList, TargetNext};
}

// A directory with nothing but read-only, hidden or system beside its
// directory bit (10h to 16h), and not "." or ".." or another dot-name. The
// range test on the whole byte leaves out archived directories and those
// with all three of read-only, hidden and system.
bool IsListedDirectory(const dos::SearchRec& rec) {
    return rec.attr >= 0x10 && rec.attr <= 0x16 && !rec.name.empty() && rec.name.front() != '.';
}

// One level of the scan, with its own path and search record; returns
// when the level is done or a directory finds the list full. The scan stops
// at the first directory left out, not at the last one stored, so that a
// drive of exactly as many directories as the list holds is not called cut.
ScanEnd ScanLevel(const std::string& path, ListSide side, const ScanLog& log) {
    ++ScanDepth;
    ScanEnd end = ScanEnd::Complete;
    dos::SearchRec rec;
    for (dos::FindFirst(path + "\\*.*", kEveryEntry, rec); dos::DosError() == dos::status::Ok; dos::FindNext(rec)) {
        if (!IsListedDirectory(rec)) continue;
        if (side.next > side.list.Capacity()) {
            end = ScanEnd::ListFull;
            break;
        }
        const std::string sub = path + "\\" + rec.name;
        // ScanDepth is 8-bit: 256 levels down it wraps to 0, where the log
        // line goes unindented.
        log(std::string(ScanDepth > 0 ? ScanDepth - 1u : 0u, ' ') + rec.name);
        side.list[side.next] = sub;
        side.list.identity[side.next] = rec.id;
        ++side.next;
        end = ScanLevel(sub, side, log);
        if (end == ScanEnd::ListFull) break;
    }
    --ScanDepth;
    return end;
}

}  // namespace

void ClearList(Side side) {
    const ListSide s = SideOf(side);
    const char* marker = side == Side::Source ? "~ " : "~";
    for (int i = 1; i <= s.list.Size(); ++i) {
        s.list[i] = marker;
        s.list.identity[static_cast<size_t>(i)] = {};
    }
    s.next = 1;
    if (side == Side::Source) TaggedCount = 0;
}

ScanEnd ScanDirectories(const std::string& root, Side side, const ScanLog& log) {
    return ScanLevel(root, SideOf(side), log);
}

}  // namespace qv
