// The one table that turns drive errors into the DOS codes of each call.
#include <algorithm>
#include <array>

#include "platform/disk/drive.h"

namespace dos {
namespace {

struct CallCodes {
    DosCall call;
    bool directoryCall;  // a missing last component is a missing path
    std::array<uint8_t, 6> codes;
    size_t count;
};

// The codes each call may give, as DOS lists them; an error outside a list
// becomes its last code. 57h lists 1 and 6; this layer also refuses with 5 a
// time it will not set. Rename (56h) lists 2, 3, 5 and 17.
constexpr CallCodes kCallCodes[] = {
    {DosCall::MakeDir, false, {3, 2, 5}, 3},
    {DosCall::RemoveDir, true, {16, 3, 2, 5}, 4},
    // Out of file handles, a directory is not missing: 4, as for the
    // calls that open.
    {DosCall::ChangeDir, true, {2, 4, 3}, 3},
    {DosCall::Create, false, {3, 2, 4, 5}, 4},
    {DosCall::Open, false, {3, 2, 12, 4, 26, 5}, 6},
    {DosCall::Close, false, {6}, 1},
    {DosCall::ReadWrite, false, {6, 5}, 2},
    {DosCall::Delete, false, {3, 2, 5}, 3},
    {DosCall::Attributes, false, {3, 2, 1, 5}, 4},
    // A host directory can refuse its listing, which no DOS disk does: that
    // is access denied, not a directory without files.
    {DosCall::FindFirst, false, {3, 2, 4, 5, 18}, 5},
    {DosCall::FindNext, false, {18}, 1},
    {DosCall::FileTime, false, {6, 5}, 2},
    {DosCall::Replace, false, {2, 3, 17, 5}, 4},
    // The drive check: a drive that cannot be selected, a root that is
    // gone, one that cannot be read.
    {DosCall::CheckDrive, true, {15, 3, 5}, 3},
    // Attributes and state of an open file, like its time (57h).
    {DosCall::OpenFileInfo, false, {6, 5}, 2},
    // A drive's commit: only its write-back can fail.
    {DosCall::Commit, true, {5}, 1},
    // The program's leftovers in a directory: the directory is missing, or
    // the files cannot be taken out.
    {DosCall::Leftovers, true, {3, 5}, 2},
};

int NaturalCode(DriveError error, bool directoryCall) {
    switch (error) {
        case DriveError::Ok: return status::Ok;
        case DriveError::NotFound: return directoryCall ? status::PathNotFound : status::FileNotFound;
        case DriveError::PathNotFound: return status::PathNotFound;
        case DriveError::IsDirectory:
        case DriveError::Exists:
        case DriveError::NotEmpty:
        case DriveError::Denied:
        case DriveError::DiskFull: return status::AccessDenied;
        case DriveError::TooManyFiles: return status::TooManyOpenFiles;
        default: return static_cast<int>(error);
    }
}

bool IsCritical(DriveError error) { return static_cast<int>(error) >= status::WriteProtected; }

}  // namespace

int DosErrorCode(DosCall call, DriveError error) {
    if (error == DriveError::Ok) return status::Ok;
    if (IsCritical(error)) return static_cast<int>(error);
    for (const CallCodes& c : kCallCodes) {
        if (c.call != call) continue;
        const int code = NaturalCode(error, c.directoryCall);
        const auto end = c.codes.begin() + static_cast<long>(c.count);
        return std::find(c.codes.begin(), end, code) != end ? code : c.codes[c.count - 1];
    }
    return status::GeneralFailure;
}

}  // namespace dos
