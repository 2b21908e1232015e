// The date-time and attributes of an extracted file on Windows. The DOS date-time is the file's
// last-write time, read as local time of the receiver's zone; the four DOS attributes are the
// file's own. A mode here carries them: no write bit for read-only, and the bits of set-user,
// set-group and sticky for hidden, system and archive (the descriptor calls apply them so).
#include "platform/file_metadata.h"

#include <windows.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/file_handle.h"
#include "platform/windows/last_error.h"
#include "platform/windows/mode_attributes.h"
#include "platform/windows/open_descriptor.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr uint16_t DOS_READ_ONLY = 0x01;
inline constexpr uint16_t DOS_HIDDEN = 0x02;
inline constexpr uint16_t DOS_SYSTEM = 0x04;
inline constexpr uint16_t DOS_ARCHIVE = 0x20;
using windows::ARCHIVE_BIT;
using windows::HIDDEN_BIT;
using windows::SYSTEM_BIT;

FILETIME file_time(std::time_t time) {
  uint64_t ticks = (static_cast<uint64_t>(time) + 11644473600ull) * 10000000ull;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

// Looks at the name without following a reparse point in its place.
bool look_at_name(const std::string& host, FileInfo& info) {
  return look_at_path(host, false, info);
}

}  // namespace

Permissions creation_permissions(bool directory) {
  return directory ? 0777 : 0666;
}

uint32_t get_file_datetime(const char* dos_path) {
  FileInfo info;
  if (!look_at_name(host_path(dos_path), info) || info.kind != NodeKind::regular) return 0;
  return dos_time_from_host(static_cast<std::time_t>(info.modified.seconds));
}

int set_open_file_datetime(int fd, uint32_t date_time) {
  FILETIME time = file_time(host_time_from_dos(date_time));
  return SetFileTime(windows::handle_of(fd), nullptr, &time, &time) ? 0 : -1;
}

int set_file_datetime(const char* dos_path, uint32_t date_time) {
  FileInfo info;
  std::string host = host_path(dos_path);
  if (!look_at_name(host, info) || info.kind != NodeKind::regular) return -1;
  int fd = windows::open_descriptor(windows::program_path(host),
                                    O_RDWR | windows::OPEN_NO_FOLLOW | windows::OPEN_PRIVATE);
  if (fd < 0) return -1;
  int result = set_open_file_datetime(fd, date_time);
  close_handle(fd);
  return result;
}

Permissions mode_with_attributes(Permissions mode, uint16_t access_mode) {
  mode &= ~(WRITE_PERMISSIONS | HIDDEN_BIT | SYSTEM_BIT | ARCHIVE_BIT);
  if ((access_mode & DOS_READ_ONLY) == 0) mode |= WRITE_PERMISSIONS & creation_permissions(false);
  if ((access_mode & DOS_HIDDEN) != 0) mode |= HIDDEN_BIT;
  if ((access_mode & DOS_SYSTEM) != 0) mode |= SYSTEM_BIT;
  if ((access_mode & DOS_ARCHIVE) != 0) mode |= ARCHIVE_BIT;
  return mode;
}

// Recorded permission bits mean here what Windows can hold of them: a file without write
// permission for its owner, or read-only, is read-only; the rest has no meaning.
Permissions masked_permissions(uint16_t permission_bits, bool read_only, Permissions mask) {
  Permissions mode = static_cast<Permissions>(permission_bits & 0777) & ~mask;
  return read_only || (mode & 0200) == 0 ? 0444 : 0666;
}

Permissions recorded_permissions(uint16_t permission_bits, bool read_only) {
  return masked_permissions(permission_bits, read_only, 0);
}

int set_open_folder_permissions(int, uint16_t) {
  return 0;  // a folder's read-only attribute would not keep anything from being written in it
}

Permissions executable_mode(Permissions mode) {
  return mode;  // what runs is told by the name's extension
}

int set_file_attributes(const char* dos_path, uint16_t access_mode) {
  std::string path = host_path(dos_path);
  FileInfo info;
  if (!look_at_name(path, info)) return -1;
  if (info.kind == NodeKind::directory) return 0;
  if (info.kind != NodeKind::regular) return -1;
  DWORD attributes = windows::attributes_of_permissions(mode_with_attributes(0666, access_mode));
  if (!SetFileAttributesW(windows::program_path(path).c_str(), attributes)) {
    windows::set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int make_executable(const char* dos_path) {
  FileInfo info;
  return look_at_name(host_path(dos_path), info) && info.kind == NodeKind::regular ? 0 : -1;
}

}  // namespace roriza
