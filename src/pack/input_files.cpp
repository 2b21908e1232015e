#include "pack/input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace roriza {

namespace {

struct FolderId {
  dev_t device;
  ino_t inode;
};

bool same_file(const struct stat& info, const FolderId& id) {
  return info.st_dev == id.device && info.st_ino == id.inode;
}

struct Walk {
  const WalkOptions& options;
  std::vector<InputFile>& files;
  std::vector<std::string>& warnings;
  std::string& error;
  bool output_folder_known = false;
  FolderId output_folder = {};
  std::vector<FolderId> folders_above;  // the folders on the way down to the current one

  bool visit(const std::string& host_path, const std::string& stored_name);
  bool visit_folder(const std::string& host_path, const std::string& stored_name,
                    const struct stat& info);
  void add(const std::string& host_path, const std::string& stored_name, bool directory,
           const struct stat& info);
};

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

const char* special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a file or folder";
}

void Walk::add(const std::string& host_path, const std::string& stored_name, bool directory,
               const struct stat& info) {
  if (!options.store_paths) {
    if (directory) return;
    size_t slash = stored_name.find_last_of('/');
    files.push_back({host_path,
                     slash == std::string::npos ? stored_name : stored_name.substr(slash + 1),
                     false, info});
    return;
  }
  // A folder given as "." or "/" has no name of its own: only its contents are stored.
  if (stored_name.empty()) return;
  files.push_back({host_path, stored_name, directory, info});
}

bool Walk::visit(const std::string& host_path, const std::string& stored_name) {
  struct stat info;
  if (::lstat(host_path.c_str(), &info) != 0) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  bool link = S_ISLNK(info.st_mode);
  if (link && ::stat(host_path.c_str(), &info) != 0) {
    warnings.push_back(host_path + ": a link that leads nowhere (" + std::strerror(errno) +
                       "), not packed");
    return true;
  }
  if (S_ISREG(info.st_mode)) {
    add(host_path, stored_name, false, info);
    return true;
  }
  if (S_ISDIR(info.st_mode)) {
    if (link && !options.dereference) {
      warnings.push_back(host_path +
                         ": a link to a folder, not followed (--dereference follows it)");
      return true;
    }
    return visit_folder(host_path, stored_name, info);
  }
  warnings.push_back(host_path + ": " + special_kind(info.st_mode) + ", not packed");
  return true;
}

bool Walk::visit_folder(const std::string& host_path, const std::string& stored_name,
                        const struct stat& info) {
  for (const FolderId& above : folders_above) {
    if (same_file(info, above)) {
      warnings.push_back(host_path + ": a link to a folder that holds it, not followed");
      return true;
    }
  }
  if (output_folder_known && same_file(info, output_folder)) {
    error = options.output_path + ": the output would lie inside the input folder " + host_path;
    return false;
  }
  add(host_path, stored_name, true, info);
  DIR* dir = ::opendir(host_path.c_str());
  if (dir == nullptr) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
      names.push_back(item->d_name);
    errno = 0;
  }
  int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) {
    error = host_path + ": " + std::strerror(read_error);
    return false;
  }
  // std::string compares as unsigned bytes, so the order does not depend on the locale.
  std::sort(names.begin(), names.end());
  folders_above.push_back({info.st_dev, info.st_ino});
  for (const std::string& name : names) {
    if (!visit(join(host_path, name), join(stored_name, name))) return false;
  }
  folders_above.pop_back();
  return true;
}

// The name an input is stored under: its components without empty ones and ".", and without
// anything up to and including a last "..", so that no name leads out of the target folder.
// `shortened` tells whether a leading '/' or a ".." was left out.
std::string relative_name(const std::string& input, bool& shortened) {
  std::vector<std::string> parts;
  shortened = !input.empty() && input[0] == '/';
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('/', start);
    if (end == std::string::npos) end = input.size();
    std::string part = input.substr(start, end - start);
    if (part == "..") {
      parts.clear();
      shortened = true;
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string name;
  for (const std::string& part : parts) name = join(name, part);
  return name;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error) {
  Walk walk{options, files, warnings, error, false, {}, {}};
  struct stat output_folder;
  if (!options.output_path.empty() &&
      ::stat(folder_of(options.output_path).c_str(), &output_folder) == 0) {
    walk.output_folder_known = true;
    walk.output_folder = {output_folder.st_dev, output_folder.st_ino};
  }
  size_t first_new = files.size();
  for (std::string input : inputs) {
    if (input.empty()) {
      error = "an empty input name";
      return false;
    }
    while (input.size() > 1 && input.back() == '/') input.pop_back();
    bool shortened = false;
    std::string name = relative_name(input, shortened);
    if (shortened)
      warnings.push_back(input + ": stored as " + (name.empty() ? "its contents" : name) +
                         ", since names in an archive are relative");
    bool relative = input[0] != '/';
    std::string host_path =
        relative && !options.base_folder.empty() ? join(options.base_folder, input) : input;
    if (!walk.visit(host_path, name)) return false;
  }
  // Two entries of one name would make the self-extractor ask to overwrite the first.
  std::vector<const InputFile*> by_name;
  for (size_t i = first_new; i < files.size(); ++i) by_name.push_back(&files[i]);
  std::stable_sort(by_name.begin(), by_name.end(), [](const InputFile* a, const InputFile* b) {
    return a->stored_name < b->stored_name;
  });
  for (size_t i = 1; i < by_name.size(); ++i) {
    if (by_name[i]->stored_name == by_name[i - 1]->stored_name) {
      error = by_name[i]->stored_name + ": stored twice, from " + by_name[i - 1]->host_path +
              " and " + by_name[i]->host_path;
      return false;
    }
  }
  return true;
}

}  // namespace roriza
