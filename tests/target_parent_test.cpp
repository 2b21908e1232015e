// A target folder typed with ".." in it is the folder the system resolves it to, for every
// module: "..\" is the folder above the current one, "..\OUT\" a folder made there, and a ".."
// behind a folder the run makes first goes back up from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::RunResult;

struct Case {
  std::string target;
  std::string file;                 // where the entry lands, under the folder of the run folder
  std::vector<std::string> in_run;  // what the run folder then holds
};

void extract_to(const Case& c) {
  Sfx sfx(archive({entry("A.TXT", "above")}));
  RunResult r = sfx.run({"-y", c.target});
  std::string shown = c.target;
  for (char& ch : shown)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(r.out, sfx.intro() + "Extracting A.TXT        to " + shown + "A.TXT, " + one_block() +
                       "OK   \n" + summary(1));
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_TRUE(testing::path_exists(sfx.dir / c.file));
  EXPECT_EQ(read_file(sfx.dir / c.file), "above");
  EXPECT_EQ(names_in(sfx.run_dir), c.in_run);
}

TEST(TargetParent, DotDotInATypedTargetFolderIsTheFolderAbove) {
  const Case cases[] = {
      {"..\\", "A.TXT", {}},          {"../", "A.TXT", {}},
      {"..\\OUT\\", "OUT/A.TXT", {}}, {"SUB\\..\\..\\UP\\", "UP/A.TXT", {"SUB"}},
      {"..\\RUN\\..\\", "A.TXT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    extract_to(c);
  }
}

}  // namespace
}  // namespace roriza
