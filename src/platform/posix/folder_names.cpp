#include "platform/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/stat_info.h"

namespace roriza {

namespace {

inline constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

int open_folder(const std::string& host_path) {
  return ::open(host_path.c_str(), FOLDER_FLAGS);
}

int open_folder_in(int folder, const char* name, bool follow) {
  return ::openat(folder, name, FOLDER_FLAGS | (follow ? 0 : O_NOFOLLOW));
}

bool list_folder(int folder, std::vector<std::string>& names) {
  // The listing takes a descriptor of its own, so that the folder's stays open.
  int listing_fd = ::openat(folder, ".", FOLDER_FLAGS);
  if (listing_fd < 0) return false;
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    ::close(listing_fd);
    return false;
  }
  while (struct dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return true;
}

bool look_in_folder(int folder, const char* name, FileInfo& info) {
  struct stat status;
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  info = file_info_of(status);
  return true;
}

bool make_folder_in(int folder, const char* name, Permissions permissions) {
  return ::mkdirat(folder, name, static_cast<mode_t>(permissions)) == 0;
}

bool rename_in_folder(int folder, const char* from, const char* to) {
  return ::renameat(folder, from, folder, to) == 0;
}

bool remove_in_folder(int folder, const char* name) {
  return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace roriza
