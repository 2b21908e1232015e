// The packer's command line: what each option sets, GNU forms of values, -- and the refusals of
// bad usage; and the check of a built-in command line against how the self-extractor reads it.
#include "pack/pack_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/builtin_line_check.h"

namespace roriza {
namespace {

// Parses `args` (without the program name) into a fresh record.
bool parse(std::vector<std::string> args, PackOptions& options, std::string& error) {
  // The program name goes in before the pointers are taken, because inserting can move the
  // strings.
  args.insert(args.begin(), "roriza-pack");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The array ends in a null pointer that the count leaves out, like the argv that main receives.
  // The strings belong to args, which ends with this call, so options and error have to hold
  // copies.
  argv.push_back(nullptr);
  return parse_pack_options(static_cast<int>(args.size()), argv.data(), options, error);
}

struct Accepted {
  std::vector<std::string> args;
  // A plain function pointer, so the lambdas below can convert to it only while they capture
  // nothing.
  bool (*holds)(const PackOptions&);
  const char* what;
};

TEST(PackOptions, AcceptedCommandLinesSetTheirFields) {
  const std::vector<Accepted> cases = {
      {{"out", "a", "b"},
       [](const PackOptions& o) {
         // No --threads leaves 0, a value the option itself refuses, so 0 can stand for a number
         // that was not given.
         return o.output == "out" && o.inputs == std::vector<std::string>{"a", "b"} &&
                o.method == 1 && o.threads == 0 && !o.garbled() && !o.archive_only;
       },
       "defaults"},
      {{"--threads=4", "out", "a"},
       [](const PackOptions& o) { return o.threads == 4; },
       "--threads"},
      {{"--threads", "1", "out", "a"},
       [](const PackOptions& o) { return o.threads == 1; },
       "--threads 1"},
      {{"--threads=1024", "out", "a"},
       [](const PackOptions& o) { return o.threads == 1024; },
       "the most threads"},
      {{"--method", "0", "out", "a"}, [](const PackOptions& o) { return o.method == 0; }, "value"},
      {{"--method=3", "out", "a"}, [](const PackOptions& o) { return o.method == 3; }, "= form"},
      {{"out", "a", "--method", "2"},
       [](const PackOptions& o) { return o.method == 2 && o.inputs.size() == 1; },
       "option after the operands"},
      {{"--", "out", "--method=2"},
       [](const PackOptions& o) {
         // After -- the word --method=2 is an input and method keeps its default of 1.
         return o.method == 1 && o.inputs == std::vector<std::string>{"--method=2"};
       },
       "-- ends the options"},
      {{"--text", "*.txt", "--text=doc/*", "out", "a"},
       [](const PackOptions& o) {
         return o.text_globs == std::vector<std::string>{"*.txt", "doc/*"};
       },
       "repeated --text"},
      {{"--password=s3cret", "out", "a"},
       [](const PackOptions& o) { return o.garbled() && o.password == "s3cret"; },
       "--password"},
      {{"--password-file", "pw", "out", "a"},
       [](const PackOptions& o) { return o.garbled() && o.password_file == "pw"; },
       "--password-file"},
      {{"--ask-password", "out", "a"},
       [](const PackOptions& o) { return o.garbled() && o.ask_password; },
       "--ask-password"},
      {{"--comment", "Hello", "--command-line", "-y", "out", "a"},
       [](const PackOptions& o) {
         // The -y is the value of --command-line although it starts with a dash; it is not read as
         // an option of the packer.
         return o.comment == "Hello" && o.command_line_given && o.command_line == "-y";
       },
       "comment and command line"},
      {{"--command-line=", "out", "a"},
       [](const PackOptions& o) { return o.command_line_given && o.command_line.empty(); },
       "an empty built-in line"},
      {{"--entry-comment", "a/b.txt=x=y", "--entry-comment=c=", "out", "a"},
       [](const PackOptions& o) {
         // The parser does not know the stored names yet, so it splits at the first '=': a/b.txt
         // and x=y. Packing may move the split to a later '=' when a longer name is stored. An
         // empty text, as in c=, is allowed.
         return o.entry_comments.size() == 2 && o.entry_comments[0].first == "a/b.txt" &&
                o.entry_comments[0].second == "x=y" && o.entry_comments[1].first == "c" &&
                o.entry_comments[1].second.empty();
       },
       "entry comments split at the first ="},
      {{"--archive-only", "--stub=/m", "-q", "out", "a"},
       [](const PackOptions& o) { return o.archive_only && o.stub == "/m" && o.quiet; },
       "output options"},
      {{"--target=aarch64", "out", "a"},
       [](const PackOptions& o) { return o.target == "aarch64" && o.stub.empty(); },
       "--target"},
      {{"--target", "x86_64", "out", "a"},
       [](const PackOptions& o) { return o.target == "x86_64"; },
       "--target with its value apart"},
      {{"out", "a"}, [](const PackOptions& o) { return o.target.empty(); }, "no --target"},
      {{"--verbose", "out", "a"}, [](const PackOptions& o) { return o.verbose; }, "--verbose"},
      {{"--help"}, [](const PackOptions& o) { return o.help; }, "--help without operands"},
      {{"-h"}, [](const PackOptions& o) { return o.help; }, "-h"},
      {{"--version"}, [](const PackOptions& o) { return o.version; }, "--version"},
      {{"--exclude", "*.o", "--exclude=doc/old", "out", "a"},
       [](const PackOptions& o) {
         return o.exclude_globs == std::vector<std::string>{"*.o", "doc/old"};
       },
       "--exclude"},
      {{"-l", "-v", "setup"},
       [](const PackOptions& o) {
         // With --list the operand becomes the file to examine, not OUTPUT, and no INPUT is
         // needed.
         return o.examine_mode == 'L' && o.verbose && o.examine_file == "setup";
       },
       "-l -v FILE"},
      {{"-lv", "setup"},
       [](const PackOptions& o) {
         // In -lv the v is a second switch; were -l to take a value, v would be read as the file's
         // name.
         return o.examine_mode == 'L' && o.verbose && o.examine_file == "setup";
       },
       "-lv FILE"},
      {{"--list=-v"},
       [](const PackOptions& o) {
         // Joined with '=' the text -v is the file's name, so verbose stays off.
         return o.examine_mode == 'L' && !o.verbose && o.examine_file == "-v";
       },
       "--list=FILE"},
      {{"--test", "setup", "--password-file=pw"},
       [](const PackOptions& o) {
         return o.examine_mode == 'T' && o.examine_file == "setup" && o.password_file == "pw";
       },
       "--test FILE"},
  };
  for (const Accepted& c : cases) {
    PackOptions options;
    std::string error;
    // ASSERT ends the test at the first line that is refused, since checking the fields after a
    // failed parse would add misleading failures.
    ASSERT_TRUE(parse(c.args, options, error)) << c.what << ": " << error;
    EXPECT_TRUE(c.holds(options)) << c.what;
  }
}

TEST(PackOptions, BadUsageIsRefusedWithAMessageNamingIt) {
  // Each text is a part of the message, often just the option's name. The --threads rows cover
  // both ends of the range (0 and 1025 are out), signs, trailing letters, an empty value and a
  // number too large for 64 bits; --method=11 shows that the whole value is read, not its first
  // digit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "missing OUTPUT"},
      {{"out"}, "missing INPUT"},
      {{"--method", "4", "out", "a"}, "--method"},
      {{"--method=", "out", "a"}, "--method"},
      {{"--method=11", "out", "a"}, "--method"},
      {{"out", "a", "--method"}, "--method needs a value"},
      {{"--threads=0", "out", "a"}, "--threads takes a number from 1 to 1024, not '0'"},
      {{"--threads=1025", "out", "a"}, "--threads"},
      {{"--threads=-2", "out", "a"}, "--threads"},
      {{"--threads=+2", "out", "a"}, "--threads"},
      {{"--threads=2x", "out", "a"}, "--threads"},
      {{"--threads=", "out", "a"}, "--threads"},
      {{"--threads=99999999999999999999", "out", "a"}, "--threads"},
      {{"--bogus", "out", "a"}, "--bogus"},
      {{"-x", "out", "a"}, "-x"},
      {{"--quiet=1", "out", "a"}, "--quiet takes no value"},
      {{"--password=", "out", "a"}, "empty"},
      {{"--password=a", "--password-file=f", "out", "a"}, "one way only"},
      {{"--ask-password", "--password=a", "out", "a"}, "one way only"},
      {{"--comment=a", "--comment-file=f", "out", "a"}, "exclude"},
      {{"--comment-file=", "out", "a"}, "--comment-file needs a file name"},
      {{"--stub=", "out", "a"}, "--stub needs a file name"},
      {{"--entry-comment=novalue", "out", "a"}, "NAME=TEXT"},
      {{"--entry-comment==x", "out", "a"}, "NAME=TEXT"},
      {{"--command-line=-q", "out", "a"}, "--command-line"},
      {{"--quiet", "--verbose", "out", "a"}, "exclude"},
      {{"--target=arm", "out", "a"}, "aarch64-linux or x86_64-windows, not 'arm'"},
      {{"--target=", "out", "a"}, "not ''"},
      {{"--target=AARCH64", "out", "a"}, "not 'AARCH64'"},
      {{"--target=aarch64", "--stub=m", "out", "a"}, "--stub and --target exclude each other"},
      {{"", "a"}, "OUTPUT"},
      {{"-t"}, "--test needs a FILE"},
      {{"--exclude=", "out", "a"}, "--exclude needs a GLOB"},
      {{"-l", "a", "b"}, "--list and --test take no OUTPUT or INPUT: 'b'"},
  };
  for (const auto& [args, expected] : cases) {
    // Fresh objects for each row keep a message or field from an earlier row from satisfying the
    // check.
    PackOptions options;
    std::string error;
    EXPECT_FALSE(parse(args, options, error)) << expected;
    EXPECT_NE(error.find(expected), std::string::npos) << "'" << error << "'";
  }
}

TEST(PackOptions, ParsingTwiceStartsAfresh) {
  PackOptions first, second;
  std::string error;
  ASSERT_TRUE(parse({"--method=0", "o", "a", "b"}, first, error));
  // The first call reads five arguments and this one three, so a position left over from the first
  // would lie past the end. Output and inputs must come from this line alone.
  ASSERT_TRUE(parse({"o2", "c"}, second, error)) << error;
  EXPECT_EQ(second.output, "o2");
  EXPECT_EQ(second.inputs, std::vector<std::string>{"c"});
}

TEST(BuiltinLineCheck, LinesTheSelfExtractorReadsAsWritten) {
  // The row -g -gword passes though -g alone is refused below: a later -g with a password makes up
  // for the bare one. The empty line is accepted too, as are blanks in front of the first word or
  // doubled between words.
  for (const char* line : {"", "-y", "-x -y  readme.txt", " c:\\inst\\ -o -m", "-gSecret",
                           "-g -gword", "/y /o", "-y -- -o", "-x /notaswitch", "-d*y", "-z"}) {
    std::string error;
    EXPECT_TRUE(check_builtin_command_line(line, error)) << "'" << line << "': " << error;
  }
}

TEST(BuiltinLineCheck, LinesTheSelfExtractorWouldReadOtherwiseAreRefused) {
  // Each second text is a part of the refusal. In -xg -y the g stands in a group of switches and
  // has no password behind it, so it is refused like a bare -g.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-q", "'q'"},
      {"-y /q -q", "'q'"},
      {"-x\t-y", "'\t'"},  // a tab belongs to the switch argument
      {"-y -?", "no effect"},
      {"-h", "no effect"},
      {"-g", "password"},
      {"-xg -y", "password"},
      {"-y\n-o", "single line"},
      {std::string(81, 'a'), "81 characters"},
  };
  for (const auto& [line, expected] : cases) {
    std::string error;
    EXPECT_FALSE(check_builtin_command_line(line, error)) << line;
    EXPECT_NE(error.find(expected), std::string::npos) << "'" << error << "'";
  }
  // The longest line that is accepted: 80 characters pass here, 81 are refused in the table above.
  std::string error;
  EXPECT_TRUE(check_builtin_command_line(std::string(80, 'a'), error)) << error;
}

}  // namespace
}  // namespace roriza
