// Arguments with letters beyond ASCII reach the run as the letters typed, in UTF-8 as stored
// names are: a target folder is made under that name, and a name pattern selects the
// stored names it spells. (The Windows module once read the C runtime's arguments in the ANSI
// code page, where a letter it lacks became '?' and the others bytes no stored name has.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::RunResult;

// Omega (CE A9) is in no ANSI code page of the Latin letters; e acute (C3 A9) is in them as one
// byte of its own.
const std::string OMEGA = "\xCE\xA9";
const std::string E_ACUTE = "\xC3\xA9";

TEST(ArgumentLetters, TargetFolderAndNamePatternsKeepTheirLetters) {
  const std::string wanted = E_ACUTE + "t" + E_ACUTE + ".TXT";
  const std::string other = OMEGA + ".TXT";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string extracted;  // the only file made, as a path under the run folder
    std::string line;       // the run's line of it (a name is shown at least 12 bytes wide)
  } cases[] = {
      {"a target folder",
       {"-y", OMEGA + E_ACUTE + "\\", wanted},
       OMEGA + E_ACUTE + "/" + wanted,
       "Extracting " + wanted + std::string(12 - wanted.size(), ' ') + " to " + OMEGA + E_ACUTE +
           "\\" + wanted + ", "},
      {"a name pattern with a wildcard",
       {"-y", E_ACUTE + "*.txt"},
       wanted,
       "Extracting " + wanted + ", "},
      {"a name pattern of a letter no ANSI code page has",
       {"-y", OMEGA + ".txt"},
       other,
       "Extracting " + other + ", "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(archive({entry(wanted, "wanted"), entry(other, "other")}));
    RunResult r = sfx.run(c.args);
    EXPECT_EQ(r.out, sfx.intro() + c.line + one_block() + "OK   \n" + summary(1));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(sfx.at(c.extracted)), c.extracted == other ? "other" : "wanted");
    std::string top = c.extracted.substr(0, c.extracted.find('/'));
    EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{top});
  }
}

}  // namespace
}  // namespace roriza
