/*
 * Turns what the system tells of an open handle into the portable FileInfo record. A look at a
 * path or at a name in an open folder first opens a handle, then both share one route: the facts
 * are read, the handle is closed, and the facts are converted. Reading and converting are separate
 * steps, so that a caller that already holds a handle can use them without opening the file again.
 */
#include "platform/windows/file_looks.h"

#include <cerrno>

#include "platform/windows/last_error.h"
#include "platform/windows/relative_files.h"

namespace roriza::windows {

namespace {

// A time of the system's (100 ns ticks since 1601) as seconds and nanoseconds since 1970.
FileTime unix_time(uint64_t ticks) {
  FileTime time;
  // The division rounds down from 1601, so the nanoseconds are never negative: the last tick
  // before 1970 gives -1 seconds and 999999900 nanoseconds.
  time.seconds = static_cast<int64_t>(ticks / 10000000ull) - 11644473600ll;
  time.nanoseconds = static_cast<int64_t>(ticks % 10000000ull) * 100;
  return time;
}

// Opens a path for looking at it only; the reparse point itself where `follow` is false.
HANDLE open_to_look(const std::wstring& path, bool follow) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it a look at a folder
  // would fail.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

}  // namespace

bool describe(HANDLE handle, HandleFacts& facts) {
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    facts.device = true;
    // GetFileType returns FILE_TYPE_UNKNOWN both for a failure and for a type it does not know;
    // only the last error tells them apart.
    return type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) {
    set_errno_from_last_error();
    return false;
  }
  facts.volume = data.dwVolumeSerialNumber;
  facts.index = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  facts.attributes = data.dwFileAttributes;
  facts.links = data.nNumberOfLinks;
  facts.size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  facts.written = data.ftLastWriteTime;
  // The change time, which a write sets even where the modification time is given back after it.
  FILE_BASIC_INFO basic;
  // A failure here does not fail the look: changed keeps the zero it was initialised with, and
  // file_info_of then leaves the record's change time at its default.
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
    facts.changed = basic.ChangeTime;
  return true;
}

FileInfo file_info_of(const HandleFacts& facts) {
  FileInfo info;
  if (facts.device) {
    info.kind = NodeKind::other;
    info.permissions = 0666;
  } else if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Tested before the directory bit, because a junction carries both attributes and would
    // otherwise pass for a plain folder.
    info.kind = NodeKind::link;
    info.permissions = 0777;
  } else if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = NodeKind::directory;
    info.permissions = 0777;
  } else {
    info.kind = NodeKind::regular;
    info.permissions = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  }
  info.device = facts.volume;
  info.index = facts.index;
  info.links = facts.links;
  info.size = facts.size;
  info.modified = unix_time((static_cast<uint64_t>(facts.written.dwHighDateTime) << 32) |
                            facts.written.dwLowDateTime);
  if (facts.changed.QuadPart != 0) info.changed = unix_time(facts.changed.QuadPart);
  return info;
}

namespace {

// Describes the handle opened to look and closes it.
bool look_through(HANDLE handle, FileInfo& info) {
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return false;
  }
  HandleFacts facts;
  bool ok = describe(handle, facts);
  // Closed before the result is tested, so that the handle is released on both outcomes.
  CloseHandle(handle);
  if (!ok) return false;
  info = file_info_of(facts);
  return true;
}

}  // namespace

bool look(const std::wstring& path, bool follow, FileInfo& info) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return look_through(open_to_look(path, follow), info);
}

bool look_in(HANDLE folder, const char* name, bool follow, FileInfo& info) {
  std::wstring wide;
  if (!relative_name(name, wide)) return false;
  RelativeOpen how;
  how.follow = follow;
  return look_through(open_relative(folder, wide, how), info);
}

}  // namespace roriza::windows
