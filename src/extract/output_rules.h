// The rules for an entry's output path before anything is written: what to do about a path
// that exists (switches n, f, u, c, o, y, or the question "Overwrite? "), and the walk that
// makes the missing directories in front of it (asked once per entry unless switch m or y).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_header.h"
#include "platform/output_tree.h"
#include "services/run_options.h"

namespace roriza {

inline constexpr int ACTION_WRITE = 0;
inline constexpr int ACTION_SKIP = 1;       // the reason is printed
inline constexpr int ACTION_DECLINED = -1;  // "Overwrite? " was answered No
// A component behind the target directory is a symbolic link: nothing is printed here, the
// entry is refused as a name that leads outside the target directory.
inline constexpr int ACTION_UNSAFE = 2;
// A directory entry whose directory cannot be made (its path, or a folder on it, exists as
// something other than a directory, or the making failed): "Can't make directory" is printed,
// nothing is touched, and the entry is skipped as an error.
inline constexpr int ACTION_NOT_A_DIRECTORY = 3;
inline constexpr size_t NO_SEPARATOR = std::string::npos;

// Decides for the current entry's output path; a Quit at a question ends the run. The part of
// `path` that is the options' target directory may lead through links, the rest never.
int decide_output_action(const RunOptions& options, const ArchiveHeader& header,
                         const std::string& path, OutputTree& tree);
// The results of make_output_directories.
inline constexpr int FOLDERS_MADE = 0;
inline constexpr int FOLDERS_DECLINED = 1;  // nothing printed further
inline constexpr int FOLDERS_FAILED = 2;    // "Can't make directory" printed
// Makes the missing directories of `path` (all of it for a directory entry). A folder that
// appeared in its place between the look and the making (made by another program) is taken as
// it is, where it is a folder.
int make_output_directories(const RunOptions& options, const std::string& path, uint16_t entry_type,
                            OutputTree& tree);
// How many leading characters of `path` are the target directory, which may lead through links.
size_t trusted_length(const RunOptions& options, const std::string& path);
// The position in `path` behind a drive, then one "..\" or ".\", then one leading separator.
size_t skip_path_prefix(const std::string& path);
// The position of the next separator ('\' or '/') at or after `at`; for a directory entry the
// end of the path when none is left; NO_SEPARATOR at the end of the path.
size_t next_path_separator(const std::string& path, size_t at, uint16_t entry_type);

}  // namespace roriza
