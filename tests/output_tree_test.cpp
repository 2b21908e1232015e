// Names matched without regard to case while a run makes them: a folder or file made by an
// earlier entry is found again in any spelling, an existing name in another case is the one
// replaced, and an exact name wins over a case variant.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::write_file;

TEST(OutputTree, NamesFoundInAnySpelling) {
  struct Case {
    const char* label;
    std::vector<std::string> existing;  // files made in the run folder first
    std::vector<ArchiveEntry> entries;
    std::vector<std::string> top;                               // names in the run folder
    std::vector<std::pair<std::string, std::string>> contents;  // path, bytes
  } cases[] = {
      {"folder made by the run, found in other cases",
       {},
       {entry("SUB\\A.TXT", "a"), entry("sub\\B.TXT", "b"), entry("Sub\\a.txt", "A2")},
       {"SUB"},
       {{"SUB/A.TXT", "A2"}, {"SUB/B.TXT", "b"}}},
      {"file made by the run, replaced in another case",
       {},
       {entry("ONE.TXT", "first"), entry("one.txt", "second")},
       {"ONE.TXT"},
       {{"ONE.TXT", "second"}}},
      {"existing name in another case",
       {"Mixed.Txt", "other.txt"},
       {entry("MIXED.TXT", "new")},
       {"Mixed.Txt", "other.txt"},
       {{"Mixed.Txt", "new"}, {"other.txt", "old"}}},
      {"exact name first",
       {"exact", "EXACT"},
       {entry("EXACT", "new")},
       {"EXACT", "exact"},
       {{"EXACT", "new"}, {"exact", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive(c.entries));
    for (const std::string& name : c.existing) write_file(sfx.at(name), "old");
    auto r = sfx.run({"-x", "-y"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(summary(static_cast<int>(c.entries.size()))), std::string::npos);
    EXPECT_EQ(names_in(sfx.run_dir), c.top);
    for (const auto& [path, bytes] : c.contents) EXPECT_EQ(read_file(sfx.at(path)), bytes) << path;
  }
}

}  // namespace
}  // namespace roriza
