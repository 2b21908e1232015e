// Whole-program runs of the spine: the archive is found and read, the banner, date and comment
// are shown, the command line and the built-in command line choose what happens, questions are
// answered through standard input, and every ending has its text and exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::archive_intro;
using testing::banner;
using testing::make_self_extractor;
using testing::run_program;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;

// DOS packing: the high word 0x1F09 holds year 15 after 1980, month 8 and day 9; the low word
// 0x75F6 holds hour 14, minute 47 and 22 two-second units, or 44 seconds.
constexpr uint32_t ARCHIVE_DATE = 0x1F0975F6;  // 1995-08-09 14:47:44
constexpr const char* ARCHIVE_DATE_TEXT = "1995-08-09 14:47:44";

// Compared byte for byte, straight after the banner for help and after the "Bad switch or command"
// line for a bad switch.
const std::string USAGE =
    "Usage: RORIZA [-command] [-switch(s)] [directory\\] [file(s)]\n"
    "\n"
    "Commands:\n"
    "e: Extract files            v: Verbosely list contents\n"
    "l: List contents            x: eXtract files with pathname (default)\n"
    "t: Test contents\n"
    "\n"
    "Switches:\n"
    "a: show ANSI comments       m: Make directories\n"
    "b: prompt for directory     n: only New files\n"
    "c: skip time stamp Check    o: Overwrite files\n"
    "d: display program option   p: match with Pathname\n"
    "f: Freshen existing files   s: skip Security check\n"
    "g: unGarble with password   u: Update files\n"
    "i: no progress Indicator    w: skip extract prompt\n"
    "k: long extract messages    y: assume Yes on queries\n"
    "*: suppress all messages\n"
    "\n"
    "For information about the self-extracting portion of this software, contact:\n"
    "The RORIZA self-extractor team, 12 Harbour Lane, Nowhere Bay\n"
    "DO NOT contact ZEP Software concerning the software that you are installing.\n";

// Besides being expected text, this marks where the rows of a short listing begin: some tests
// search for it and read on from its end.
const std::string HEADING =
    "Filename       Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";

// The data is stored without compression, so the listings show equal sizes and a ratio of 1.000.
ArchiveEntry entry(const std::string& name, const std::string& data, uint32_t date = ARCHIVE_DATE) {
  return stored_entry(name, std::vector<uint8_t>(data.begin(), data.end()), date);
}

// All archives here share one date, which is what lets Sfx::intro expect a fixed date line. A
// comment whose first line starts with )) also carries a built-in command line.
std::vector<uint8_t> archive(const std::string& comment, const std::vector<ArchiveEntry>& entries) {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.comment = comment;
  main.date_time = ARCHIVE_DATE;
  return write_archive(main, entries);
}

// A self-extractor in a fresh folder, run there.
struct Sfx {
  // The folder lives as long as the Sfx, so files that one run extracts are still there for the
  // next run of the same object.
  TempDir dir;
  std::string path;
  explicit Sfx(const std::vector<uint8_t>& bytes) {
    path = make_self_extractor(dir / "setup", bytes);
  }
  // With the default empty input the program's standard input is at its end from the start, so a
  // question it asks gets no answer. Running in the folder makes relative output paths land beside
  // the program.
  RunResult run(std::vector<std::string> args, std::string input = "") const {
    RunSpec request;
    request.args = std::move(args);
    request.input = std::move(input);
    request.cwd = dir.path();
    return run_program(path, request);
  }
  std::string intro() const { return archive_intro(path, ARCHIVE_DATE_TEXT); }
};

// The sizes 6, 8 and 4 add up to the 18 in the listing totals. The folder names are lower case on
// purpose, as the path matching cases depend on it.
std::vector<ArchiveEntry> sample_entries() {
  return {entry("README.TXT", "hello\n"), entry("doc/GUIDE.TXT", "a guide\n"),
          entry("doc/sub/DEEP.DAT", "deep")};
}

