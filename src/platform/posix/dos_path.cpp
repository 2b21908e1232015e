/*
 * Turns DOS-style names, with an optional drive letter and either slash, into host paths.
 * host_path rebuilds a name component by component, asking the disk for each one's real spelling
 * until one is not there. components_root does not touch the disk and tells only where the
 * components begin.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace roriza {

namespace {

bool exists_as_written(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Folds only the ASCII letters; other bytes must match exactly, and both names must end together,
// so a prefix does not match.
bool same_ignoring_case(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The name in `directory` that equals `component` but for case, or `component` itself.
std::string find_component(const std::string& directory, const std::string& component) {
  // An empty directory is the start of a relative path, which is the current folder.
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return component;
  std::string found = component;
  while (struct dirent* entry = ::readdir(dir)) {
    if (same_ignoring_case(entry->d_name, component)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string host_path(const std::string& dos_name) {
  size_t at = 0;
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z')))
    at = 2;
  std::string result;
  if (at < dos_name.size() && (dos_name[at] == '\\' || dos_name[at] == '/')) {
    result = "/";
    ++at;
  }
  // For C:\Data\new\x.txt with only /data on disk, "Data" turns into "data", "new" has no match,
  // so "x.txt" is added without a look and the result is /data/new/x.txt.
  bool resolving = true;
  while (at <= dos_name.size()) {
    size_t end = dos_name.find_first_of("\\/", at);
    if (end == std::string::npos) end = dos_name.size();
    std::string component = dos_name.substr(at, end - at);
    if (!component.empty()) {
      std::string directory = result;
      if (resolving && component != "." && component != "..") {
        std::string candidate = directory + component;
        if (!exists_as_written(candidate)) {
          std::string other = find_component(directory, component);
          if (other == component) resolving = false;  // nothing there: the rest is new
          component = other;
        }
      }
      result += component;
      if (end < dos_name.size()) result += '/';
    } else if (end < dos_name.size() && !result.empty() && result.back() != '/') {
      result += '/';
    }
    at = end + 1;
  }
  return result;
}

// "C:\A\B" gives "/" with the components at 3, "C:A" gives "." with them at 2, and an empty name
// gives "." and 0.
std::string components_root(const std::string& dos_name, size_t& components_at, bool& absolute) {
  size_t at = 0;
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z')))
    at = 2;  // the one file system here
  absolute = at < dos_name.size() && is_path_separator(dos_name[at]);
  components_at = absolute ? at + 1 : at;
  return absolute ? "/" : ".";
}

bool component_has_special_meaning(const char*, size_t) {
  return false;  // every byte but '/' and NUL is a byte of a name here
}

}  // namespace roriza
