// --setup and --temporary of the packer: the command split into words as a shell splits a
// simple command, nothing expanded; refused unless its first word names a file entry, with the
// reason; kept in the main header's record, which -l shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pack/setup_words.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::RunResult;
using testing::RunSpec;

// Quoted pieces join the text they touch, so a'b'"c"d is one word, abcd, while '' standing alone
// is an empty word. Inside double quotes the backslash goes before a quote, $ or another backslash
// but stays before n; inside single quotes it is an ordinary byte. A backslash at the very end of
// the text is kept.
TEST(SetupWords, SplitAsAShellSplitsWithoutExpansion) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"myapp/setup.sh --quiet", {"myapp/setup.sh", "--quiet"}},
      {"  a\tb\n c  ", {"a", "b", "c"}},
      {"'two words' \"and three words\"", {"two words", "and three words"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"'' \"\" x", {"", "", "x"}},
      {"$HOME ~ *.txt `id` $(id)", {"$HOME", "~", "*.txt", "`id`", "$(id)"}},
      {"back\\ slash \\'q\\' \\\\", {"back slash", "'q'", "\\"}},
      {"\"in \\\"double\\\" \\$x \\\\ \\n\"", {"in \"double\" $x \\ \\n"}},
      {"'single \\ keeps \" all'", {"single \\ keeps \" all"}},
      {"joined\\\nline", {"joinedline"}},
      {"trailing\\", {"trailing\\"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    // The vector starts filled so that a split that appends instead of replacing fails, even for
    // the blank texts, which must leave no words.
    std::vector<std::string> words = {"left over"};
    std::string error;
    EXPECT_TRUE(split_setup_words(c.text, words, error)) << c.text << ": " << error;
    EXPECT_EQ(words, c.words) << c.text;
  }
  // In the last text, "a\", the second quote is escaped, so it belongs to the word and the quoting
  // is still open at the end.
  for (const char* open : {"'open", "\"open", "a 'b' \"c", "\"a\\\""}) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(split_setup_words(open, words, error)) << open;
    EXPECT_NE(error.find("quote is not closed"), std::string::npos) << open;
  }
}

TEST(SetupWords, TheFirstWordNamesAFileEntry) {
  const std::vector<std::string> names = {"myapp", "myapp/setup.sh", "myapp/bin"};
  // Matched to names by index: true marks a folder, so myapp/setup.sh is the one entry a command
  // may start with.
  const std::vector<bool> folders = {true, false, true};
  // Ends the refusals where another name would help; those for a folder and for a command without
  // words go without it.
  const std::string hint =
      ": the program is named by its name in the archive, such as myapp/setup.sh";
  struct Case {
    std::vector<std::string> words;
    // Empty when the command is accepted, as setup_refusal then returns an empty string.
    std::string refusal;
  } cases[] = {
      {{"myapp/setup.sh", "-q"}, ""},
      {{"myapp/setup.sh"}, ""},
      {{}, "no program is named: give its stored name, such as myapp/setup.sh"},
      {{"", "x"}, "the program's name is empty" + hint},
      {{"myapp/none"}, "no file of the archive is stored as myapp/none" + hint},
      {{"MYAPP/SETUP.SH"}, "no file of the archive is stored as MYAPP/SETUP.SH" + hint},
      {{"myapp"}, "myapp is a folder, not a file of the archive"},
      {{"myapp/bin"}, "myapp/bin is a folder, not a file of the archive"},
      {{"/bin/sh", "x"}, "/bin/sh lies outside the archive" + hint},
      {{"../setup.sh"}, "../setup.sh lies outside the archive" + hint},
      {{"myapp/../../x"}, "myapp/../../x lies outside the archive" + hint},
      {{".."}, ".. lies outside the archive" + hint},
  };
  for (const Case& c : cases)
    EXPECT_EQ(setup_refusal(c.words, names, folders), c.refusal)
        << (c.words.empty() ? "(none)" : c.words[0]);
}

