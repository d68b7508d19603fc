#pragma once
// Creating the tagged directories that are missing on the target drive.
#include <cstdint>
#include <map>
#include <string>

#include "mirror/creation_report.h"
#include "mirror/plan.h"

namespace qv {

// What creation did with a tagged directory missing on the target.
enum class DirCreation : uint8_t {
    Made,
    Grafted,     // made one level higher, its parent being missing
    GraftFound,  // "Directory Exists, No Graft Performed."
    TooLong,     // refused by the length check
    NotMade,     // "ERROR CREATING DIRECTORY"
};

// The outcome of every tagged directory that was missing, by its bare path;
// a tagged directory not in it was on the target already. The transfer
// learns from it where a directory's files may go.
using CreatedDirs = std::map<std::string, DirCreation>;

// Whether creation made a directory (or grafted one): the target drive was
// scanned again.
bool DirsMade(const CreatedDirs& created);

// Creates the missing directories and, when it made any, has report scan
// the target drive again. report: the windows and notices of the creation.
CreatedDirs CompareAndCreateDirs(const MirrorPlan& plan, CreationReport& report);
// One outcome for each missing directory found: its size is NewDirCount.
CreatedDirs CreateTargetDirs(const MirrorPlan& plan, CreationReport& report);

}  // namespace qv
