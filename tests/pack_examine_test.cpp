// roriza-pack --list and --test read archives with the self-extractor's own code: for a plain
// archive, a self-extractor and an archive behind a DOS executable header they print what the
// self-extractor prints for the same archive (without its banner), and end with its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "envelope_test_support.h"
#include "extract_test_support.h"
#include "program_runner.h"

namespace roriza {
namespace {

using extract_test::Sfx;
using testing::read_file;
using testing::run_program;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

RunResult pack_tool(std::vector<std::string> args, const std::string& cwd = "") {
  RunSpec how;
  how.args = std::move(args);
  how.cwd = cwd;
  return run_program(RORIZA_PACK_BIN, how);
}

// What follows `prefix` in `text`; a marked failure when `text` does not begin with it.
std::string after(const std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0) {
    ADD_FAILURE() << "expected to begin with:\n" << prefix << "\nbut got:\n" << text;
    return text;
  }
  return text.substr(prefix.size());
}

// An archive behind a DOS executable of two 512-byte pages, with bytes before the archive that
// the search for it passes over.
std::vector<uint8_t> behind_dos_header(const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> file = {'M', 'Z', 0, 0, 2, 0};  // last page full, two pages
  file.resize(1024, 0);
  file.insert(file.end(), 100, 0x60);
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

// A small tree packed by the packer itself: folders, a compressible text, a long name, UTF-8,
// a comment with an escape sequence and an entry comment; garbled when `password_file` is set.
std::vector<uint8_t> packed_tree(const std::string& password_file = "") {
  TempDir dir;
  mkdir((dir / "in").c_str(), 0755);
  mkdir((dir / "in/sub").c_str(), 0755);
  std::string words;
  for (int i = 0; i < 400; ++i) words += "line " + std::to_string(i % 37) + " of the text\n";
  write_file(dir / "in/readme.txt", words);
  write_file(dir / "in/sub/a name over twelve.bin", std::string(70000, '\x07'));
  write_file(dir / "in/sub/\xC3\xA9t\xC3\xA9", "summer");
  write_file(dir / "in/empty", "");
  std::vector<std::string> args = {"--archive-only", "--comment=Welcome\x1b[2J to the test",
                                   "--entry-comment=in/readme.txt=Read me first\n", "plain", "in"};
  if (!password_file.empty()) args.insert(args.begin(), "--password-file=" + password_file);
  RunResult packed = pack_tool(args, dir.path());
  EXPECT_EQ(packed.exit_code, 0) << packed.err;
  std::string bytes = read_file(dir / "plain");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// An archive of the project's own writer: one stored entry, one whose data does not match its
// CRC-32 and one garbled with `password` and `modifier`.
std::vector<uint8_t> good_bad_secret(const std::string& password, uint8_t modifier) {
  ArchiveEntry good = extract_test::entry("GOOD.TXT", "good data");
  ArchiveEntry bad = extract_test::entry("SUB\\BAD.TXT", "bad data");
  bad.data[0] ^= 0x20;
  ArchiveEntry secret = extract_test::entry("SECRET.TXT", "secret data");
  extract_test::garble(secret, password, modifier);
  return extract_test::archive({good, bad, secret});
}

struct Agreement {
  const char* what;
  std::vector<uint8_t> archive;
  std::vector<std::string> sfx_args;   // the self-extractor's command line
  std::vector<std::string> pack_args;  // the packer's, before the archive's path
  int exit_code;
};

TEST(PackExamine, ListingAndTestingAgreeWithTheSelfExtractor) {
  TempDir keys;
  write_file(keys / "password", "Se cret\n");
  std::vector<uint8_t> plain = packed_tree();
  std::vector<uint8_t> garbled = packed_tree(keys / "password");
  std::vector<uint8_t> mixed = good_bad_secret("Se cret", 0x5A);
  ArchiveEntry good = extract_test::entry("GOOD.TXT", "good data");
  ArchiveEntry secret = extract_test::entry("SECRET.TXT", "secret data");
  extract_test::garble(secret, "Se cret", 0x5A);
  std::vector<uint8_t> last_header_broken = extract_test::archive({good, secret});
  // The last 'T' of SECRET.TXT: before the end marker, the 11 data bytes, the closing size of
  // the extended headers, the header's CRC-32 and the NULs of the name and the comment.
  last_header_broken[last_header_broken.size() - 4 - 11 - 2 - 4 - 2 - 1] ^= 0x01;

  const std::string key = "--password-file=" + keys / "password";
  const std::vector<Agreement> cases = {
      {"list", plain, {"-l"}, {"-l"}, 0},
      {"verbose list", plain, {"-v"}, {"--verbose", "--list"}, 0},
      {"test", plain, {"-t", "-i"}, {"-t"}, 0},
      {"garbled list", garbled, {"-l"}, {"-l"}, 0},
      {"garbled test", garbled, {"-t", "-i", "-gSe cret"}, {key, "-t"}, 0},
      {"garbled test without a password", garbled, {"-t", "-i"}, {"-t"}, 0},
      {"garbled test with a wrong password",
       mixed,
       {"-t", "-i", "-gwrong"},
       {"--password=wrong", "-t"},
       1},
      {"a data error", mixed, {"-t", "-i", "-gSe cret"}, {key, "-t"}, 1},
      {"a data error listed", mixed, {"-l"}, {"-l"}, 0},
      {"a damaged header", last_header_broken, {"-t", "-i"}, {"-t"}, 1},
      {"an archive cut short",
       std::vector<uint8_t>(plain.begin(), plain.end() - 30),
       {"-t", "-i"},
       {"-t"},
       1},
  };
  for (const Agreement& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(c.archive);
    RunResult expected = sfx.run(c.sfx_args);
    ASSERT_EQ(expected.exit_code, c.exit_code) << expected.out;
    std::string body = after(expected.out, testing::banner(sfx.path) + "Processing archive: " +
                                               testing::shown_path(sfx.path) + "\n");
    write_file(sfx.dir / "plain.zep", c.archive);
    write_file(sfx.dir / "dos.exe", behind_dos_header(c.archive));
    for (const std::string& form : {sfx.path, sfx.dir / "plain.zep", sfx.dir / "dos.exe"}) {
      SCOPED_TRACE(form);
      std::vector<std::string> args = c.pack_args;
      args.push_back(form);
      RunResult got = pack_tool(args);
      EXPECT_EQ(got.exit_code, c.exit_code) << got.err;
      EXPECT_EQ(after(got.out, "Processing archive: " + form + "\n"), body);
    }
  }
}

// A secured self-extractor: the envelope is checked before the first entry and its signer named
// at the end, by both programs; a damaged one ends both runs the same way.
TEST(PackExamine, SecuredSelfExtractorsAreCheckedAsTheSelfExtractorChecksThem) {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "SETUP";
  main.date_time = extract_test::ARCHIVE_DATE;
  std::vector<ArchiveEntry> entries = {extract_test::entry("A.TXT", "sealed data"),
                                       extract_test::entry("B.TXT", std::string(5000, 'b'))};
  envelope_test::SealedImage image =
      envelope_test::sealed_image(testing::module_image(), main, entries, "Signed for the test");
  std::vector<uint8_t> broken = image.bytes;
  broken[image.first_entry + 60] ^= 0x01;  // inside the first entry's header, under the digest
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
    std::vector<std::string> sfx_args;
    std::vector<std::string> pack_args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"test", image.bytes, {"-t", "-i"}, {"-t"}, 0},
      {"list", image.bytes, {"-l"}, {"-l"}, 0},
      {"damaged", broken, {"-t", "-i"}, {"-t"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "setup";
    write_file(path, c.bytes);
    chmod(path.c_str(), 0755);
    RunSpec how;
    how.args = c.sfx_args;
    how.cwd = dir.path();
    RunResult expected = run_program(path, how);
    ASSERT_EQ(expected.exit_code, c.exit_code) << expected.out;
    EXPECT_NE(expected.out.find("ZEP-SECURED archive!"), c.exit_code == 0) << expected.out;
    EXPECT_NE(expected.out.find("Signed for the test"), c.exit_code != 0) << expected.out;
    std::vector<std::string> args = c.pack_args;
    args.push_back(path);
    RunResult got = pack_tool(args);
    EXPECT_EQ(got.exit_code, c.exit_code) << got.err;
    EXPECT_EQ(after(got.out, "Processing archive: " + path + "\n"),
              after(expected.out, testing::banner(path) +
                                      "Processing archive: " + testing::shown_path(path) + "\n"));
  }
}

TEST(PackExamine, TestVerdictsAndTheErrorCount) {
  TempDir dir;
  write_file(dir / "a.zep", good_bad_secret("pw", 0x11));
  RunResult r = pack_tool({"-t", dir / "a.zep"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Processing archive: " + dir / "a.zep" +
                       "\n"
                       "Archive date      : 1995-08-09 14:47:44\n"
                       "Testing GOOD.TXT\n"
                       "OK   \n"
                       "Testing SUB\\BAD.TXT\n"
                       "Data error!\n"
                       "File is encrypted, Skipped SECRET.TXT\n"
                       "     2 file(s)\n"
                       "\n"
                       "Found     1 error(s)!\n");
  EXPECT_EQ(r.err,
            "roriza-pack: 1 garbled entry was not tested: give the password with "
            "--password-file\n");
}

TEST(PackExamine, BadRequests) {
  TempDir dir;
  write_file(dir / "zeros", std::string(40000, '\0'));
  // Read as a DOS executable header, "xx" as page counts put the image end far behind the end.
  write_file(dir / "not an archive", std::string(40000, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // standard output after the "Processing archive" line
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-l", dir / "missing"},
       1,
       "",
       "roriza-pack: " + dir / "missing" + ": No such file or directory\n"},
      // No main header before the end of the file or the end of the search.
      {{"-l", dir / "zeros"}, 1, "", "roriza-pack: no archive found in " + dir / "zeros" + "\n"},
      {{"-t", dir / "not an archive"},
       1,
       "",
       "roriza-pack: no archive found in " + dir / "not an archive" + "\n"},
      {{"-l", RORIZA_BIN},
       1,
       "",
       std::string("roriza-pack: no archive found in ") + RORIZA_BIN + "\n"},
      {{"-l", dir.path()}, 1, "", "roriza-pack: " + dir.path() + ": is a folder\n"},
      {{"-t", dir / "esc\x1b[2J"},
       1,
       "",
       "roriza-pack: " + dir / "esc?[2J" + ": No such file or directory\n"},
      {{"-l", "-v"},
       2,
       "",
       "roriza-pack: --list needs a FILE\n"
       "Try 'roriza-pack --help' for more information.\n"},
      {{"-l", dir / "not an archive", "extra"},
       2,
       "",
       "roriza-pack: --list and --test take no OUTPUT or INPUT: 'extra'\n"
       "Try 'roriza-pack --help' for more information.\n"},
      {{"-l", "a", "-t", "b"},
       2,
       "",
       "roriza-pack: give one of --list and --test, once\n"
       "Try 'roriza-pack --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = pack_tool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    if (c.out.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_EQ(after(r.out, "Processing archive: " + c.args[1] + "\n"), c.out);
  }
}

}  // namespace
}  // namespace roriza
