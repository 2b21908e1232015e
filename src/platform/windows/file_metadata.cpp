// The date-time and attributes of an extracted file on Windows. The DOS date-time is the file's
// last-write time, read as local time of the receiver's zone; the four DOS attributes are the
// file's own. A mode here carries them: no write bit for read-only, and the bits of set-user,
// set-group and sticky for hidden, system and archive (the descriptor calls apply them so).
#include "platform/file_metadata.h"

#include <windows.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr uint16_t DOS_READ_ONLY = 0x01;
inline constexpr uint16_t DOS_HIDDEN = 0x02;
inline constexpr uint16_t DOS_SYSTEM = 0x04;
inline constexpr uint16_t DOS_ARCHIVE = 0x20;
inline constexpr mode_t WRITE_BITS = 0222;
inline constexpr mode_t HIDDEN_BIT = 04000;
inline constexpr mode_t SYSTEM_BIT = 02000;
inline constexpr mode_t ARCHIVE_BIT = 01000;

FILETIME file_time(std::time_t time) {
  uint64_t ticks = (static_cast<uint64_t>(time) + 11644473600ull) * 10000000ull;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

}  // namespace

mode_t creation_permissions(bool directory) {
  return directory ? 0777 : 0666;
}

uint32_t get_file_datetime(const char* dos_path) {
  struct stat info;
  if (::lstat(host_path(dos_path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return dos_time_from_host(info.st_mtime);
}

int set_open_file_datetime(int fd, uint32_t date_time) {
  FILETIME time = file_time(host_time_from_dos(date_time));
  return SetFileTime(windows::handle_of(fd), nullptr, &time, &time) ? 0 : -1;
}

int set_file_datetime(const char* dos_path, uint32_t date_time) {
  struct stat info;
  std::string host = host_path(dos_path);
  if (::lstat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  int fd = ::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = set_open_file_datetime(fd, date_time);
  ::close(fd);
  return result;
}

mode_t mode_with_attributes(mode_t mode, uint16_t access_mode) {
  mode &= static_cast<mode_t>(~(WRITE_BITS | HIDDEN_BIT | SYSTEM_BIT | ARCHIVE_BIT));
  if ((access_mode & DOS_READ_ONLY) == 0) mode |= WRITE_BITS & creation_permissions(false);
  if ((access_mode & DOS_HIDDEN) != 0) mode |= HIDDEN_BIT;
  if ((access_mode & DOS_SYSTEM) != 0) mode |= SYSTEM_BIT;
  if ((access_mode & DOS_ARCHIVE) != 0) mode |= ARCHIVE_BIT;
  return mode;
}

// Recorded permission bits mean here what Windows can hold of them: a file without write
// permission for its owner, or read-only, is read-only; the rest has no meaning.
mode_t masked_permissions(uint16_t permission_bits, bool read_only, mode_t mask) {
  mode_t mode = static_cast<mode_t>(permission_bits & 0777) & static_cast<mode_t>(~mask);
  return read_only || (mode & 0200) == 0 ? 0444 : 0666;
}

mode_t recorded_permissions(uint16_t permission_bits, bool read_only) {
  return masked_permissions(permission_bits, read_only, 0);
}

int set_open_folder_permissions(int, uint16_t) {
  return 0;  // a folder's read-only attribute would not keep anything from being written in it
}

mode_t executable_mode(mode_t mode) {
  return mode;  // what runs is told by the name's extension
}

int set_file_attributes(const char* dos_path, uint16_t access_mode) {
  std::string path = host_path(dos_path);
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) return 0;
  if (!S_ISREG(info.st_mode)) return -1;
  return ::chmod(path.c_str(), mode_with_attributes(0666, access_mode)) == 0 ? 0 : -1;
}

int make_executable(const char* dos_path) {
  struct stat info;
  return ::lstat(host_path(dos_path).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? 0 : -1;
}

// The volume's serial number and the file's index name the file; no status change time is kept.
bool same_file_version(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
         first.st_size == second.st_size && first.st_mtime == second.st_mtime;
}

}  // namespace roriza
