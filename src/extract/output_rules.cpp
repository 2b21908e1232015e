#include "extract/output_rules.h"

#include <cstdio>

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "services/console_dialogue.h"

namespace roriza {

// "C:\X" gives 3 and "C:..\X" gives 5. Only one dot prefix is passed over, so "..\..\X" gives 3
// and keeps its second "..".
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
  // Ends a caller's loop for directory entries: in "A\B" the positions found are 1 and then 3, the
  // path's end, and a search from 3 or beyond finds nothing.
  if (at >= path.size()) return NO_SEPARATOR;
  for (size_t i = at; i < path.size(); ++i)
    if (is_path_separator(path[i])) return i;
  return entry_type == TYPE_DIRECTORY ? path.size() : NO_SEPARATOR;
}

size_t trusted_length(const RunOptions& options, const std::string& path) {
  const std::string& target = options.target_directory;
  // A plain comparison of text: if the path does not start with the target exactly as spelled, no
  // part of it may lead through links.
  return path.compare(0, target.size(), target) == 0 ? target.size() : 0;
}

int make_output_directories(const RunOptions& options, const std::string& path, uint16_t entry_type,
                            OutputTree& tree) {
  bool automatic = options.on('Y') || options.on('M');
  size_t trusted = trusted_length(options, path);
  bool whole = entry_type == TYPE_DIRECTORY;
  for (;;) {
    size_t stop_end = 0;
    switch (tree.walk(path, trusted, whole, stop_end)) {
      case Reach::reached:
        return FOLDERS_MADE;
      case Reach::not_a_folder:
      case Reach::link:
        std::printf("Can't make directory %s\n", shown_name(path).c_str());
        return FOLDERS_FAILED;
      case Reach::missing:
        break;
    }
    if (!automatic) {
      std::printf("%s, Create this directory? ", shown_name(path).c_str());
      automatic = ask_yes_no_quit() == Answer::yes;
      if (!automatic) return FOLDERS_DECLINED;
    }
    if (!tree.make_folder()) {
      std::printf("Can't make directory %s\n", shown_name(path.substr(0, stop_end)).c_str());
      return FOLDERS_FAILED;
    }
  }
}

int decide_output_action(const RunOptions& o, const ArchiveHeader& header, const std::string& path,
                         OutputTree& tree) {
  const std::string shown = shown_name(path);
  const char* name = shown.c_str();
  size_t stop_end = 0;
  Reach reach = tree.walk(path, trusted_length(o, path), false, stop_end);
  if (reach == Reach::link) return ACTION_UNSAFE;
  Place place;
  if (reach == Reach::reached) place = tree.find_last(path);
  bool is_directory_entry = header.entry_type == TYPE_DIRECTORY;
  // The last component of a directory entry is one of its folders: never a link either.
  if (is_directory_entry && place.kind == NodeKind::link) return ACTION_UNSAFE;
  if (place.kind == NodeKind::missing) {
    if (o.on('F')) {
      std::printf("%-12s does not exist, ", name);
      return ACTION_SKIP;
    }
    // A file entry whose folders could not be made fails at its open; a directory entry that
    // could not be made is an error of its own.
    if (make_output_directories(o, path, header.entry_type, tree) == FOLDERS_FAILED &&
        is_directory_entry)
      return ACTION_NOT_A_DIRECTORY;
    return ACTION_WRITE;
  }
  if (o.on('N')) {
    std::printf("%-12s exists, ", name);
    return ACTION_SKIP;
  }
  // Only a regular file has a date-time to compare with; nothing is opened to read it.
  uint32_t existing =
      place.kind == NodeKind::regular
          ? dos_time_from_host(static_cast<std::time_t>(place.info.modified.seconds))
          : 0;
  bool not_newer = header.date_time <= existing;
  int action = ACTION_WRITE;
  if (!o.on('C') && (o.on('F') || o.on('U')) && not_newer) {
    std::printf("%-12s is same or newer, ", name);
    return ACTION_SKIP;
  }
  if (!o.on('Y') && !o.on('O')) {
    if (not_newer)
      std::printf("%-12s is same or newer, ", name);
    else
      std::printf("%-12s exists, ", name);
    std::printf("Overwrite? ");
    action = ask_yes_no_quit() == Answer::yes ? ACTION_WRITE : ACTION_DECLINED;
  }
  if (action == ACTION_WRITE && is_directory_entry && place.kind != NodeKind::directory) {
    std::printf("Can't make directory %s\n", name);
    return ACTION_NOT_A_DIRECTORY;
  }
  return action;
}

}  // namespace roriza
