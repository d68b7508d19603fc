#include "lists/scanner.h"

#include <utility>

#include "lists/state.h"
#include "platform/disk/dos.h"

namespace qv {
namespace {

// The range test on the whole attribute byte (10h to 16h) leaves out
// archived directories and those with all three of read-only, hidden and
// system.
bool Listed(std::string_view name, uint8_t attributes) {
    return attributes >= 0x10 && attributes <= 0x16 && !name.empty() && name.front() != '.';
}

struct ListSide {
    DirList& list;
    uint16_t& next;
};

ListSide SideOf(Side side) {
    if (side == Side::Source) return {SourceList, SourceNext};
    return {TargetList, TargetNext};
}

// Every file of dir and below, and every directory below it that the scan
// would have entered, into out: what a full list leaves out.
void CountLeftOut(const std::string& dir, DirFigures& out) {
    dos::SearchRec rec;
    dos::FindFirst(dir + "\\*.*", dos::attr::Every, rec);
    out.files += static_cast<uint32_t>(rec.unnamableFiles.size() + rec.unreachable.size());
    out.dirs += static_cast<uint32_t>(rec.unnamableDirs.size());
    for (; dos::DosError() == dos::status::Ok; dos::FindNext(rec)) {
        if (IsListedDirectory(rec)) {
            ++out.dirs;
            CountLeftOut(dir + "\\" + rec.name, out);
        } else if ((rec.attr & (dos::attr::Directory | dos::attr::Volume)) == 0) {
            ++out.files;
        }
    }
}

// One level of the scan, with its own path and search record. The list is
// full at the first directory left out, not at the last one stored, so
// that a drive of exactly as many directories as the list holds is not
// called cut; from there every level only counts.
ScanEnd ScanLevel(const std::string& path, ListSide side, const ScanLog& log) {
    ++ScanDepth;
    ScanEnd end = ScanEnd::Complete;
    dos::SearchRec rec;
    for (dos::FindDirectories(path + "\\*.*", rec); dos::DosError() == dos::status::Ok; dos::FindNext(rec)) {
        if (!IsListedDirectory(rec)) continue;
        const std::string sub = path + "\\" + rec.name;
        if (end == ScanEnd::ListFull || side.next > side.list.Capacity()) {
            end = ScanEnd::ListFull;
            DirList::LeftOut tree{sub, {1, 0}};
            CountLeftOut(sub, tree.figures);
            side.list.leftOut.push_back(std::move(tree));
            continue;
        }
        // ScanDepth is 8-bit: 256 levels down it wraps to 0, where the log
        // line goes unindented.
        log(std::string(ScanDepth > 0 ? ScanDepth - 1u : 0u, ' ') + rec.name);
        side.list[side.next] = sub;
        side.list.identity[side.next] = rec.id;
        ++side.next;
        if (ScanLevel(sub, side, log) == ScanEnd::ListFull) end = ScanEnd::ListFull;
    }
    --ScanDepth;
    return end;
}

}  // namespace

bool IsListedDirectory(const dos::SearchRec& rec) { return Listed(rec.name, rec.attr); }

void ClearList(Side side) {
    const ListSide s = SideOf(side);
    const char* marker = side == Side::Source ? "~ " : "~";
    for (int i = 1; i <= s.list.Size(); ++i) {
        s.list[i] = marker;
        s.list.identity[static_cast<size_t>(i)] = {};
    }
    s.list.leftOut.clear();
    s.next = 1;
    if (side == Side::Source) TaggedCount = 0;
}

ScanEnd ScanDirectories(const std::string& root, Side side, const ScanLog& log) {
    // The tree is listed ahead of the scan, several directories at once, so
    // that the scan's own listings find the disk's answers waiting.
    dos::WarmUp warm;
    warm.Tree(root + "\\", Listed);
    return ScanLevel(root, SideOf(side), log);
}

}  // namespace qv
