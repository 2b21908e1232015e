// Entry selection: the list of upper-cased file specifications and the DOS-style match of each
// file specification against an entry's stored name, with or without its path (switch p). What '*'
// and '?' cover never reaches past a '.' of the name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "archive/archive_header.h"

namespace roriza {

inline constexpr size_t MAX_FILE_SPECS = 64;

struct SelectionList {
  std::vector<std::string> specs;  // in the order first added, without duplicates
};

// 1-based position of the first entry equal to `file_spec` (exact comparison), or 0.
size_t find_file_spec(const SelectionList& list, const std::string& file_spec);
// Appends a copy unless an equal text is already listed.
void add_file_spec(SelectionList& list, const std::string& file_spec);
// Length of the directory part: the position just after the last '\' or ':', or 0.
size_t directory_part_length(const std::string& file_spec);
// Whether `name` matches `pattern`; letters compare without regard to case.
bool wildcard_match(const char* name, const char* pattern);
// 1-based position of the first file specification that selects the current entry, or 0.
size_t select_entry(const SelectionList& list, const ArchiveHeader& header, bool match_with_path);

}  // namespace roriza