// Each instance has its own work folder, so an output found there comes from that instance's runs.
struct Packer {
  testing::TempDir work;
  Packer() {
    mkdir((work / "dist").c_str(), 0755);
    mkdir((work / "dist/myapp").c_str(), 0755);
    testing::write_file(work / "dist/myapp/setup.sh", "#!/bin/sh\n");
    chmod((work / "dist/myapp/setup.sh").c_str(), 0755);
  }
  // The folder given with -C is dist, so the script is stored as myapp/setup.sh, the name the
  // commands use. The options go before the output and the input, which lets --setup take its
  // value from the following argument.
  RunResult pack(std::vector<std::string> options) {
    RunSpec how;
    how.args = {"-q", "-C", work / "dist"};
    how.args.insert(how.args.end(), options.begin(), options.end());
    how.args.insert(how.args.end(), {work / "setup", "myapp"});
    how.cwd = work.path();
    return testing::run_program(RORIZA_PACK_BIN, how);
  }
  RunResult list(bool verbose) {
    RunSpec how;
    how.args = {"-l", work / "setup"};
    if (verbose) how.args.push_back("-v");
    return testing::run_program(RORIZA_PACK_BIN, how);
  }
};

TEST(PackSetup, RefusalsEndTheRunAndWriteNothing) {
  struct Case {
    // In the too-long case the second word alone has 2600 bytes; with the 14 of myapp/setup.sh the
    // command is past the limit whatever else the record holds.
    std::vector<std::string> options;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"--setup=myapp/none"},
       1,
       "roriza-pack: --setup: no file of the archive is stored as myapp/none: the program is "
       "named by its name in the archive, such as myapp/setup.sh\n"},
      {{"--setup="},
       1,
       "roriza-pack: --setup: no program is named: give its stored name, such as "
       "myapp/setup.sh\n"},
      {{"--setup=myapp --x"},
       1,
       "roriza-pack: --setup: myapp is a folder, not a file of the archive\n"},
      {{"--setup='myapp/setup.sh"}, 1, "roriza-pack: --setup: a single quote is not closed\n"},
      {{"--setup=/bin/sh myapp/setup.sh"},
       1,
       "roriza-pack: --setup: /bin/sh lies outside the archive: the program is named by its "
       "name in the archive, such as myapp/setup.sh\n"},
      {{"--setup=myapp/setup.sh " + std::string(2600, 'x')},
       1,
       "roriza-pack: --setup: the command is too long: the self-extractor reads a record of at "
       "most 2600 bytes\n"},
  };
  for (const Case& c : cases) {
    Packer p;
    RunResult r = p.pack(c.options);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.options[0];
    EXPECT_EQ(r.err, c.err) << c.options[0];
    EXPECT_FALSE(testing::path_exists(p.work / "setup")) << c.options[0];
  }
  // Without --setup the option is an error of usage, so the exit code is 2, where a refused
  // command gives 1.
  Packer p;
  RunResult r = p.pack({"--temporary"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--temporary needs --setup"), std::string::npos) << r.err;
}

TEST(PackSetup, TheListingShowsTheCommand) {
  struct Case {
    std::vector<std::string> options;
    // The command is quoted again so that its words can be told apart: it's becomes 'it'\''s',
    // closing the quotes around an escaped one, and the empty word shows as ''. Empty when no
    // setup line may appear.
    std::string line;
  } cases[] = {
      {{"--setup=myapp/setup.sh --quiet"}, "Setup command     : myapp/setup.sh --quiet\n"},
      {{"--setup", "myapp/setup.sh 'two words' '' \"it's\"", "--temporary"},
       "Setup command     : myapp/setup.sh 'two words' '' 'it'\\''s' (in a temporary folder)\n"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    Packer p;
    ASSERT_EQ(p.pack(c.options).exit_code, 0);
    for (bool verbose : {false, true}) {
      RunResult listed = p.list(verbose);
      EXPECT_EQ(listed.exit_code, 0);
      size_t date = listed.out.find("Archive date      : ");
      ASSERT_NE(date, std::string::npos) << listed.out;
      // The start of the line after the date, where the setup command must stand in both the plain
      // and the verbose listing.
      size_t line_end = listed.out.find('\n', date) + 1;
      EXPECT_EQ(listed.out.substr(line_end, c.line.size()), c.line) << listed.out;
      // Needed for the case without a command: comparing an empty line above matches any listing.
      EXPECT_EQ(listed.out.find("Setup command") != std::string::npos, !c.line.empty());
    }
  }
}

}  // namespace
}  // namespace roriza
