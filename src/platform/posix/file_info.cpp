/*
 * Translates the system's stat record into the FileInfo the platform code shares; both look
 * functions go through file_info_of, and on failure they return false and leave the caller's info
 * as it was.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/stat_info.h"

namespace roriza {

FileInfo file_info_of(const struct stat& status) {
  FileInfo info;
  if (S_ISDIR(status.st_mode))
    info.kind = NodeKind::directory;
  else if (S_ISREG(status.st_mode))
    info.kind = NodeKind::regular;
  else if (S_ISLNK(status.st_mode))
    info.kind = NodeKind::link;
  else
    info.kind = NodeKind::other;
  info.device = static_cast<uint64_t>(status.st_dev);
  info.index = static_cast<uint64_t>(status.st_ino);
  info.links = static_cast<uint64_t>(status.st_nlink);
  info.size = static_cast<int64_t>(status.st_size);
  info.modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  info.changed = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
  // Keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission bits.
  info.permissions = static_cast<Permissions>(status.st_mode & 07777);
  info.has_owner = true;
  info.owner = static_cast<uint32_t>(status.st_uid);
  info.sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  return info;
}

bool look_at_path(const std::string& host_path, bool follow, FileInfo& info) {
  struct stat status;
  // With follow, a link is reported as what it leads to and a dangling one fails; without it, the
  // link itself is described.
  int result = follow ? ::stat(host_path.c_str(), &status) : ::lstat(host_path.c_str(), &status);
  if (result != 0) return false;
  info = file_info_of(status);
  return true;
}

bool look_at_open(int handle, FileInfo& info) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return false;
  info = file_info_of(status);
  return true;
}

}  // namespace roriza
