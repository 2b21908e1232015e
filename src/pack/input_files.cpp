#include "pack/input_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "pack/name_clashes.h"
#include "pack/name_globs.h"
#include "platform/input_tree.h"

namespace roriza {

namespace {

// Device and inode are needed together, since inode numbers repeat across file systems.
struct FolderId {
  dev_t device;
  ino_t inode;
};

bool same_file(const struct stat& info, const FolderId& id) {
  return info.st_dev == id.device && info.st_ino == id.inode;
}

using FolderPlace = std::shared_ptr<const WalkedFolder>;

struct Walk {
  const WalkOptions& options;
  std::vector<InputFile>& files;
  std::vector<std::string>& warnings;
  std::string& error;
  bool output_folder_known = false;
  FolderId output_folder = {};
  bool left_out = false;                // an input named on the command line is not packed
  std::vector<FolderId> folders_above;  // the folders on the way down to the current one
  // The first entry of each regular file the walk reached, by device and inode, and the entries
  // of links to files below the named folders, which are matched with them after the walk.
  std::map<std::pair<dev_t, ino_t>, size_t> file_entry;
  std::vector<size_t> file_links;

  // Visits `name` in the open folder `folder_fd` (that of `folder`), or the path `host_path` as
  // named on the command line where `folder` is null.
  bool visit(const FolderPlace& folder, int folder_fd, const std::string& name,
             const std::string& host_path, const std::string& stored_name);
  bool visit_folder(const FolderPlace& folder, int folder_fd, const std::string& name,
                    bool followed, const std::string& host_path, const std::string& stored_name,
                    const struct stat& info);
  void add(const FolderPlace& folder, const std::string& name, bool follow,
           const std::string& host_path, const std::string& stored_name, bool directory,
           const struct stat& info);
  // Leaves an input out with a warning; one named on the command line fails the run's exit code.
  void leave_out(bool named, const std::string& warning);
  // Links to files: those that lead to a file of the inputs are read from its place, the others
  // left out with a warning unless --dereference.
  void match_file_links();
};

// An empty folder adds no slash, so names below an input of "." begin with the item's own name;
// "/" and "usr" give "/usr", not "//usr".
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

void Walk::add(const FolderPlace& folder, const std::string& name, bool follow,
               const std::string& host_path, const std::string& stored_name, bool directory,
               const struct stat& info) {
  InputSource source;
  source.walked = true;
  source.folder = folder;
  source.name = name;
  source.follow = follow;
  source.device = info.st_dev;
  source.inode = info.st_ino;
  source.mode = info.st_mode;
  source.mtime = info.st_mtime;
  if (!options.store_paths) {
    if (directory) return;
    size_t slash = stored_name.find_last_of('/');
    files.push_back({host_path,
                     slash == std::string::npos ? stored_name : stored_name.substr(slash + 1),
                     false, info, std::move(source)});
    return;
  }
  // A folder given as "." or "/" has no name of its own: only its contents are stored.
  if (stored_name.empty()) return;
  files.push_back({host_path, stored_name, directory, info, std::move(source)});
}

void Walk::leave_out(bool named, const std::string& warning) {
  warnings.push_back(warning);
  if (named) left_out = true;
}

bool Walk::visit(const FolderPlace& folder, int folder_fd, const std::string& name,
                 const std::string& host_path, const std::string& stored_name) {
  const bool named = folder == nullptr;
  const int at = named ? CURRENT_FOLDER : folder_fd;
  const std::string& place = named ? host_path : name;
  // Left out as asked, unlooked at: a folder with all in it.
  if (!stored_name.empty() && matches_name_glob(options.exclude_globs, stored_name)) return true;
  struct stat info;
  if (!look_at_input(at, place, false, info)) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  bool link = S_ISLNK(info.st_mode);
  if (link && !look_at_input(at, place, true, info)) {
    leave_out(named,
              host_path + ": a link that leads nowhere (" + std::strerror(errno) + "), not packed");
    return true;
  }
  if (S_ISREG(info.st_mode)) {
    add(folder, place, named || link, host_path, stored_name, false, info);
    if (!named && link)
      file_links.push_back(files.size() - 1);
    else
      file_entry.emplace(std::make_pair(info.st_dev, info.st_ino), files.size() - 1);
    return true;
  }
  if (S_ISDIR(info.st_mode)) {
    // A glob that names folders alone ("build/") leaves this one out.
    if (!stored_name.empty() && matches_name_glob(options.exclude_globs, stored_name, true))
      return true;
    if (link && !options.dereference) {
      leave_out(named, host_path + ": a link to a folder, not followed (--dereference follows it)");
      return true;
    }
    return visit_folder(folder, at, place, named || link, host_path, stored_name, info);
  }
  leave_out(named, host_path + ": " + special_kind(info.st_mode) + ", not packed");
  return true;
}

bool Walk::visit_folder(const FolderPlace& folder, int folder_fd, const std::string& name,
                        bool followed, const std::string& host_path, const std::string& stored_name,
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
  // Opened where it was looked at, and only when it is still the folder looked at: one changed
  // for a link or another folder in between is not walked.
  if (input_open_test_hook != nullptr) input_open_test_hook(host_path);
  struct stat opened;
  int fd = open_input_folder(folder_fd, name, followed, opened);
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    leave_out(true, host_path + ": no longer a folder when it was opened, not packed");
    return true;
  }
  if (fd < 0) {
    error = host_path + ": " + std::strerror(errno);
    return false;
  }
  if (!same_input(opened, info)) {
    close_input(fd);
    leave_out(true, host_path + ": another folder when it was opened, not packed");
    return true;
  }
  add(folder, name, followed, host_path, stored_name, true, info);
  std::vector<std::string> names;
  if (!list_input_folder(fd, names)) {
    error = host_path + ": " + std::strerror(errno);
    close_input(fd);
    return false;
  }
  auto self = std::make_shared<WalkedFolder>();
  self->parent = folder;
  self->name = name;
  self->followed = followed;
  self->info = opened;
  // std::string compares as unsigned bytes, so the order does not depend on the locale.
  std::sort(names.begin(), names.end());
  folders_above.push_back({info.st_dev, info.st_ino});
  bool walked = true;
  for (const std::string& item : names) {
    walked = visit(self, fd, item, join(host_path, item), join(stored_name, item));
    if (!walked) break;
  }
  folders_above.pop_back();
  close_input(fd);
  return walked;
}

void Walk::match_file_links() {
  std::vector<bool> dropped(files.size(), false);
  for (size_t index : file_links) {
    InputFile& link = files[index];
    auto target = file_entry.find(std::make_pair(link.info.st_dev, link.info.st_ino));
    if (target != file_entry.end()) {
      const InputFile& file = files[target->second];
      link.source.folder = file.source.folder;
      link.source.name = file.source.name;
      link.source.follow = file.source.follow;
    } else if (!options.dereference) {
      warnings.push_back(link.host_path +
                         ": a link to a file outside the inputs, not packed (--dereference "
                         "packs it)");
      dropped[index] = true;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) files[kept] = std::move(files[i]);
    ++kept;
  }
  files.resize(kept);
}

// The name an input is stored under: its components without empty ones and ".", and without
// anything up to and including a last "..", so that no name leads out of the target folder.
// `shortened` tells whether a leading '/' or a ".." was left out.
std::string relative_name(const std::string& input, bool& shortened) {
  // For example "a/../b/./c" gives "b/c" with shortened set, while "." gives an empty name and
  // leaves it unset.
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

void (*input_open_test_hook)(const std::string& host_path) = nullptr;

bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error, bool& left_out) {
  Walk walk{options, files, warnings, error, false, {}, false, {}, {}, {}};
  left_out = false;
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
    if (!walk.visit(nullptr, CURRENT_FOLDER, "", host_path, name)) return false;
  }
  walk.match_file_links();
  left_out = walk.left_out;
  // Two entries of one name, or of names equal but for case, would be written one over the
  // other.
  return check_name_clashes(files, first_new, error, options.every_letter_case);
}

bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error) {
  bool left_out = false;
  return collect_inputs(inputs, options, files, warnings, error, left_out);
}

}  // namespace roriza
