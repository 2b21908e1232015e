// What the Windows platform files find when they look at a file (file_info.h): the facts a
// handle tells, and a look at a path, or at a name in an open folder, through a handle opened
// for its attributes alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_info.h"

namespace roriza::windows {

// What a handle tells of its file.
struct HandleFacts {
  uint64_t volume = 0;
  uint64_t index = 0;
  DWORD attributes = 0;
  DWORD links = 1;
  int64_t size = 0;
  FILETIME written = {};
  LARGE_INTEGER changed = {};  // the last change of its data or its facts, zero where none is told
  bool device = false;         // not a file on a disk: the console, NUL, a pipe
};

// The facts of an open handle; false (errno set) when the system tells none.
bool describe(HANDLE handle, HandleFacts& facts);
// The record of a look: a reparse point (a junction or a symbolic link) is a link, a device is
// neither file nor folder; the permissions are 0444 for a read-only file, else 0666 (0777 for a
// folder or a link); no owner, no status change time, and the last-write time in whole seconds.
FileInfo file_info_of(const HandleFacts& facts);
// Looks at the file at the full path `path`; the reparse point itself where `follow` is false.
bool look(const std::wstring& path, bool follow, FileInfo& info);
// Looks at `name` (stored bytes, "." for the folder itself) in the open folder `folder`, through
// the folder's handle; the reparse point itself where `follow` is false.
bool look_in(HANDLE folder, const char* name, bool follow, FileInfo& info);

}  // namespace roriza::windows
