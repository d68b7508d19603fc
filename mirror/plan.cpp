/*
 * Turns the two directory lists into a self-contained plan, so later steps need neither list.
 */
#include "mirror/plan.h"

namespace qv {

MirrorPlan PlanMirror(const std::string& sourceRoot, const std::string& targetRoot, const std::string& targetDir,
                      const DirList& source, int sourceNext, const DirList& target, int targetNext, bool update) {
    // The values follow the member order of MirrorPlan; the two empty braces are tagged and
    // onTarget, filled below.
    MirrorPlan plan{sourceRoot, targetRoot, targetDir, {}, {}, source.leftOut, source.Capacity(), update};
    for (int i = 1; i < sourceNext; ++i)
        if (IsTagged(source[i])) plan.tagged.push_back(ReadEntry(source[i]).barePath);
    for (int i = 1; i < targetNext; ++i) plan.onTarget.insert(ReadEntry(target[i]).barePath);
    return plan;
}

}  // namespace qv
