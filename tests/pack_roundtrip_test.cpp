// Trees packed by roriza-pack and extracted by the self-extractor built in the same tree come
// back as they were: content, modification times and the read-only flag, at every method, with
// and without a password; links, loops and special files are handled as the packer promises.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "program_runner.h"

namespace roriza {
namespace {

using extract_test::set_mtime;
using testing::read_file;
using testing::run_program_in;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// A short stand-in for file contents, so that a difference reads well.
std::string digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(bytes));
}

// What a folder holds, name by name below it: "D" for a folder, else "F", the modification
// time, whether anyone may write it and the contents.
std::map<std::string, std::string> snapshot(const std::string& root,
                                            const std::string& below = "") {
  std::map<std::string, std::string> found;
  for (const std::string& name :
       extract_test::names_in(below.empty() ? root : root + "/" + below)) {
    std::string relative = below.empty() ? name : below + "/" + name;
    std::string path = root + "/" + relative;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      found[relative] = "D";
      std::map<std::string, std::string> inner = snapshot(root, relative);
      found.insert(inner.begin(), inner.end());
    } else {
      found[relative] = std::string(S_ISREG(info.st_mode) ? "F " : "? ") +
                        std::to_string(info.st_mtime) +
                        ((info.st_mode & 0222) != 0 ? " rw " : " ro ") + digest(read_file(path));
    }
  }
  return found;
}

std::string file_state(const std::string& bytes, uint32_t dos_time, bool read_only) {
  return "F " + std::to_string(host_time_from_dos(dos_time)) + (read_only ? " ro " : " rw ") +
         digest(bytes);
}

// Bytes that compress a little: words and numbers mixed with noise, so that the compressed
// data runs to many blocks.
std::string mixed_bytes(size_t size, uint32_t seed) {
  std::string out;
  uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    if ((x >> 28) < 9)
      out += "word" + std::to_string((x >> 8) % 500) + ' ';
    else
      out += static_cast<char>(x >> 16);
  }
  out.resize(size);
  return out;
}

struct TreeFile {
  std::string name;
  std::string bytes;
  uint32_t dos_time;
  bool read_only;
};

TEST(PackRoundTrip, AVariedTreeComesBackAtEveryMethodWithAndWithoutAPassword) {
  const std::vector<TreeFile> files = {
      {"tree/empty", "", 0x1F0975F6, false},
      {"tree/notes.txt", "First line\nSecond line\n\nLast line without an end", 0x30210000, false},
      {"tree/read only.dat", "nobody may write this", 0x1F0975F6, true},
      {"tree/big.bin", mixed_bytes(200000, 7), 0x28A30000, false},
      {"tree/one window and one byte.bin", mixed_bytes(26625, 9), 0x1F0975F6, false},
      {"tree/nested/deeper/deepest/leaf.txt", "at the bottom\n", 0x2A5C8C20, false},
      {"tree/\xC3\xBCn\xC3\xAF/\xE6\x97\xA5\xE6\x9C\xAC.txt", "UTF-8 name\n", 0x1F0975F6, false},
  };
  const std::vector<std::string> folders = {"tree",
                                            "tree/empty folder",
                                            "tree/nested",
                                            "tree/nested/deeper",
                                            "tree/nested/deeper/deepest",
                                            "tree/\xC3\xBCn\xC3\xAF"};
  TempDir work;
  for (const std::string& folder : folders) ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
  std::map<std::string, std::string> expected;
  for (const TreeFile& f : files) {
    write_file(work / f.name, f.bytes);
    set_mtime(work / f.name, f.dos_time);
    if (f.read_only) chmod((work / f.name).c_str(), 0444);
    expected[f.name] = file_state(f.bytes, f.dos_time, f.read_only);
  }
  for (const std::string& folder : folders) expected[folder] = "D";
  // A link to a file comes back as a copy of the file it leads to.
  ASSERT_EQ(symlink("nested/deeper/deepest/leaf.txt", (work / "tree/link to leaf").c_str()), 0);
  expected["tree/link to leaf"] = expected["tree/nested/deeper/deepest/leaf.txt"];
  write_file(work / "password", "Correct Horse\n");

  for (const char* method : {"0", "1", "2", "3"}) {
    for (bool garbled : {false, true}) {
      SCOPED_TRACE(std::string("method ") + method + (garbled ? ", garbled" : ""));
      std::vector<std::string> pack = {"--quiet",      "--method", method,
                                       "--text=*.txt", "sfx",      "tree"};
      std::vector<std::string> key;  // the packer's password option for --test
      std::vector<std::string> unscramble;
      if (garbled) {
        key = {"--password-file", "password"};
        pack.insert(pack.begin(), key.begin(), key.end());
        unscramble = {"-gCorrect Horse"};
      }
      RunResult packed = run_program_in(RORIZA_PACK_BIN, pack, work.path());
      ASSERT_EQ(packed.exit_code, 0) << packed.err;

      TempDir run;
      std::vector<std::string> extract = {"-x", "-y"};
      extract.insert(extract.end(), unscramble.begin(), unscramble.end());
      RunResult extracted = run_program_in(work / "sfx", extract, run.path());
      ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
      EXPECT_EQ(extracted.out.find("Skipped"), std::string::npos) << extracted.out;
      EXPECT_EQ(snapshot(run.path()), expected);

      // The packer's test of the same file says what the self-extractor's says.
      std::vector<std::string> sfx_test = {"-t", "-i"};
      sfx_test.insert(sfx_test.end(), unscramble.begin(), unscramble.end());
      RunResult by_sfx = run_program_in(work / "sfx", sfx_test, run.path());
      std::vector<std::string> pack_test = key;
      pack_test.insert(pack_test.end(), {"-t", "sfx"});
      RunResult by_packer = run_program_in(RORIZA_PACK_BIN, pack_test, work.path());
      EXPECT_EQ(by_sfx.exit_code, 0);
      EXPECT_EQ(by_packer.exit_code, 0) << by_packer.err;
      size_t sfx_body = by_sfx.out.find("Archive date");
      size_t pack_body = by_packer.out.find("Archive date");
      ASSERT_NE(sfx_body, std::string::npos) << by_sfx.out;
      ASSERT_NE(pack_body, std::string::npos) << by_packer.out;
      EXPECT_EQ(by_packer.out.substr(pack_body), by_sfx.out.substr(sfx_body));
      EXPECT_EQ(by_sfx.out.find("Data error"), std::string::npos) << by_sfx.out;
      if (garbled) {
        // Without the password the entries are passed over: they really were garbled.
        RunResult locked = run_program_in(work / "sfx", {"-t", "-i"}, run.path());
        EXPECT_NE(locked.out.find("File is encrypted, Skipped tree\\big.bin"), std::string::npos)
            << locked.out;
      }
    }
  }
}

