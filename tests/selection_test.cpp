// Entry selection: DOS-style wildcards that never reach past a '.', directory parts compared
// exactly, switch p, and the list without duplicates.
#include "extract/selection.h"

#include <gtest/gtest.h>

#include <cstring>

namespace roriza {
namespace {

// Checks entry selection in two layers: wildcard_match on bare names, then select_entry on whole
// stored paths. The path tests fill a SelectionList through add_file_spec and match it against
// headers from header_named. Results are positions counted from 1, so 0 stands for no match.
TEST(Wildcard, Patterns) {
  // "?" may match nothing at the end of a name part, so "A?" takes "A", but in "A?C" it uses up
  // the C of "AC" and the match fails. After "*" the rest of that part is skipped, so "R*ME.TXT"
  // takes "RX.TXT". "*.TXT" rejects "A.B.TXT" because TXT then meets B.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.", "README", true},
      {"README.*", "README", true},
      {"README.*", "README.TXT", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"A?C", "ABCD", false},
      {"A?", "A", true},
      {"A?", "AB", true},
      {"A?.TXT", "A.TXT", true},
      {"A?.TXT", "AB.TXT", true},
      {"R*ME.TXT", "README.TXT", true},
      {"R*ME.TXT", "RX.TXT", true},
      {"R*ME.TXT", "R.TXT", true},
      {"*.T*", "X.TXT", true},
      {"*.T*", "X.T", true},
      {"*.T*", "X", false},
      {"README.TXT", "readme.txt", true},
      {"?", "", true},
      {"*", "", true},
      {"*.", "", true},
      {"A", "", false},
      {"A.B.C", "a.b.c", true},
      {"*.TXT", "A.B.TXT", false},
  };
  // The name is the first argument and the pattern the second, the reverse of the table's columns.
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.name, c.pattern), c.match) << c.pattern << " vs " << c.name;
}

// The offset is where the bare name starts, after the last backslash or colon: 4 for "DOC\A.TXT".
// It must fit the name given, and the name must fit the entry_name array.
ArchiveHeader header_named(const char* name, uint16_t offset) {
  ArchiveHeader h;
  std::strcpy(h.entry_name, name);
  h.name_part_offset = offset;
  h.name_part_start = offset;
  return h;
}

// Folder parts are compared with case and in full, so DOC\*.TXT rejects doc\readme.txt and
// DOC\SUB\A.TXT; name parts ignore case.
TEST(Selection, SpecificationsWithAndWithoutPaths) {
  struct Case {
    const char* file_spec;
    bool with_path;
    const char* name;
    uint16_t offset;
    bool selected;
  } cases[] = {
      {"*.*", false, "SUB\\A.TXT", 4, true},
      {"*.*", true, "SUB\\A.TXT", 4, false},
      {"*.*", true, "A.TXT", 0, true},
      {"*.TXT", false, "DOC\\README.TXT", 4, true},
      {"*.TXT", true, "DOC\\README.TXT", 4, false},
      {"DOC\\*.TXT", false, "DOC\\README.TXT", 4, true},
      {"DOC\\*.TXT", false, "README.TXT", 0, false},
      {"DOC\\*.TXT", false, "DOC\\SUB\\A.TXT", 8, false},
      {"DOC\\*.TXT", false, "X\\DOC\\A.TXT", 6, false},
      {"DOC\\*.TXT", false, "doc\\readme.txt", 4, false},
      {"*.TXT", false, "doc\\readme.txt", 4, true},
      {"C:README.TXT", false, "C:README.TXT", 2, true},
      {"C:README.TXT", false, "README.TXT", 0, false},
  };
  for (const Case& c : cases) {
    SelectionList list;
    add_file_spec(list, c.file_spec);
    ArchiveHeader h = header_named(c.name, c.offset);
    EXPECT_EQ(select_entry(list, h, c.with_path) != 0, c.selected)
        << c.file_spec << (c.with_path ? " -p " : " ") << c.name;
  }
}

TEST(Selection, ListKeepsFirstOrderWithoutDuplicates) {
  SelectionList list;
  for (const char* s : {"A.TXT", "B.TXT", "A.TXT", "a.txt"}) add_file_spec(list, s);
  // Duplicates are found by exact comparison, so "a.txt" stays beside "A.TXT".
  EXPECT_EQ(list.specs, (std::vector<std::string>{"A.TXT", "B.TXT", "a.txt"}));
  EXPECT_EQ(find_file_spec(list, "B.TXT"), 2u);
  EXPECT_EQ(find_file_spec(list, "C.TXT"), 0u);
  ArchiveHeader h = header_named("B.TXT", 0);
  EXPECT_EQ(select_entry(list, h, false), 2u);
  // The length includes the last separator, whether backslash or colon: here the final backslash
  // is at index 5, giving 6.
  EXPECT_EQ(directory_part_length("A\\B:C\\D.TXT"), 6u);
  EXPECT_EQ(directory_part_length("C:X"), 2u);
  EXPECT_EQ(directory_part_length("X"), 0u);
}

}  // namespace
}  // namespace roriza