TEST(RunProgram, ModuleWithNothingAppendedEndsWhereTheMainHeaderShouldBegin) {
  TempDir dir;
  std::string path = make_self_extractor(dir / "bare", {});
  RunSpec request;
  request.cwd = dir.path();
  RunResult r = run_program(path, request);
  // archive_intro cannot be used here: the date line comes from the main header, which this
  // program does not have.
  EXPECT_EQ(r.out, banner(path) + "Processing archive: " + testing::shown_path(path) +
                       "\n\nCan't read file!  Damaged file?\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
}

// The release and the licence, for --version alone; beside another argument it is the bad
// switch it always was, so no command line that worked before changes its meaning.
TEST(RunProgram, VersionAloneNamesTheReleaseAndTheLicence) {
  Sfx sfx(archive("", sample_entries()));
  RunResult version = sfx.run({"--version"});
  EXPECT_EQ(version.out,
            "roriza 2.42c\n"
            "Copyright (c) 2026 The RORIZA developers.\n"
            "Free software under the MIT licence (the file LICENSE): use, copy, change and pass "
            "it on.\n"
            "There is NO WARRANTY.\n");
  EXPECT_EQ(version.exit_code, 0);
  // After the first dash the second one is read as a switch letter, which is why the message names
  // "-".
  RunResult beside = sfx.run({"--version", "-l"});
  EXPECT_EQ(beside.out, banner(sfx.path) + "Bad switch or command: -\n\n" + USAGE);
  EXPECT_EQ(beside.exit_code, 1);
}

TEST(RunProgram, HelpIgnoresEverythingElseButABadSwitchWins) {
  Sfx sfx(archive("", sample_entries()));
  RunResult help = sfx.run({"-x", "C:\\OUT\\", "-?", "a.txt"});
  EXPECT_EQ(help.out, banner(sfx.path) + USAGE);
  EXPECT_EQ(help.exit_code, 0);
  RunResult h = sfx.run({"/h"});
  EXPECT_EQ(h.out, banner(sfx.path) + USAGE);
  EXPECT_EQ(h.exit_code, 0);
  // The x is accepted and the q is not; the message shows it in upper case. The bad switch wins
  // even though the help switch comes first.
  RunResult bad = sfx.run({"-?", "-xq"});
  EXPECT_EQ(bad.out, banner(sfx.path) + "Bad switch or command: Q\n\n" + USAGE);
  EXPECT_EQ(bad.exit_code, 1);
}

TEST(RunProgram, SixtyFifthFileSpecificationIsTooMany) {
  Sfx sfx(archive("", sample_entries()));
  std::vector<std::string> args;
  for (int i = 0; i < 65; ++i) args.push_back("F" + std::to_string(i));
  RunResult r = sfx.run(args);
  // The run stops after naming the archive, before the date line that a readable header would
  // bring.
  EXPECT_EQ(r.out, banner(sfx.path) + "Processing archive: " + testing::shown_path(sfx.path) +
                       "\n\nToo many arguments\n");
  EXPECT_EQ(r.exit_code, 1);
  // Dropping one leaves 64 specifications, the most that are accepted; the added -l is a switch
  // and does not count as one.
  args.pop_back();
  args.insert(args.begin(), "-l");
  EXPECT_EQ(sfx.run(args).exit_code, 0);
}

TEST(RunProgram, ShortListingWithTotals) {
  Sfx sfx(archive("Line one\n", sample_entries()));
  RunResult r = sfx.run({"-l"});
  // The two entries stored with a path show only their file name, and a plus sign in the last
  // column.
  EXPECT_EQ(r.out,
            sfx.intro() + "Line one\n" + HEADING +
                "README.TXT            6          6 1.000 95-08-09 14:47:44 363A3020 A--W B 0 \n"
                "GUIDE.TXT             8          8 1.000 95-08-09 14:47:44 63B2BB04 A--W B+0 \n"
                "DEEP.DAT              4          4 1.000 95-08-09 14:47:44 9393585D A--W B+0 \n"
                "------------ ---------- ---------- -----\n"
                "     3 files         18         18 1.000\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(RunProgram, VerboseListingShowsPathsCommentsAndHost) {
  std::vector<ArchiveEntry> entries = sample_entries();
  // Without switch a the escape character is shown as a question mark; the run with -va below
  // expects it unchanged.
  entries[1].fields.comment = "About the guide\x1b[1m\n";
  // A Unix host changes the host name in the row and leaves the attribute column blank, and the
  // maker version appears as the revision.
  entries[2].fields.host_system = HOST_UNIX;
  entries[2].fields.maker_version = 7;
  Sfx sfx(archive("", entries));
  RunResult r = sfx.run({"-v"});
  EXPECT_EQ(r.out,
            sfx.intro() +
                "Pathname/Comment\n"
                "Rev Host OS    Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
                "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n"
                "README.TXT  \n"
                "11  MS-DOS            6          6 1.000 95-08-09 14:47:44 363A3020 A--W B 0 \n"
                "doc\\GUIDE.TXT\n"
                "About the guide?[1m\n"
                "11  MS-DOS            8          8 1.000 95-08-09 14:47:44 63B2BB04 A--W B+0 \n"
                "doc\\sub\\DEEP.DAT\n"
                " 7  UNIX              4          4 1.000 95-08-09 14:47:44 9393585D      B+0 \n"
                "------------ ---------- ---------- -----\n"
                "     3 files         18         18 1.000\n");
  RunResult ansi = sfx.run({"-va", "GUIDE.TXT"});
  EXPECT_NE(ansi.out.find("About the guide\x1b[1m\n11  MS-DOS"), std::string::npos) << ansi.out;
}

// An original size of 2 GiB or more reads as negative: the ratio's quotient is then negative
// too, and the listing and the summary show its low 16 bits, never the quotient as a 32-bit
// unsigned number.
TEST(RunProgram, ListingOfOriginalSizesReadAsNegative) {
  std::vector<ArchiveEntry> entries = {entry("HUGE.DAT", ""), entry("BIG.DAT", "")};
  // As signed 32-bit numbers these are -1 and -5, hence the total of -6. Ratios are in
  // thousandths, so 26.215 stands for the 16-bit value 26215.
  entries[0].fields.original_size = 0xFFFFFFFF;
  entries[1].fields.original_size = 0xFFFFFFFB;
  Sfx sfx(archive("", entries));
  RunResult r = sfx.run({"-l"});
  EXPECT_EQ(r.out,
            sfx.intro() + HEADING +
                "HUGE.DAT             -1          0 0.001 95-08-09 14:47:44 00000000 A--W B 0 \n"
                "BIG.DAT              -5          0 26.215 95-08-09 14:47:44 00000000 A--W B 0 \n"
                "------------ ---------- ---------- -----\n"
                "     2 files         -6          0 43.692\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(RunProgram, ListingThatSelectsNothingPrintsOnlyTheCount) {
  Sfx sfx(archive("", sample_entries()));
  RunResult r = sfx.run({"-l", "NONE.*"});
  // With nothing selected neither the heading nor the totals appear, only the count, and the run
  // still succeeds.
  EXPECT_EQ(r.out, sfx.intro() + "     0 file(s)\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(RunProgram, FileSpecificationsAndPathMatching) {
  Sfx sfx(archive("", sample_entries()));
  // A plain pattern matches file names in any folder, whatever their case; with -p, *.txt matches
  // only the entry stored without a path. Two specifications that match the same entry list it
  // once.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> listed;
  } cases[] = {
      {{"-l", "*.txt"}, {"README.TXT", "GUIDE.TXT"}},
      {{"-l", "-p", "*.txt"}, {"README.TXT"}},
      {{"-l", "DOC\\*.*"}, {}},  // stored path is lower case: never matched by a path
      {{"-l", "doc\\sub\\*.*"}, {}},
      {{"-l", "guide.txt", "GUIDE.TXT", "deep.dat"}, {"GUIDE.TXT", "DEEP.DAT"}},
  };
  for (const Case& c : cases) {
    RunResult r = sfx.run(c.args);
    std::string lines;
    // A missing heading means that nothing was listed, so the case must then expect an empty list.
    size_t at = r.out.find(HEADING);
    if (at != std::string::npos) {
      std::string rest = r.out.substr(at + HEADING.size());
      size_t pos = 0;
      std::vector<std::string> names;
      // Rows run up to the rule of dashes above the totals, and the name in each ends at its first
      // blank.
      while (pos < rest.size() && rest.compare(pos, 12, "------------") != 0) {
        size_t end = rest.find('\n', pos);
        names.push_back(rest.substr(pos, rest.find(' ', pos) - pos));
        pos = end + 1;
      }
      EXPECT_EQ(names, c.listed) << c.args[1];
    } else {
      EXPECT_TRUE(c.listed.empty()) << c.args[1] << "\n" << r.out;
    }
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST(RunProgram, CommandPrecedence) {
  Sfx sfx(archive("", sample_entries()));
  // l wins over x; v over t.
  EXPECT_NE(sfx.run({"-xl"}).out.find(HEADING), std::string::npos);
  // These runs get no input. Had extraction won in the first one, it would have stopped at its
  // question without printing a heading.
  EXPECT_NE(sfx.run({"-t", "-v"}).out.find("Pathname/Comment\n"), std::string::npos);
}

TEST(RunProgram, ContinueExtractionQuestion) {
  Sfx sfx(archive("", sample_entries()));
  // Leading blanks and letter case do not matter, but the word must match to its end: "yess" and
  // "Y " are both refused and asked again, and "quit" then ends the run. In the last case two
  // empty lines are refused before the input runs out, which counts as Quit.
  struct Case {
    std::string input;
    std::string shown;
  } cases[] = {
      {"n\n", "Continue extraction? "},
      {"   NO\n", "Continue extraction? "},
      {"q\n", "Continue extraction? "},
      {"yess\nY \nquit\n", "Continue extraction? Yes, No, or Quit? Yes, No, or Quit? "},
      {"", "Continue extraction? "},  // standard input already at its end: Quit
      {"\n\n", "Continue extraction? Yes, No, or Quit? Yes, No, or Quit? "},
  };
  for (const Case& c : cases) {
    RunResult r = sfx.run({}, c.input);
    EXPECT_EQ(r.out, sfx.intro() + c.shown) << "input: " << c.input;
    // Declining, quitting and running out of input all end with code 1.
    EXPECT_EQ(r.exit_code, 1);
  }
  // t, l and v never ask.
  RunResult t = sfx.run({"-t", "NONE"});
  EXPECT_EQ(t.out, sfx.intro() + "     0 file(s)\n");
}

TEST(RunProgram, BuiltInCommandLineIsUsedOnlyWithoutArguments) {
  // The text after )) is split into arguments like a typed line, and the line itself is left out
  // of the comment shown.
  Sfx sfx(archive("))-l  *.DAT\nShown comment\n", sample_entries()));
  RunResult builtin = sfx.run({});
  EXPECT_EQ(builtin.out,
            sfx.intro() + "Shown comment\n" + HEADING +
                "DEEP.DAT              4          4 1.000 95-08-09 14:47:44 9393585D A--W B+0 \n"
                "------------ ---------- ---------- -----\n"
                "     1 files          4          4 1.000\n");
  // Once arguments are typed, the )) line has no special meaning and is shown as part of the
  // comment.
  RunResult typed = sfx.run({"-l", "NONE"});
  EXPECT_EQ(typed.out, sfx.intro() + "))-l  *.DAT\nShown comment\n     0 file(s)\n");
}

TEST(RunProgram, BuiltInLineOfEightyCharactersAndHelpInIt) {
  // The 80 characters are counted after the )) mark: -l and 78 blanks. TAIL falls outside the
  // command line and is shown as the comment.
  std::string line = "))-l" + std::string(78, ' ') + "TAIL";  // 80 characters, then the rest
  Sfx sfx(archive(line + "\n", sample_entries()));
  RunResult r = sfx.run({});
  // The extra 5 characters are TAIL and its line end; the listing that follows is not compared.
  EXPECT_EQ(r.out.substr(0, sfx.intro().size() + 5), sfx.intro() + "TAIL\n");
  Sfx help(archive("))-?\n", sample_entries()));
  // Help is looked at only before the archive is opened: the default extraction follows.
  EXPECT_EQ(help.run({}, "n\n").out, help.intro() + "Continue extraction? ");
}

// The built-in line is read after the main header and before anything is shown: a bad switch in
// it ends the run with the banner and the usage alone, a g without a password after the comment,
// and switch * takes effect as if typed.
TEST(RunProgram, BuiltInLineEndsTheRunAsTypedArgumentsWould) {
  // The text before the rest depends on the program's path, which is known only once the Sfx
  // exists, so a case names its kind and the loop builds it.
  enum class Before { banner, intro, nothing };
  struct Case {
    std::string comment;
    std::string input;
    Before before;
    std::string rest;
    int exit_code;
  } cases[] = {
      {"))-l -q\nShown comment\n", "", Before::banner, "Bad switch or command: Q\n\n" + USAGE, 1},
      {"))-lg\nShown comment\n", "", Before::intro, "Shown comment\n\nPassword missing\n", 1},
      {"))\nsecond line\n", "n\n", Before::intro, "second line\nContinue extraction? ", 1},
      {"))-*dyl\nShown comment\n", "", Before::nothing, "", 0},
  };
  // The third case has nothing after )), so the default extraction asks its question, and only the
  // second line is shown as the comment.
  for (const Case& c : cases) {
    Sfx sfx(archive(c.comment, sample_entries()));
    RunResult r = sfx.run({}, c.input);
    std::string before = c.before == Before::banner  ? banner(sfx.path)
                         : c.before == Before::intro ? sfx.intro()
                                                     : "";
    EXPECT_EQ(r.out, before + c.rest) << c.comment;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.comment;
  }
}

TEST(RunProgram, CommentControlCharactersAreFiltered) {
  Sfx sfx(archive("tab\there\x1b[2J\x07\r\n", sample_entries()));
  // Tab, carriage return and line feed pass through; escape and bell each become a question mark.
  // With switch a all of them pass.
  EXPECT_EQ(sfx.run({"-l", "NONE"}).out, sfx.intro() + "tab\there?[2J?\r\n     0 file(s)\n");
  EXPECT_EQ(sfx.run({"-la", "NONE"}).out, sfx.intro() + "tab\there\x1b[2J\x07\r\n     0 file(s)\n");
}

TEST(RunProgram, PasswordMissingAfterTheBanner) {
  Sfx sfx(archive("", sample_entries()));
  // Nothing follows the g in its argument, so there is no password. The error comes only after the
  // archive's date has been shown.
  RunResult r = sfx.run({"-lg"});
  EXPECT_EQ(r.out, sfx.intro() + "\nPassword missing\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(RunProgram, SuppressedOutputNeedsDisplayAndYes) {
  Sfx sfx(archive("", sample_entries()));
  // Switch * holds here because d and y stand with it in the same argument.
  RunResult quiet = sfx.run({"-*dyl"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.exit_code, 0);
  // * before d in a separate argument is cleared; without y it is cleared too.
  EXPECT_NE(sfx.run({"-*", "-dyl"}).out, "");
  EXPECT_NE(sfx.run({"-*dl"}).out, "");
  // Help never opens the archive, so nothing was taken from the console.
  RunResult help = sfx.run({"-*dy?"});
  EXPECT_EQ(help.out, banner(sfx.path) + USAGE);
  EXPECT_EQ(help.exit_code, 0);
  // The error count still ends the run with code 1, though its message is not seen.
  std::vector<ArchiveEntry> damaged = sample_entries();
  // Flipping one bit of the stored CRC makes the test of intact data fail, so an error is counted
  // without any change to the archive's layout.
  damaged[0].fields.entry_crc ^= 1;
  Sfx bad(archive("", damaged));
  RunResult failed = bad.run({"-*dyt"});
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.exit_code, 1);
}

TEST(RunProgram, InstallDirectoryDialogue) {
  Sfx sfx(archive("", sample_entries()));
  RunResult r = sfx.run({"-lb", "out\\", "NONE"}, "n\n  c:\\games  \n");
  EXPECT_EQ(r.out, sfx.intro() +
                       "\nOK to install to directory OUT\\ ? "
                       "\nEnter the install directory (blank = current): "
                       "     0 file(s)\n");
  EXPECT_EQ(r.exit_code, 0);
}

// Where the install dialogue sends the files: the directory confirmed, the current one after a
// blank answer, or the one typed, trimmed of blanks, with one backslash at its end and upper-cased.
TEST(RunProgram, InstallDirectoryDecidesWhereFilesGo) {
  Sfx sfx(archive("", {entry("README.TXT", "hello\n")}));
  const std::string confirm = "\nOK to install to directory OUT\\ ? ";
  const std::string enter = "\nEnter the install directory (blank = current): ";
  const std::string moved = "Extracting README.TXT   to GAMES\\README.TXT, OK   \n     1 file(s)\n";
  // Switch y does not answer the install dialogue, as the "n" in the second case is still obeyed.
  // Switch i keeps the percentage out of the output, so the text can be compared exactly.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string shown;
    std::string written;  // the file's place in the folder
  } cases[] = {
      {{"-yib", "out\\", "README.TXT"},
       "y\n",
       confirm + "Extracting README.TXT   to OUT\\README.TXT, OK   \n     1 file(s)\n",
       "OUT/README.TXT"},
      {{"-yib", "out\\", "README.TXT"},
       "n\n\n",
       confirm + enter + "Extracting README.TXT, OK   \n     1 file(s)\n",
       "README.TXT"},
      {{"-yib", "README.TXT"}, " \t games\t \n", enter + moved, "GAMES/README.TXT"},
      {{"-yib", "README.TXT"}, "games\\\n", enter + moved, "GAMES/README.TXT"},
      {{"-eyib", "README.TXT"}, "games/\n", enter + moved, "GAMES/README.TXT"},
  };
  for (const Case& c : cases) {
    // Results of the case before are removed, so that path_exists can succeed only through a file
    // written by this run.
    std::filesystem::remove_all(sfx.dir / "OUT");
    std::filesystem::remove_all(sfx.dir / "GAMES");
    std::filesystem::remove(sfx.dir / "README.TXT");
    RunResult r = sfx.run(c.args, c.input);
    EXPECT_EQ(r.out, sfx.intro() + c.shown) << "input: " << c.input;
    EXPECT_EQ(r.exit_code, 0) << "input: " << c.input;
    EXPECT_TRUE(testing::path_exists(sfx.dir / c.written)) << "input: " << c.input;
  }
}

TEST(RunProgram, SlashTypedByTheUserIsASeparator) {
  // The stored folder is upper case here, unlike in sample_entries, so a typed path can match it.
  Sfx sfx(archive("", {entry("DOC/A.TXT", "a"), entry("B.TXT", "b")}));
  RunResult r = sfx.run({"-l", "DOC/*.TXT"});
  EXPECT_NE(r.out.find(HEADING + "A.TXT  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     1 files "), std::string::npos) << r.out;
  // The slash at the end makes out/ a directory argument rather than a file specification, and the
  // prompt shows it as OUT\.
  RunResult b = sfx.run({"-lb", "out/", "NONE"}, "y\n");
  EXPECT_EQ(b.out, sfx.intro() + "\nOK to install to directory OUT\\ ? " + "     0 file(s)\n");
}

TEST(RunProgram, InputEndingAtTheInstallPromptIsQuit) {
  Sfx sfx(archive("", sample_entries()));
  // Input that has ended is not the same as a blank answer: the first quits with code 1, while the
  // empty line sent below chooses the current directory and the listing goes on.
  RunResult r = sfx.run({"-lb", "NONE"});
  EXPECT_EQ(r.out, sfx.intro() + "\nEnter the install directory (blank = current): ");
  EXPECT_EQ(r.exit_code, 1);
  RunResult blank = sfx.run({"-lb", "NONE"}, "\n");
  EXPECT_EQ(blank.out,
            sfx.intro() + "\nEnter the install directory (blank = current): " + "     0 file(s)\n");
  EXPECT_EQ(blank.exit_code, 0);
}

}  // namespace
}  // namespace roriza
