/*
 * Reads and sets file times and permissions, mapping DOS attributes onto POSIX mode bits. The
 * functions that take a DOS path resolve it with host_path and check the kind with lstat, so a
 * symbolic link found there is refused; the mode helpers only compute bits and change nothing on
 * disk.
 */
#include "platform/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/dos_time.h"

namespace roriza {

namespace {

// The DOS attribute bits: read-only, hidden, system and archive are restored; only read-only
// has a meaning here.
inline constexpr uint16_t RESTORED_ATTRIBUTES = 0x27;
inline constexpr uint16_t DOS_READ_ONLY = 0x01;
inline constexpr Permissions WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

Permissions process_umask() {
  // The umask can only be read by setting it, so it is changed and put back once, at the first
  // call; a later change of the process's umask goes unseen.
  static const Permissions mask = [] {
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

}  // namespace

Permissions creation_permissions(bool directory) {
  return (directory ? 0777 : 0666) & ~process_umask();
}

uint32_t get_file_datetime(const char* dos_path) {
  struct stat info;
  if (::lstat(host_path(dos_path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return dos_time_from_host(info.st_mtime);
}

int set_open_file_datetime(int fd, uint32_t date_time) {
  struct timespec times[2];
  times[0].tv_sec = host_time_from_dos(date_time);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return ::futimens(fd, times) == 0 ? 0 : -1;
}

int set_file_datetime(const char* dos_path, uint32_t date_time) {
  // Opened for reading and writing as the service needs: a directory cannot be, nor can a file
  // without write permission (for anyone but the superuser). Only a regular file is opened.
  std::string host = host_path(dos_path);
  struct stat info;
  if (::lstat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // The path may have changed since the lstat: O_NOFOLLOW refuses a link, O_NONBLOCK keeps the
  // open from waiting on a device or FIFO, and the fstat below checks what was really opened.
  int fd = ::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int result =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? set_open_file_datetime(fd, date_time) : -1;
  ::close(fd);
  return result;
}

Permissions mode_with_attributes(Permissions mode, uint16_t access_mode) {
  if ((access_mode & RESTORED_ATTRIBUTES & DOS_READ_ONLY) != 0) return mode & ~WRITE_BITS;
  // Adds only the write bits a new file would get: with umask 022, 0444 becomes 0644, while the
  // read-only case turns 0644 into 0444.
  return mode | (creation_permissions(false) & WRITE_BITS);
}

Permissions masked_permissions(uint16_t permission_bits, bool read_only, Permissions mask) {
  Permissions mode = static_cast<Permissions>(permission_bits & 0777) & ~mask;
  return read_only ? mode & ~WRITE_BITS : mode;
}

Permissions recorded_permissions(uint16_t permission_bits, bool read_only) {
  return masked_permissions(permission_bits, read_only, process_umask());
}

int set_open_folder_permissions(int fd, uint16_t permission_bits) {
  return ::fchmod(fd, recorded_permissions(permission_bits, false)) == 0 ? 0 : -1;
}

Permissions executable_mode(Permissions mode) {
  // Execute is granted to whoever may read: 0640 gives 0440 >> 2 = 0110, so the result is 0750.
  return mode | ((mode & 0444) >> 2);
}

int set_file_attributes(const char* dos_path, uint16_t access_mode) {
  std::string path = host_path(dos_path);
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return -1;
  // A folder counts as done and keeps its mode.
  if (S_ISDIR(info.st_mode)) return 0;
  if (!S_ISREG(info.st_mode)) return -1;
  mode_t mode = mode_with_attributes(info.st_mode & 07777, access_mode);
  return ::chmod(path.c_str(), mode) == 0 ? 0 : -1;
}

int make_executable(const char* dos_path) {
  std::string host = host_path(dos_path);
  struct stat info;
  if (::lstat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return ::chmod(host.c_str(), executable_mode(info.st_mode & 07777)) == 0 ? 0 : -1;
}

}  // namespace roriza
