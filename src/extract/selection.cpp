/*
 * Keeps the list of file specifications and finds the first one that selects an entry.
 * select_entry splits each specification into a directory part and a pattern, and wildcard_match
 * compares the pattern with the entry's name part. Positions are 1-based so that 0 can mean no
 * match.
 */
#include "extract/selection.h"

#include <cstring>

#include "services/console_dialogue.h"

namespace roriza {

size_t find_file_spec(const SelectionList& list, const std::string& file_spec) {
  for (size_t i = 0; i < list.specs.size(); ++i)
    if (list.specs[i] == file_spec) return i + 1;
  return 0;
}

void add_file_spec(SelectionList& list, const std::string& file_spec) {
  if (find_file_spec(list, file_spec) == 0) list.specs.push_back(file_spec);
}

size_t directory_part_length(const std::string& file_spec) {
  size_t cut = file_spec.find_last_of("\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

bool wildcard_match(const char* name, const char* pattern) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* n = name;
  const char* t = pattern;
  while (*t != '\0') {
    switch (*t) {
      // The rest of the pattern up to its next '.' is dropped with the star, so "A*B.C" matches
      // just as "A*.C" does.
      case '*':
        while (*n != '\0' && *n != '.') ++n;
        while (*t != '\0' && *t != '.') ++t;
        break;
      case '?':
        if (*n != '\0' && *n != '.') ++n;
        ++t;
        break;
      case '.':
        // A '.' in the pattern may stand for a missing extension: "README.*" matches "README".
        if (*n == '\0') {
          ++t;
          break;
        }
        [[fallthrough]];
      default:
        if (upper_ascii(*t) != upper_ascii(*n)) return false;
        ++t;
        ++n;
        break;
    }
  }
  return *n == '\0';
}

size_t select_entry(const SelectionList& list, const ArchiveHeader& header, bool match_with_path) {
  for (size_t i = 0; i < list.specs.size(); ++i) {
    const std::string& file_spec = list.specs[i];
    size_t d = directory_part_length(file_spec);
    bool match;
    if (!match_with_path && d == 0) {
      match = wildcard_match(header.name_part(), file_spec.c_str());
    } else {
      // For "SRC\*.C" d is 4, so the entry's name part must also start at 4 and its first four
      // characters must be equal, here with regard to case. With match_with_path and no directory
      // part, only entries stored without a path can match.
      match = d == header.name_part_offset &&
              std::strncmp(file_spec.c_str(), header.entry_name, d) == 0 &&
              wildcard_match(header.name_part(), file_spec.c_str() + d);
    }
    if (match) return i + 1;
  }
  return 0;
}

}  // namespace roriza
