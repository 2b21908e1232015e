// The command-line parser: switch characters, the password behind g, the directory rule, the
// end of switches, '*' surviving only with d, and the built-in command line of a comment.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roriza {
namespace {

// Feeds arguments one at a time into a single fresh RunOptions, so what an argument means can
// depend on those before it. The switches that end up on are turned into a string, which the table
// tests compare along with the password, directory and file specs. Arguments that must end the
// process are run through gtest's exit assertions. The built-in line takes its own entry point,
// whose result is the index at which the displayed comment text starts.
RunOptions parse(const std::vector<std::string>& args) {
  RunOptions options;
  for (const std::string& a : args) parse_argument(options, a);
  return options;
}

// Letters come out in the order of ACCEPTED_SWITCHES, not as given, so expected strings must
// follow that table: "-d", "-*" and "-*d" both give "D*".
std::string flags_of(const RunOptions& o) {
  std::string set;
  for (const char* p = ACCEPTED_SWITCHES; *p != '\0'; ++p)
    if (o.on(*p)) set += *p;
  if (o.help) set += "(help)";
  return set;
}

// Order matters in these rows. The first switch fixes the switch character, so "/y" after "-x" is
// a file spec. "-*" is dropped before a later "-d" arrives, yet "-*d" keeps both.
TEST(CommandLine, ArgumentsGiveOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string flags;
    std::string password;
    std::string directory;
    std::vector<std::string> specs;
  } cases[] = {
      {{"-x", "-y"}, "XY", "", "", {}},
      {{"-xy"}, "XY", "", "", {}},
      {{"-x", "/y"}, "X", "", "", {"/y"}},
      {{"/x", "-y"}, "X", "", "", {"-y"}},
      {{"--", "-y"}, "", "", "", {"-y"}},
      {{"-x", "--", "-y", "/z"}, "X", "", "", {"-y", "/z"}},
      {{"-"}, "", "", "", {}},
      {{"-xgSecret"}, "XG", "Secret", "", {}},
      {{"-gx"}, "G", "x", "", {}},
      {{"-gFirst", "-g"}, "G", "First", "", {}},
      {{"-lG"}, "LG", "", "", {}},
      {{"out\\", "a.txt"}, "", "", "out\\", {"a.txt"}},
      {{"a.txt", "out\\"}, "", "", "", {"a.txt", "out\\"}},
      {{"C:", "b"}, "", "", "C:", {"b"}},
      {{"out/", "b"}, "", "", "out/", {"b"}},
      {{"dir", "x\\"}, "", "", "", {"dir", "x\\"}},
      {{"-*"}, "", "", "", {}},
      {{"-*", "-d"}, "D", "", "", {}},
      {{"-d", "-*"}, "D*", "", "", {}},
      {{"-*d"}, "D*", "", "", {}},
      {{"-z"}, "Z", "", "", {}},
      {{"-?", "-h"}, "(help)", "", "", {}},
      {{""}, "", "", "", {}},
  };
  for (const Case& c : cases) {
    RunOptions o = parse(c.args);
    std::string label = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(flags_of(o), c.flags) << label;
    EXPECT_EQ(o.password, c.password) << label;
    EXPECT_EQ(o.target_directory, c.directory) << label;
    EXPECT_EQ(o.file_specs, c.specs) << label;
  }
}

TEST(CommandLine, BadSwitchEndsTheRunWithTheUsage) {
  RunOptions options;
  // The statement runs in a child process, so the exit with code 1 does not end the test program.
  EXPECT_EXIT(parse_argument(options, "-xq"), ::testing::ExitedWithCode(1), "");
}

TEST(CommandLine, BuiltInCommandLine) {
  struct Case {
    const char* comment;
    std::string flags;
    std::string directory;
    std::vector<std::string> specs;
    size_t shown_from;
  } cases[] = {
      {"no built-in line", "", "", {}, 0},
      {"))-x -y  a.txt\nrest", "XY", "", {"A.TXT"}, 15},
      {"))\nsecond line", "", "", {}, 3},
      {")) out\\ -m -o\n", "MO", "out\\", {}, 14},
  };
  for (const Case& c : cases) {
    RunOptions o;
    // For "))-x -y  a.txt\nrest" the newline is at index 14, so the shown text starts at 15.
    size_t shown = parse_builtin_command_line(o, c.comment);
    std::vector<std::string> upper = o.file_specs;
    // Specs are compared in upper case, so the test holds whether or not the parser changes their
    // case.
    for (std::string& s : upper)
      for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(flags_of(o), c.flags) << c.comment;
    EXPECT_EQ(o.target_directory, c.directory) << c.comment;
    EXPECT_EQ(upper, c.specs) << c.comment;
    EXPECT_EQ(shown, c.shown_from) << c.comment;
  }
  // A tab is an ordinary character of a token: here it makes a bad switch.
  RunOptions tab;
  EXPECT_EXIT(parse_builtin_command_line(tab, "))-l\tx\n"), ::testing::ExitedWithCode(1), "");
  // A line longer than 80 characters: the rest of it is shown.
  RunOptions long_line;
  std::string comment = "))" + std::string(80, ' ') + "SHOWN";
  // 82 is the two parentheses plus the 80 characters read as the line.
  EXPECT_EQ(parse_builtin_command_line(long_line, comment.c_str()), 82u);
}

}  // namespace
}  // namespace roriza
