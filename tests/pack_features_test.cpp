// What roriza-pack writes, read back by the self-extractor built in the same tree: garbled
// entries at every method (also data over several compression segments and data that does not
// shrink), text entries, comments, the built-in command line, dates, reproducible output, and
// what the packer tells its user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive/format.h"
#include "encode/compressor.h"
#include "encode_test_data.h"
#include "extract_test_support.h"
#include "platform/dos_time.h"
#include "platform/file_metadata.h"
#include "program_runner.h"

namespace roriza {
namespace {

using extract_test::set_mtime;
using test::noise;
using testing::read_file;
using testing::run_program;
using testing::run_program_in;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

// Words drawn from a small vocabulary by a fixed generator: compressible, with matches that
// reach across segment boundaries.
std::string wordy(size_t size, uint32_t seed) {
  // The index below is taken modulo 8, so the number of words here and that modulus must change
  // together.
  static const char* const words[] = {"alpha ", "bravo ",   "charlie ", "delta\n",
                                      "echo ",  "foxtrot ", "golf ",    "hotel\n"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps (the last three after eight),
    // so the index comes from bits 16 to 18.
    text += words[(seed >> 16) % 8];
  }
  text.resize(size);
  return text;
}

RunResult pack(const std::vector<std::string>& args, const std::string& cwd = "") {
  RunSpec request;
  request.args = args;
  request.cwd = cwd;
  return run_program(RORIZA_PACK_BIN, request);
}

// The result depends on the time zone of the test process, so it matches a listing only if the
// self-extractor runs in the same zone.
std::string local_date_text(time_t when) {
  struct tm local;
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TEST(PackFeatures, GarbledEntriesComeBackWithThePasswordAtEveryMethod) {
  struct File {
    std::string name, bytes;
  };
  const std::vector<File> files = {
      {"in/long.txt", wordy(3 * COMPRESS_SEGMENT_BYTES + 12345, 1)},  // several segments
      {"in/noise.bin", noise(70000, 2)},                              // does not shrink
      {"in/empty", ""},
      {"in/d\xC3\xA9j\xC3\xA0 vu.txt", "UTF-8 name\n"},
  };
  // A fresh TempDir per method keeps files extracted in one round from making a later round pass.
  for (const char* method : {"0", "1", "2", "3"}) {
    SCOPED_TRACE(std::string("method ") + method);
    TempDir work;
    mkdir((work / "in").c_str(), 0755);
    for (const File& f : files) write_file(work / f.name, f.bytes);
    // The file ends in a line feed, but the extraction below passes the password without one: the
    // packer has to drop it, or the key would differ and the contents would not come back.
    write_file(work / "pw", "Open Sesame\n");
    RunResult packed =
        pack({"--method", method, "--password-file", "pw", "-q", "setup", "in"}, work.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;

    // Extraction runs in a folder of its own, since under work itself it would write over the
    // inputs that were packed.
    mkdir((work / "run").c_str(), 0755);
    RunResult listed = run_program_in(work / "setup", {"-l"}, work / "run");
    EXPECT_EQ(listed.exit_code, 0);
    // Every file is garbled; a folder has no data to garble.
    size_t garbled = 0;
    size_t rows = listed.out.find("TPMG\n");
    // Stops the test on a miss: npos + 5 would wrap round to 4 and the count would start near the
    // top of the output.
    ASSERT_NE(rows, std::string::npos) << listed.out;
    // Five characters on from the match lies the first row; without the skip the G that ends the
    // heading would count as a garbled file. The ++at moves past each hit, or the same one would
    // be found for ever.
    for (size_t at = rows + 5; (at = listed.out.find("G\n", at)) != std::string::npos; ++at)
      ++garbled;
    EXPECT_EQ(garbled, files.size()) << listed.out;

    RunResult extracted =
        run_program_in(work / "setup", {"-x", "-y", "-gOpen Sesame"}, work / "run");
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    for (const File& f : files)
      EXPECT_TRUE(read_file(work / ("run/" + f.name)) == f.bytes) << f.name;

    RunResult without = run_program_in(work / "setup", {"-t"}, work / "run");
    EXPECT_NE(without.out.find("File is encrypted, Skipped in\\long.txt"), std::string::npos)
        << without.out;
    // A wrong password fails the CRC check (compressed data would also make the self-extractor
    // pause before its message, so it is tried on stored data).
    if (method[0] == '0') {
      // The password differs from the right one in the case of a single letter, so this also shows
      // that upper and lower case are told apart.
      RunResult wrong = run_program_in(work / "setup", {"-t", "-gOpen sesame"}, work / "run");
      EXPECT_EQ(wrong.exit_code, 1) << wrong.out;
      EXPECT_NE(wrong.out.find("Data error!"), std::string::npos) << wrong.out;
    }
  }
}

TEST(PackFeatures, TextEntriesCommentsAndEntryComments) {
  TempDir work;
  mkdir((work / "in").c_str(), 0755);
  mkdir((work / "in/doc").c_str(), 0755);
  write_file(work / "in/readme.txt", "read me\n");
  write_file(work / "in/doc/guide.md", "# guide\n");
  write_file(work / "in/other.md", "# other\n");
  write_file(work / "in/data.bin", "\x01\x02");
  RunResult packed =
      pack({"--method=0", "--text", "*.txt", "--text", "in/doc/*.md", "--comment",
            "Welcome to the test", "--entry-comment", "in/data.bin=Raw data", "-q", "setup", "in"},
           work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  RunResult r = run_program_in(work / "setup", {"-v"}, work.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Welcome to the test\nPathname/Comment"), std::string::npos) << r.out;
  for (const char* row : {"in\\readme.txt\n11  MS-DOS", "in\\doc\\guide.md\n11  MS-DOS"}) {
    size_t at = r.out.find(row);
    ASSERT_NE(at, std::string::npos) << row << "\n" << r.out;
    // The matched text ends inside the details line, so the next line feed closes that line and
    // the five characters before it are its last columns: T for text, method 0, and a blank where
    // a garbled entry shows G.
    EXPECT_EQ(r.out.substr(r.out.find('\n', at + std::strlen(row)) - 5, 5), " T+0 ") << row;
  }
  size_t other = r.out.find("in\\other.md");
  ASSERT_NE(other, std::string::npos);
  // Here the match ends in the name, so two line feeds must be passed: the first ends the name's
  // line, the second the details line.
  EXPECT_EQ(r.out.substr(r.out.find('\n', r.out.find('\n', other) + 1) - 5, 5), " B+0 ");
  EXPECT_NE(r.out.find("in\\data.bin \nRaw data\n11  MS-DOS"), std::string::npos) << r.out;

  mkdir((work / "run").c_str(), 0755);
  ASSERT_EQ(run_program_in(work / "setup", {"-x", "-y"}, work / "run").exit_code, 0);
  EXPECT_EQ(read_file(work / "run/in/readme.txt"), "read me\n");
  EXPECT_EQ(read_file(work / "run/in/doc/guide.md"), "# guide\n");
}

// Names are printed with their control bytes as '?', as the self-extractor and the listing
// show them: in the lines of --verbose, in warnings and in refusals.
TEST(PackFeatures, NamesAreShownWithTheirControlBytesAsQuestionMarks) {
  TempDir work;
  mkdir((work / "escn").c_str(), 0755);
  write_file(work / "escn/a\x1b[2Jb", "clear");
  ASSERT_EQ(mkfifo((work / "escn/f\x1b[1m").c_str(), 0644), 0);
  RunResult packed = pack({"-v", "--method=0", "setup", "escn"}, work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  // The folder and the file make the two entries; the FIFO is skipped with a warning, is not
  // counted and leaves the exit code at 0.
  EXPECT_EQ(packed.out,
            "escn/ (folder)\n"
            "escn/a?[2Jb (stored, 5 -> 5 bytes, ratio 1.000)\n"
            "2 entries, 5 bytes in, 5 bytes out, ratio 1.000\n");
  EXPECT_EQ(packed.err, "roriza-pack: escn/f?[1m: a FIFO, not packed\n");

  // The name before the '=' is escn/ and a bell character, which no entry has; the refusal has to
  // show that byte as a question mark as well.
  RunResult refused =
      pack({"-q", "--entry-comment=escn/\x07=x", "setup", "escn/a\x1b[2Jb"}, work.path());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "roriza-pack: --entry-comment: no entry is stored as escn/?\n");
  RunResult missing = pack({"-q", "setup", "gone\x1b[2J"}, work.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "roriza-pack: gone?[2J: No such file or directory\n");
  RunResult listed = pack({"-l", "setup\x1b[2J"}, work.path());
  EXPECT_EQ(listed.err, "roriza-pack: setup?[2J: No such file or directory\n");
}

// A stored name may hold '=': NAME=TEXT is split at the last '=' that leaves a stored name in
// front of it.
TEST(PackFeatures, EntryCommentsNameEntriesWhoseNamesHoldAnEqualsSign) {
  TempDir work;
  mkdir((work / "eq").c_str(), 0755);
  write_file(work / "eq/a", "a");
  write_file(work / "eq/a=b", "a=b");
  // For eq/a=b=hello the last '=' leaves eq/a=b, which is stored, so the comment is hello. For
  // eq/a=x=y it leaves eq/a=x, which is not, so the split moves back to eq/a and the comment is
  // x=y.
  RunResult packed = pack({"-q", "--entry-comment=eq/a=b=hello", "--entry-comment=eq/a=x=y",
                           "--method=0", "setup", "eq"},
                          work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  RunResult r = run_program_in(work / "setup", {"-v"}, work.path());
  EXPECT_EQ(r.exit_code, 0);
  // The listing pads short names to 12 characters, hence eight blanks after the four of eq\a and
  // six after eq\a=b.
  EXPECT_NE(r.out.find("\neq\\a        \nx=y\n11  MS-DOS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\neq\\a=b      \nhello\n11  MS-DOS"), std::string::npos) << r.out;

  RunResult unknown = pack({"-q", "--entry-comment=eq/c=d=e", "setup", "eq"}, work.path());
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err,
            "roriza-pack: --entry-comment: no entry is stored as eq/c, nor as a longer name in "
            "front of a later '='\n");
}

// A comment of the longest length the self-extractor reads is kept whole; the line feed the
// packer adds after a comment is left off where it would not fit.
TEST(PackFeatures, CommentsOfTheLongestLengthAreStoredWhole) {
  const std::string longest(2047, 'c');
  struct LongComment {
    const char* label;
    std::vector<std::string> options;
  };
  const std::vector<LongComment> cases = {
      {"archive comment", {"--comment", longest}},
      {"archive comment from a file", {"--comment-file", "note"}},
      {"entry comment", {"--entry-comment", "f=" + longest}},
  };
  for (const LongComment& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir work;
    write_file(work / "f", "x");
    write_file(work / "note", longest);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", "setup", "f"});
    RunResult packed = pack(args, work.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    RunResult r = run_program_in(work / "setup", {"-v", "-a"}, work.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(longest), std::string::npos) << r.out;
    // Together with the check above this pins the run of c to exactly 2047, so a comment neither
    // loses nor gains a character.
    EXPECT_EQ(r.out.find(longest + "c"), std::string::npos);
  }
}

TEST(PackFeatures, TheBuiltInCommandLineRunsTheInstallerWithoutQuestions) {
  TempDir work;
  write_file(work / "file.txt", "installed\n");
  // The same command is run twice: first while note does not exist, which must make the packer
  // fail, then once it has been written.
  RunResult packed =
      pack({"--command-line", "-y INST/", "--comment-file", "note", "-q", "setup", "file.txt"},
           work.path());
  EXPECT_EQ(packed.exit_code, 1);  // the comment file is missing
  write_file(work / "note", "Installs one file.");
  packed = pack({"--command-line", "-y INST/", "--comment-file", "note", "-q", "setup", "file.txt"},
                work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  mkdir((work / "run").c_str(), 0755);
  // No arguments are given, so the answer to questions and the target folder INST can come from
  // the built-in line alone. The test does not create INST; extraction has to.
  RunResult r = run_program_in(work / "setup", {}, work / "run");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("\nInstalls one file.\nExtracting file.txt     to INST\\file.txt, "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("))"), std::string::npos);
  EXPECT_EQ(read_file(work / "run/INST/file.txt"), "installed\n");
}

TEST(PackFeatures, ArchiveDateAndReproducibleOutput) {
  TempDir work;
  mkdir((work / "in").c_str(), 0755);
  write_file(work / "in/old.txt", wordy(5000, 3));
  write_file(work / "in/new.bin", noise(3000, 4));
  set_mtime(work / "in/old.txt", 0x2A2C5C21);
  set_mtime(work / "in/new.bin", 0x3A2C5C21);
  // Set last, because creating files in the folder changes its own modification time.
  set_mtime(work / "in", 0x2A2C5C21);
  write_file(work / "pw", "pw");
  mkdir((work / "empty").c_str(), 0755);
  // Without SOURCE_DATE_EPOCH the archive date is the time it was made, whatever the inputs'
  // times are (here 2001 and 2009), also for an archive without entries; the main header holds
  // it in both of its date-time slots.
  for (const char* input : {"in", "empty"}) {
    SCOPED_TRACE(input);
    // Clock readings before and after the run bracket the archive date; the lower bound gives way
    // by 2 seconds because a DOS time may round an odd second down.
    const time_t before = std::time(nullptr);
    ASSERT_EQ(pack({"-q", "--archive-only", "plain.zep", input}, work.path()).exit_code, 0);
    const time_t after = std::time(nullptr);
    std::string made = read_file(work / "plain.zep");
    // The second slot ends at byte 20: 4 bytes in front of the fixed fields, an offset of 12 and 4
    // bytes of value. A shorter file would be read past its end.
    ASSERT_GT(made.size(), 20u);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(made.data()) + 4;
    const uint32_t date_time = get_le32(header + 8);
    EXPECT_EQ(get_le32(header + 12), date_time);
    // DOS times count in 2-second steps.
    EXPECT_GE(host_time_from_dos(date_time), before - 2);
    EXPECT_LE(host_time_from_dos(date_time), after);
  }

  const time_t epoch = 1234567890;
  for (const char* method : {"0", "1"}) {
    SCOPED_TRACE(method);
    std::string made[2];
    for (int i = 0; i < 2; ++i) {
      std::string folder = work / ("copy" + std::to_string(i) + method);
      mkdir(folder.c_str(), 0755);
      RunSpec request;
      request.cwd = work.path();
      // Going through env sets the variable for this one child process and leaves the test's own
      // environment unchanged, so the other tests keep running without it.
      request.args = {"SOURCE_DATE_EPOCH=" + std::to_string(epoch),
                      RORIZA_PACK_BIN,
                      "--method",
                      method,
                      "--password-file",
                      "pw",
                      "-q",
                      folder + "/setup",
                      "in"};
      ASSERT_EQ(run_program("/usr/bin/env", request).exit_code, 0);
      made[i] = read_file(folder + "/setup");
    }
    // Two empty strings would be equal too, so this check gives the comparison below its meaning.
    EXPECT_FALSE(made[0].empty());
    EXPECT_TRUE(made[0] == made[1]);
    RunResult listed =
        run_program_in(work / ("copy0" + std::string(method) + "/setup"), {"-l"}, work.path());
    // The expected text goes through the DOS form and back, so any rounding to 2-second steps is
    // in it as well.
    EXPECT_NE(listed.out.find("Archive date      : " +
                              local_date_text(host_time_from_dos(dos_time_from_host(epoch)))),
              std::string::npos)
        << listed.out;
  }
  RunSpec request;
  request.cwd = work.path();
  request.args = {"SOURCE_DATE_EPOCH=" + std::to_string(epoch),
                  RORIZA_PACK_BIN,
                  "-q",
                  "--archive-only",
                  "fixed.zep",
                  "in"};
  ASSERT_EQ(run_program("/usr/bin/env", request).exit_code, 0);
  std::string fixed = read_file(work / "fixed.zep");
  ASSERT_GT(fixed.size(), 20u);
  const uint8_t* header = reinterpret_cast<const uint8_t*>(fixed.data()) + 4;
  EXPECT_EQ(get_le32(header + 8), dos_time_from_host(epoch));
  EXPECT_EQ(get_le32(header + 12), dos_time_from_host(epoch));
}

TEST(PackFeatures, TimesOutsideTheDosRangeAreClampedWithAWarning) {
  TempDir work;
  write_file(work / "early.txt", "early");
  // 365 days after the epoch is 1 January 1971 in UTC; a zone west of it still has 1970, and both
  // lie before 1980, where DOS times begin.
  struct utimbuf times = {86400 * 365, 86400 * 365};  // in 1971
  utime((work / "early.txt").c_str(), &times);
  RunResult packed = pack({"-q", "setup", "early.txt"}, work.path());
  ASSERT_EQ(packed.exit_code, 0);
  EXPECT_NE(packed.err.find("roriza-pack: warning: early.txt: modification time outside"),
            std::string::npos)
      << packed.err;
  RunResult r = run_program_in(work / "setup", {"-l"}, work.path());
  EXPECT_NE(r.out.find(" 80-01-01 00:00:00 "), std::string::npos) << r.out;
}

TEST(PackFeatures, ASourceDateEpochOutsideTheDosRangeIsClampedWithAWarning) {
  TempDir work;
  write_file(work / "f.txt", "f");
  // One second after the epoch is too early; 4500000000 does not fit in 32 bits and falls in 2112,
  // past the last DOS year 2107.
  const struct {
    const char* epoch;
    uint32_t date_time;
  } cases[] = {
      {"1", DOS_TIME_MIN},
      {"4500000000", DOS_TIME_MAX},
      {"9223372036854775807", DOS_TIME_MAX},  // a year no calendar holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch);
    RunSpec request;
    request.cwd = work.path();
    request.args = {std::string("SOURCE_DATE_EPOCH=") + c.epoch,
                    RORIZA_PACK_BIN,
                    "-q",
                    "--archive-only",
                    "out.zep",
                    "f.txt"};
    RunResult r = run_program("/usr/bin/env", request);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The whole of standard error is compared, so the warning must appear despite -q and be the
    // sole message.
    EXPECT_EQ(r.err, std::string("roriza-pack: warning: SOURCE_DATE_EPOCH=") + c.epoch +
                         " lies outside 1980 to 2107: the archive is dated the nearest "
                         "date-time\n");
    std::string made = read_file(work / "out.zep");
    ASSERT_GT(made.size(), 20u);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(made.data()) + 4;
    EXPECT_EQ(get_le32(header + 8), c.date_time);
    EXPECT_EQ(get_le32(header + 12), c.date_time);
  }
}

TEST(PackFeatures, EntryLinesSummaryAndPermissions) {
  TempDir work;
  mkdir((work / "in").c_str(), 0755);
  write_file(work / "in/words.txt", wordy(20000, 5));
  write_file(work / "in/tiny", "tiny");
  RunResult verbose = pack({"-v", "--method", "3", "setup", "in"}, work.path());
  ASSERT_EQ(verbose.exit_code, 0);
  EXPECT_EQ(verbose.err, "");  // no progress bar when standard error is not a terminal
  // Method 3 was asked for, yet the four bytes of tiny are stored, since data that does not shrink
  // is kept as it is.
  EXPECT_NE(verbose.out.find("in/ (folder)\nin/tiny (stored, 4 -> 4 bytes, ratio 1.000)\n"
                             "in/words.txt (method 3, 20000 -> "),
            std::string::npos)
      << verbose.out;
  RunResult listed = run_program_in(work / "setup", {"-l"}, work.path());
  // rfind takes the last match, the totals row. The searched text is 24 characters long, so the
  // compressed total is read from the ten-character column right after it; its leading blanks are
  // removed for the comparison.
  size_t total_row = listed.out.rfind("     3 files      20004 ");
  ASSERT_NE(total_row, std::string::npos) << listed.out;
  // The summary's bytes out are the entries' compressed sizes, as the listing totals them.
  std::string compressed = listed.out.substr(total_row + 24, 10);
  while (compressed.front() == ' ') compressed.erase(0, 1);
  EXPECT_NE(verbose.out.find("\n3 entries, 20004 bytes in, " + compressed + " bytes out, ratio 0."),
            std::string::npos)
      << verbose.out;

  RunResult quiet = pack({"-q", "--archive-only", "plain", "in"}, work.path());
  ASSERT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  struct stat info;
  ASSERT_EQ(stat((work / "setup").c_str(), &info), 0);
  // The mask leaves the permission bits and drops the file type. The self-extractor is compared
  // with creation_permissions(true), the bare archive with false.
  EXPECT_EQ(info.st_mode & 0777, creation_permissions(true));
  ASSERT_EQ(stat((work / "plain").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, creation_permissions(false));
}

}  // namespace
}  // namespace roriza
