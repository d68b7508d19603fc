#include "mirror/create_dirs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/dos_status.h"

namespace qv {
namespace {

// The target directory followed by the bare path may be at most this long.
constexpr size_t kMaxTargetPath = 62;
// A graft is tried only while the target drive has more than this free.
constexpr int64_t kGraftFreeBytes = 40;

// The current drive has room for a graft, or does not say what it has.
bool RoomToGraft() {
    const int64_t free = dos::DiskFree(0);
    return free > kGraftFreeBytes || free == dos::kSpaceNotReported;
}

// The tagged source directories whose target path (targetDir followed by
// the bare path) is not in the target list, as bare paths, in list order.
std::vector<std::string> MissingDirs(const MirrorPlan& plan) {
    std::vector<std::string> missing;
    for (const std::string& bare : plan.tagged)
        if (!plan.onTarget.contains(plan.targetDir + bare)) missing.push_back(bare);
    return missing;
}

// Every attempt after the first starts again from the root of the current
// drive, in case a failed step left another directory current.
int MakeDirFromRoot(std::string_view path) {
    dos::ChangeDirectory("\\");
    dos::ClearIoResult();  // the make tells
    return dos::MakeDirectoryStatus(path);
}

// Makes the target drive current with its root as the current directory.
// When that fails twice, the program cannot go on.
bool EnterTargetRoot(const std::string& targetRoot) {
    const std::string root = targetRoot + "\\";
    return dos::ChangeDirectoryStatus(root) == dos::status::Ok || dos::ChangeDirectoryStatus(root) == dos::status::Ok;
}

// A bare path of two components or more; only such a path can be grafted.
bool HasParent(std::string_view barePath) { return barePath.find('\\', 1) != std::string_view::npos; }

// Where the directories go, and the creating window, open from one
// directory to the next until a graft closes it with its own windows.
struct Creation {
    const MirrorPlan& plan;
    CreationReport& report;
    bool windowOpen = false;
};

// Creates workPath one level higher, without its first component, directly
// under the root: its parent is missing and no target directory is picked.
// An existing directory there is no error; NotMade leaves the error to the
// caller.
DirCreation Graft(Creation& c, std::string& workPath) {
    workPath.erase(0, workPath.find('\\', 1));
    int code = dos::MakeDirectoryStatus(workPath);
    if (code != dos::status::Ok) code = MakeDirFromRoot(workPath);
    if (code != dos::status::Ok && code != dos::status::AccessDenied) {
        code = MakeDirFromRoot(workPath);
        if (code != dos::status::Ok) code = MakeDirFromRoot(workPath);
    }
    if (code == dos::status::Ok) {
        c.report.ShowGrafted(workPath);
        c.windowOpen = false;
        return DirCreation::Grafted;
    }
    if (code == dos::status::AccessDenied) {
        c.report.ShowGraftFound();
        return DirCreation::GraftFound;
    }
    return DirCreation::NotMade;
}

// Creates one missing directory, the target directory followed by its bare
// path, on the current (target) drive, or grafts it, or reports why it was
// not created.
DirCreation CreateTargetDir(Creation& c, const std::string& barePath) {
    std::string workPath = barePath;
    if (!c.windowOpen) {
        c.report.OpenCreating();
        c.windowOpen = true;
    }
    const std::string path = c.plan.targetDir + workPath;
    if (path.size() > kMaxTargetPath) {
        c.report.ShowTooLong(path);
        return DirCreation::TooLong;
    }
    c.report.ShowCreating(c.plan.targetRoot + path);
    int code = MakeDirFromRoot(path);
    if (code != dos::status::Ok) code = MakeDirFromRoot(path);
    if (code == dos::status::Ok) return DirCreation::Made;
    // A directory of one component has no level to go up to: its failure is
    // reported like any other.
    if (code == dos::status::PathNotFound && c.plan.targetDir.empty() && HasParent(workPath) && RoomToGraft()) {
        if (const DirCreation graft = Graft(c, workPath); graft != DirCreation::NotMade) return graft;
    }
    c.report.ShowCreateError();
    return DirCreation::NotMade;
}

}  // namespace

bool DirsMade(const CreatedDirs& created) {
    return std::any_of(created.begin(), created.end(), [](const auto& dir) {
        return dir.second == DirCreation::Made || dir.second == DirCreation::Grafted;
    });
}

CreatedDirs CreateTargetDirs(const MirrorPlan& plan, CreationReport& report) {
    const std::vector<std::string> newDirList = MissingDirs(plan);
    CreatedDirs created;
    if (!newDirList.empty()) {
        if (!EnterTargetRoot(plan.targetRoot)) {
            report.EndNoTargetRoot();
            return created;
        }
        report.CloseComparing();
        Creation c{plan, report};
        for (const std::string& dir : newDirList) created[dir] = CreateTargetDir(c, dir);
        if (c.windowOpen) report.CloseCreating();
    }
    // The source root names a drive that drive selection has entered
    // already; its status is of no interest.
    dos::ChangeDirectory(plan.sourceRoot);
    dos::ClearIoResult();
    if (newDirList.empty()) report.ShowNothingNew();
    return created;
}

CreatedDirs CompareAndCreateDirs(const MirrorPlan& plan, CreationReport& report) {
    report.ShowComparing();
    CreatedDirs created = CreateTargetDirs(plan, report);
    if (DirsMade(created)) report.RescanTarget(plan.targetRoot);
    return created;
}

}  // namespace qv
