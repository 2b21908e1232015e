#include "extract/output_rules.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/dos_path.h"
#include "platform/file_metadata.h"
#include "services/console_dialogue.h"

namespace roriza {

size_t skip_path_prefix(const std::string& path) {
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') at = 2;
  if (path.size() >= at + 3 && path[at] == '.' && path[at + 1] == '.' &&
      is_path_separator(path[at + 2]))
    at += 3;
  else if (path.size() >= at + 2 && path[at] == '.' && is_path_separator(path[at + 1]))
    at += 2;
  if (at < path.size() && is_path_separator(path[at])) at += 1;
  return at;
}

size_t next_path_separator(const std::string& path, size_t at, uint16_t entry_type) {
  if (at >= path.size()) return NO_SEPARATOR;
  for (size_t i = at; i < path.size(); ++i)
    if (is_path_separator(path[i])) return i;
  return entry_type == TYPE_DIRECTORY ? path.size() : NO_SEPARATOR;
}

int make_output_directories(const RunOptions& options, const std::string& path,
                            uint16_t entry_type) {
  bool automatic = options.on('Y') || options.on('M');
  size_t p = next_path_separator(path, skip_path_prefix(path), entry_type);
  while (p != NO_SEPARATOR) {
    std::string prefix = path.substr(0, p);
    std::string host = host_path(prefix);
    struct stat info;
    if (::stat(host.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        std::printf("Can't make directory %s\n", path.c_str());
        return 1;
      }
    } else {
      if (!automatic) {
        std::printf("%s, Create this directory? ", path.c_str());
        automatic = ask_yes_no_quit() == Answer::yes;
        if (!automatic) return 1;
      }
      if (::mkdir(host.c_str(), creation_permissions(true)) != 0) {
        std::printf("Can't make directory %s\n", prefix.c_str());
        return 1;
      }
    }
    if (p >= path.size()) break;
    p = next_path_separator(path, p + 1, entry_type);
  }
  return 0;
}

int decide_output_action(const RunOptions& o, const ArchiveHeader& header,
                         const std::string& path) {
  const char* name = path.c_str();
  if (!file_exists(path)) {
    if (o.on('F')) {
      std::printf("%-12s does not exist, ", name);
      return ACTION_SKIP;
    }
    make_output_directories(o, path, header.entry_type);
    return ACTION_WRITE;
  }
  if (o.on('N')) {
    std::printf("%-12s exists, ", name);
    return ACTION_SKIP;
  }
  uint32_t existing = get_file_datetime(name);
  bool not_newer = header.date_time <= existing;
  if (!o.on('C') && (o.on('F') || o.on('U')) && not_newer) {
    std::printf("%-12s is same or newer, ", name);
    return ACTION_SKIP;
  }
  if (o.on('Y') || o.on('O')) return ACTION_WRITE;
  if (not_newer)
    std::printf("%-12s is same or newer, ", name);
  else
    std::printf("%-12s exists, ", name);
  std::printf("Overwrite? ");
  return ask_yes_no_quit() == Answer::yes ? ACTION_WRITE : ACTION_DECLINED;
}

}  // namespace roriza
