#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace roriza {

namespace {

inline constexpr const char* FOLDER_PREFIX = "roriza-";
inline constexpr mode_t PRIVATE_MODE = 0700;
inline constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
inline constexpr int NAME_ATTEMPTS = 64;

// $TMPDIR when it is an absolute path that the module can name (no '\', which it reads as a
// separator), without separators at its end; else /tmp.
std::string temporary_base() {
  const char* value = std::getenv("TMPDIR");
  std::string base = value != nullptr ? value : "";
  if (base.empty() || base[0] != '/' || base.find('\\') != std::string::npos) return "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Removes everything in the folder open as `fd`, device `device`: links and files are unlinked,
// folders of the same file system emptied (made writable for their owner first) and removed.
// True when all of it went.
bool empty_folder(int fd, dev_t device) {
  int listing_fd = ::dup(fd);
  if (listing_fd < 0) return false;
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    ::close(listing_fd);
    return false;
  }
  std::vector<std::string> names;
  while (struct dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      names.emplace_back(item->d_name);
  }
  ::closedir(dir);
  bool all = true;
  for (const std::string& name : names) {
    struct stat info;
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      all = false;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      all = ::unlinkat(fd, name.c_str(), 0) == 0 && all;
      continue;
    }
    // A folder of another file system mounted here was not made by the run.
    if (info.st_dev != device) {
      all = false;
      continue;
    }
    int child = ::openat(fd, name.c_str(), FOLDER_FLAGS);
    // A folder that its owner may not read is given its owner's permissions first.
    if (child < 0 && errno == EACCES &&
        ::fchmodat(fd, name.c_str(), (info.st_mode & 07777) | S_IRWXU, 0) == 0)
      child = ::openat(fd, name.c_str(), FOLDER_FLAGS);
    if (child < 0) {
      all = false;
      continue;
    }
    struct stat opened;
    bool same = ::fstat(child, &opened) == 0 && opened.st_dev == info.st_dev &&
                opened.st_ino == info.st_ino;
    if (same) ::fchmod(child, (opened.st_mode & 07777) | S_IRWXU);
    bool emptied = same && empty_folder(child, device);
    ::close(child);
    all = emptied && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

// A new folder of a name not taken yet under `base`, mode 0700 (less the umask); its path, or
// an empty one. mkdir makes it or fails: a name someone else took, or put a link in, is passed
// over.
std::string new_folder_under(const std::string& base) {
  unsigned long counter = static_cast<unsigned long>(::getpid()) * 7919ul;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    counter = counter * 6364136223846793005ul + static_cast<unsigned long>(std::time(nullptr));
    std::string path = base + "/" + FOLDER_PREFIX;
    for (unsigned long bits = counter >> 16, i = 0; i < 8; ++i, bits >>= 4)
      path += "0123456789abcdef"[bits & 0xF];
    if (::mkdir(path.c_str(), PRIVATE_MODE) == 0) return path;
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace

bool make_private_folder(PrivateFolder& folder) {
  folder = PrivateFolder{};
  std::string path = new_folder_under(temporary_base());
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), FOLDER_FLAGS);
  struct stat info;
  bool made = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  // mkdir's mode is masked by the umask; the folder is its owner's alone, whatever that is.
  if (made && (info.st_mode & 07777) != PRIVATE_MODE) made = ::fchmod(fd, PRIVATE_MODE) == 0;
  if (fd >= 0) ::close(fd);
  if (!made) {
    ::rmdir(path.c_str());
    return false;
  }
  folder.path = path;
  folder.device = static_cast<uint64_t>(info.st_dev);
  folder.inode = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool remove_private_folder(PrivateFolder& folder) {
  if (folder.path.empty()) return true;
  std::string path = folder.path;
  PrivateFolder made = folder;
  folder = PrivateFolder{};
  int fd = ::open(path.c_str(), FOLDER_FLAGS);
  struct stat info;
  // Its owner's permissions taken away: given back to the folder the run made, no other.
  if (fd < 0 && errno == EACCES && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      static_cast<uint64_t>(info.st_dev) == made.device &&
      static_cast<uint64_t>(info.st_ino) == made.inode && ::chmod(path.c_str(), PRIVATE_MODE) == 0)
    fd = ::open(path.c_str(), FOLDER_FLAGS);
  if (fd < 0) return false;
  // The name must still lead to the folder the run made, not to one put in its place.
  bool same = ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_dev) == made.device &&
              static_cast<uint64_t>(info.st_ino) == made.inode;
  if (same) ::fchmod(fd, PRIVATE_MODE);
  bool emptied = same && empty_folder(fd, info.st_dev);
  ::close(fd);
  return emptied && ::rmdir(path.c_str()) == 0;
}

}  // namespace roriza
