// The Windows attributes that permission bits of the platform interface stand for, for the
// Windows platform files: no write bit is read-only, and the bits of set-user-ID, set-group-ID
// and sticky (which have no meaning here) carry hidden, system and archive.
#pragma once

#include <windows.h>

#include "platform/file_info.h"

namespace roriza::windows {

inline constexpr Permissions HIDDEN_BIT = 04000;
inline constexpr Permissions SYSTEM_BIT = 02000;
inline constexpr Permissions ARCHIVE_BIT = 01000;

// The attributes of `permissions`; FILE_ATTRIBUTE_NORMAL where there are none.
inline DWORD attributes_of_permissions(Permissions permissions) {
  DWORD attributes = 0;
  if ((permissions & WRITE_PERMISSIONS) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if ((permissions & HIDDEN_BIT) != 0) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((permissions & SYSTEM_BIT) != 0) attributes |= FILE_ATTRIBUTE_SYSTEM;
  if ((permissions & ARCHIVE_BIT) != 0) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace roriza::windows