// The names the self-extractor makes are the names the inputs were given by, made relative.
TEST(PackRoundTrip, FilesComeBackUnderTheNamesTheyWereGivenBy) {
  TempDir work;
  for (const char* folder : {"top", "top/tree", "top/tree/sub", "elsewhere"})
    ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
  write_file(work / "top/tree/a.txt", "a");
  write_file(work / "top/tree/sub/b.txt", "b");
  struct Case {
    std::vector<std::string> args;  // before the output's name
    std::string cwd;
    std::vector<std::string> inputs;
    std::vector<std::string> extracted;
  };
  const std::vector<Case> cases = {
      {{}, "top", {"tree"}, {"tree", "tree/a.txt", "tree/sub", "tree/sub/b.txt"}},
      {{}, "top", {"tree/sub"}, {"tree", "tree/sub", "tree/sub/b.txt"}},
      {{}, "top/tree", {"../tree/sub"}, {"tree", "tree/sub", "tree/sub/b.txt"}},
      {{}, "top/tree/sub", {".."}, {"a.txt", "sub", "sub/b.txt"}},
      {{"-C", "../top"},
       "elsewhere",
       {"tree"},
       {"tree", "tree/a.txt", "tree/sub", "tree/sub/b.txt"}},
      {{"--no-paths"}, "top", {"tree"}, {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + c.inputs[0]);
    std::vector<std::string> pack = c.args;
    pack.insert(pack.end(), {"--quiet", work / "sfx"});
    pack.insert(pack.end(), c.inputs.begin(), c.inputs.end());
    RunResult packed = run_program_in(RORIZA_PACK_BIN, pack, work / c.cwd);
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    TempDir run;
    RunResult extracted = run_program_in(work / "sfx", {"-x", "-y"}, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    std::vector<std::string> names;
    for (const auto& [name, state] : snapshot(run.path())) names.push_back(name);
    EXPECT_EQ(names, c.extracted);
  }
}

// The self-extractor reads a colon as a drive only as a name's second character: colons
// anywhere else are stored and come back.
TEST(PackRoundTrip, NamesWithColonsComeBack) {
  TempDir work;
  ASSERT_EQ(mkdir((work / "man").c_str(), 0755), 0);
  const std::vector<std::string> names = {"man", "man/10:30 notes.txt", "man/XML::LibXML.3pm"};
  for (size_t i = 1; i < names.size(); ++i) write_file(work / names[i], names[i]);
  RunResult packed = run_program_in(RORIZA_PACK_BIN, {"-q", "sfx", "man"}, work.path());
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  TempDir run;
  RunResult extracted = run_program_in(work / "sfx", {"-x", "-y"}, run.path());
  ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
  std::vector<std::string> found;
  for (const auto& [name, state] : snapshot(run.path())) found.push_back(name);
  EXPECT_EQ(found, names);
  for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(read_file(run / names[i]), names[i]);
}

TEST(PackRoundTrip, LoopsLinksToFoldersAndSpecialFilesAreLeftOutWithAWarning) {
  TempDir work;
  for (const char* folder : {"tree", "tree/sub", "outside"})
    ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
  write_file(work / "tree/a.txt", "a");
  write_file(work / "tree/sub/b.txt", "b");
  write_file(work / "outside/c.txt", "c");
  for (const char* f : {"tree/a.txt", "tree/sub/b.txt", "outside/c.txt"})
    set_mtime(work / f, 0x1F0975F6);
  ASSERT_EQ(mkfifo((work / "tree/fifo").c_str(), 0644), 0);  // opening it would never return
  ASSERT_EQ(symlink("..", (work / "tree/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (work / "tree/elsewhere").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (work / "tree/zeros").c_str()), 0);

  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> warnings;  // each on a line of standard error
    std::vector<std::string> extracted;
  };
  const std::string F = file_state("a", 0x1F0975F6, false);
  const std::vector<Case> cases = {
      {{},
       {"roriza-pack: tree/elsewhere: a link to a folder, not followed (--dereference follows it)",
        "roriza-pack: tree/fifo: a FIFO, not packed",
        "roriza-pack: tree/sub/up: a link to a folder, not followed (--dereference follows it)",
        "roriza-pack: tree/zeros: a device, not packed"},
       {"tree", "tree/a.txt", "tree/sub", "tree/sub/b.txt"}},
      {{"--dereference"},
       {"roriza-pack: tree/fifo: a FIFO, not packed",
        "roriza-pack: tree/sub/up: a link to a folder that holds it, not followed",
        "roriza-pack: tree/zeros: a device, not packed"},
       {"tree", "tree/a.txt", "tree/elsewhere", "tree/elsewhere/c.txt", "tree/sub",
        "tree/sub/b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "as they are" : c.options[0]);
    std::vector<std::string> pack = c.options;
    pack.insert(pack.end(), {"--quiet", "sfx", "tree"});
    RunResult packed = run_program_in(RORIZA_PACK_BIN, pack, work.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    for (const std::string& warning : c.warnings)
      EXPECT_NE(packed.err.find(warning + "\n"), std::string::npos)
          << "missing: " << warning << "\nin:\n"
          << packed.err;

    TempDir run;
    RunResult extracted = run_program_in(work / "sfx", {"-x", "-y"}, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    std::map<std::string, std::string> got = snapshot(run.path());
    std::vector<std::string> names;
    for (const auto& [name, state] : got) names.push_back(name);
    EXPECT_EQ(names, c.extracted);
    EXPECT_EQ(got["tree/a.txt"], F);
  }
}

// An input named on the command line that cannot be packed (a FIFO, a device, a link that leads
// nowhere, a link to a folder without --dereference) is left out with its warning and makes the
// exit code 1, once the rest is written; a pack that would hold no entry at all is refused, and
// writes nothing.
TEST(PackRoundTrip, NamedInputsThatCannotBePackedFailTheRunAfterTheRest) {
  TempDir work;
  for (const char* folder : {"tree", "empty"}) ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
  write_file(work / "tree/a.txt", "a");
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (work / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("tree", (work / "tree_link").c_str()), 0);
  struct Case {
    std::vector<std::string> inputs;
    std::string err;
    bool written;
  };
  const std::vector<Case> cases = {
      {{"tree", "fifo"}, "roriza-pack: fifo: a FIFO, not packed\n", true},
      {{"fifo", "tree"}, "roriza-pack: fifo: a FIFO, not packed\n", true},
      {{"tree", "/dev/null"},
       "roriza-pack: /dev/null: stored as dev/null, since names in an archive are relative\n"
       "roriza-pack: /dev/null: a device, not packed\n",
       true},
      {{"dangling", "tree"},
       "roriza-pack: dangling: a link that leads nowhere (No such file or directory), not "
       "packed\n",
       true},
      {{"tree", "tree_link"},
       "roriza-pack: tree_link: a link to a folder, not followed (--dereference follows it)\n",
       true},
      {{"fifo"},
       "roriza-pack: fifo: a FIFO, not packed\n"
       "roriza-pack: nothing to pack: the inputs give no entry\n",
       false},
      {{"-C", "empty", "."}, "roriza-pack: nothing to pack: the inputs give no entry\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0] + " " + c.inputs[1 % c.inputs.size()]);
    unlink((work / "sfx").c_str());
    std::vector<std::string> pack = {"--quiet"};
    size_t operands = 0;
    if (c.inputs[0] == "-C") {
      pack.insert(pack.end(), {"-C", c.inputs[1]});
      operands = 2;
    }
    pack.push_back("sfx");
    pack.insert(pack.end(), c.inputs.begin() + static_cast<long>(operands), c.inputs.end());
    RunResult packed = run_program_in(RORIZA_PACK_BIN, pack, work.path());
    EXPECT_EQ(packed.exit_code, 1);
    EXPECT_EQ(packed.err, c.err);
    EXPECT_EQ(testing::path_exists(work / "sfx"), c.written);
    if (!c.written) continue;
    TempDir run;
    RunResult extracted = run_program_in(work / "sfx", {"-x", "-y"}, run.path());
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out;
    std::map<std::string, std::string> got = snapshot(run.path());
    std::vector<std::string> names;
    for (const auto& [name, state] : got) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"tree", "tree/a.txt"}));
  }
}

}  // namespace
}  // namespace roriza
