#pragma once
// DOS attributes of host objects: the read-only bit from the owner's write
// permission, hidden, system and archive from the user.DOSATTRIB extended
// attribute in the forms Samba writes (hex text, binary versions 1 to 5).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/disk/drive.h"

namespace dos::host {

inline constexpr uint8_t kStoredBits = attr::ReadOnly | attr::Hidden | attr::System | attr::Archive;

// The bits of a stored value; false when it is in no known form.
bool DecodeAttrib(const unsigned char* value, size_t size, uint8_t& stored);

// The value stored for name in dirFd (for dirFd itself when name is empty),
// read without opening the object and without following a final link.
bool ReadStored(int dirFd, const std::string& name, uint8_t& stored);

// Directory from the file type, read-only from the owner's write
// permission; hidden, system and archive from the stored value, or without
// one: archive for a file, hidden for a name beginning with ".".
uint8_t Attributes(mode_t mode, bool haveStored, uint8_t stored, std::string_view name);

// What to do where the file system keeps no extended attributes: refuse
// bits other than the defaults, or keep read-only alone.
enum class WithoutXattrs : uint8_t { Refuse, KeepReadOnly };

// Stores wanted (of kStoredBits) on the open object fd, whose mode is mode;
// the result must read back as asked (read-only alone under KeepReadOnly
// where nothing else can be stored), or the call fails.
DriveError StoreAttributes(int fd, mode_t mode, std::string_view name, uint8_t wanted,
                           WithoutXattrs without = WithoutXattrs::Refuse);

}  // namespace dos::host
