// The packer's input walk: which names a tree of files, folders, links and special files gives,
// in which order, what is left out with a warning, and what ends the walk with an error.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/input_files.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::TempDir;
using testing::write_file;

// Runs the walk with the folder of the test as the current folder, so that inputs can be named
// relative to it as a user would; the old current folder comes back afterwards.
class PackWalk : public ::testing::Test {
 protected:
  // The current folder belongs to the whole process, so it is saved before the change. A failed
  // ASSERT here ends SetUp and skips the test body, but TearDown still runs.
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // in/B, in/a (a folder), in/a.txt, in/empty/, in/a/x, in/\xC3\xA9 (UTF-8), in/sub/deep/z
    for (const char* folder : {"in", "in/a", "in/empty", "in/sub", "in/sub/deep"})
      ASSERT_EQ(mkdir(folder, 0755), 0);
    // Each file holds its own path as its content, so its size is the length of its name:
    // "in/sub/deep/z" is 13 bytes, which TheEntriesCarryTheirFileData relies on.
    for (const char* file : {"in/B", "in/a.txt", "in/a/x", "in/\xC3\xA9", "in/sub/deep/z"})
      write_file(file, file);
  }
  // Runs before the members are destroyed, so the process has left the folder by the time dir_
  // removes it.
  void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

  // The stored names the walk gives, directories with a trailing '/'.
  std::vector<std::string> names(const std::vector<std::string>& inputs,
                                 const WalkOptions& options = {}) {
    std::vector<InputFile> files;
    // Cleared on each call, so a test that walks several times sees the warnings and the error of
    // the last walk alone. The result goes to ok_ and is not checked here: tests that expect a
    // refusal use this method too.
    warnings_.clear();
    error_.clear();
    ok_ = collect_inputs(inputs, options, files, warnings_, error_);
    std::vector<std::string> result;
    for (const InputFile& f : files) result.push_back(f.stored_name + (f.directory ? "/" : ""));
    return result;
  }
  // One warning per line, in the order the walk gave them, so a single comparison checks wording,
  // number and order.
  std::string warnings_text() const {
    std::string text;
    for (const std::string& w : warnings_) text += w + "\n";
    return text;
  }

  TempDir dir_;
  std::string old_cwd_;
  std::vector<std::string> warnings_;
  std::string error_;
  bool ok_ = false;
};

// The order is bytewise within each folder, not over whole paths. 'B' (0x42) comes before 'a'
// (0x61), and the UTF-8 name comes last because its first byte, 0xC3, counts as unsigned. "a"
// sorts before "a.txt" and brings its content along, so "in/a/x" precedes "in/a.txt"; comparing
// whole paths would turn that round, since '.' (0x2E) is below '/' (0x2F).
const std::vector<std::string> TREE = {"in/",           "in/B",       "in/a/",   "in/a/x",
                                       "in/a.txt",      "in/empty/",  "in/sub/", "in/sub/deep/",
                                       "in/sub/deep/z", "in/\xC3\xA9"};

TEST_F(PackWalk, NamesFollowTheInputAsGivenInBytewiseOrder) {
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> expected;
    bool warns;  // a leading '/' or ".." was left out of the names
  };
  std::string here = dir_.path().substr(1);  // the test folder as an absolute path gives
  // The last component of the test folder, so that "../" + base leads out of the current folder
  // and straight back into it.
  std::string base = dir_.path().substr(dir_.path().rfind('/') + 1);
  // "." and doubled slashes vanish from the names without a warning. A ".." drops itself and all
  // that stands before it: "in/sub/.." reads the folder in, but its entries are named "B", "a/"
  // and so on, and the folder itself gets no entry because no name is left for it.
  const std::vector<Case> cases = {
      {{"in"}, TREE, false},
      {{"./in/"}, TREE, false},
      {{"in//sub/./deep"}, {"in/sub/deep/", "in/sub/deep/z"}, false},
      {{"in/sub", "in/B"}, {"in/sub/", "in/sub/deep/", "in/sub/deep/z", "in/B"}, false},
      {{"in/sub/.."},
       {"B", "a/", "a/x", "a.txt", "empty/", "sub/", "sub/deep/", "sub/deep/z", "\xC3\xA9"},
       true},
      {{"../" + base + "/in/sub/deep"}, {base + "/in/sub/deep/", base + "/in/sub/deep/z"}, true},
      {{dir_.path() + "/in/a"}, {here + "/in/a/", here + "/in/a/x"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0]);
    EXPECT_EQ(names(c.inputs), c.expected);
    EXPECT_TRUE(ok_) << error_;
    EXPECT_EQ(!warnings_.empty(), c.warns) << warnings_text();
  }
}

// The base folder decides where a relative input is read, not how it is stored: "sub" is read from
// in/sub and stays "sub". An absolute input ignores the base and loses its leading '/' in the
// stored name.
TEST_F(PackWalk, InputsReadFromAnotherFolderKeepTheNamesTheyAreGivenBy) {
  WalkOptions options;
  options.base_folder = "in";
  std::vector<InputFile> files;
  ASSERT_TRUE(
      collect_inputs({"sub", "B", dir_.path() + "/in/a/x"}, options, files, warnings_, error_))
      << error_;
  std::vector<std::string> got;
  for (const InputFile& f : files) got.push_back(f.stored_name + " from " + f.host_path);
  EXPECT_EQ(got,
            (std::vector<std::string>{
                "sub from in/sub", "sub/deep from in/sub/deep", "sub/deep/z from in/sub/deep/z",
                "B from in/B", dir_.path().substr(1) + "/in/a/x from " + dir_.path() + "/in/a/x"}));

  // The output path is not taken relative to base_folder, which is still "in" here: "in/sub/setup"
  // is meant from the current folder, and so falls into the input read from in/sub.
  options.output_path = "in/sub/setup";
  names({"sub"}, options);
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error_, "in/sub/setup: the output would lie inside the input folder in/sub");
}

TEST_F(PackWalk, WithoutPathsFilesKeepTheirOwnNamesAndFoldersAreLeftOut) {
  WalkOptions options;
  options.store_paths = false;
  // Dropping the folders does not sort the names anew. "x" stands between "B" and "a.txt" because
  // the walk meets in/a/x there.
  EXPECT_EQ(names({"in"}, options), (std::vector<std::string>{"B", "x", "a.txt", "z", "\xC3\xA9"}));
  EXPECT_TRUE(ok_) << error_;

  // Two files of one name would overwrite each other when extracted: refused, naming both.
  write_file("in/sub/B", "second");
  names({"in"}, options);
  EXPECT_FALSE(ok_);
  // The paths stand in the order the walk met them: in/B comes before anything in in/sub.
  EXPECT_EQ(error_, "B: stored twice, from in/B and in/sub/B");
}

TEST_F(PackWalk, AnInputNamedTwiceIsRefused) {
  // The second input differs in spelling only. Duplicates are found by the stored name,
  // in/sub/deep for both, while the message shows each path as it was reached, with the "./" of
  // the second input kept.
  names({"in/sub", "./in/sub/deep"});
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error_, "in/sub/deep: stored twice, from in/sub/deep and ./in/sub/deep");
}

TEST_F(PackWalk, TheEntriesCarryTheirFileData) {
  std::vector<InputFile> files;
  ASSERT_TRUE(collect_inputs({"in/sub"}, {}, files, warnings_, error_)) << error_;
  // The order is in/sub, in/sub/deep, in/sub/deep/z, so index 0 is a folder and index 2 the file.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[2].host_path, "in/sub/deep/z");
  EXPECT_FALSE(files[2].directory);
  EXPECT_TRUE(S_ISREG(files[2].info.st_mode));
  EXPECT_EQ(files[2].info.st_size, 13);
  EXPECT_TRUE(files[0].directory);
  EXPECT_TRUE(S_ISDIR(files[0].info.st_mode));
}

// A link to a file stands for the file when the file lies inside the inputs: it is then read
// from the file's own place. A link to a file outside them is left out with a warning, unless
// --dereference; a link named on the command line is the user's own and stands for its file.
TEST_F(PackWalk, ALinkToAFileStandsForTheFileOnlyInsideTheInputs) {
  write_file("target.txt", "the target's bytes");
  ASSERT_EQ(symlink("../../target.txt", "in/sub/outside.txt"), 0);
  ASSERT_EQ(symlink("deep/z", "in/sub/inside.txt"), 0);
  ASSERT_EQ(symlink("../a/x", "in/sub/in_other_input.txt"), 0);
  ASSERT_EQ(symlink("target.txt", "named_link"), 0);
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    bool dereference;
    std::vector<std::string> names;
    std::string warnings;
  } cases[] = {
      {"inside",
       {"in/sub"},
       false,
       {"in/sub/", "in/sub/deep/", "in/sub/deep/z", "in/sub/inside.txt"},
       "in/sub/in_other_input.txt: a link to a file outside the inputs, not packed "
       "(--dereference packs it)\n"
       "in/sub/outside.txt: a link to a file outside the inputs, not packed (--dereference "
       "packs it)\n"},
      {"inside another input, named after the link",
       {"in/sub", "in/a"},
       false,
       {"in/sub/", "in/sub/deep/", "in/sub/deep/z", "in/sub/in_other_input.txt",
        "in/sub/inside.txt", "in/a/", "in/a/x"},
       "in/sub/outside.txt: a link to a file outside the inputs, not packed (--dereference "
       "packs it)\n"},
      {"outside, with --dereference",
       {"in/sub"},
       true,
       {"in/sub/", "in/sub/deep/", "in/sub/deep/z", "in/sub/in_other_input.txt",
        "in/sub/inside.txt", "in/sub/outside.txt"},
       ""},
      {"named on the command line", {"named_link"}, false, {"named_link"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WalkOptions options;
    options.dereference = c.dereference;
    std::vector<InputFile> files;
    warnings_.clear();
    bool left_out = true;
    ASSERT_TRUE(collect_inputs(c.inputs, options, files, warnings_, error_, left_out)) << error_;
    EXPECT_FALSE(left_out);
    std::vector<std::string> got;
    for (const InputFile& f : files) got.push_back(f.stored_name + (f.directory ? "/" : ""));
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(warnings_text(), c.warnings);
    for (const InputFile& f : files) {
      if (f.directory) continue;
      // Each is read from a regular file's place (or a link followed because it was asked).
      SCOPED_TRACE(f.stored_name);
      EXPECT_TRUE(S_ISREG(f.info.st_mode));
      if (f.stored_name == "in/sub/inside.txt") {
        EXPECT_EQ(f.source.name, "z");
        EXPECT_FALSE(f.source.follow);
      }
      if (f.stored_name == "in/sub/outside.txt") {
        EXPECT_EQ(f.info.st_size, 18);
        EXPECT_TRUE(f.source.follow);
      }
    }
  }
}

TEST_F(PackWalk, LinksToFoldersAreFollowedOnlyWhenAskedAndNeverInALoop) {
  // All three targets are relative to the folder of the link: "../a" from in/sub is in/a, and ".."
  // from in/sub/deep is in/sub.
  ASSERT_EQ(symlink("../a", "in/sub/to_a"), 0);   // a folder elsewhere in the tree
  ASSERT_EQ(symlink("..", "in/sub/deep/up"), 0);  // the folder that holds it: a loop
  ASSERT_EQ(symlink("nowhere", "in/sub/dangling"), 0);

  EXPECT_EQ(names({"in/sub"}),
            (std::vector<std::string>{"in/sub/", "in/sub/deep/", "in/sub/deep/z"}));
  // A link that leads nowhere inside a folder costs a warning only, unlike a missing input named
  // by the user, which ends the walk.
  EXPECT_TRUE(ok_) << error_;
  EXPECT_EQ(warnings_text(),
            "in/sub/dangling: a link that leads nowhere (No such file or directory), not packed\n"
            "in/sub/deep/up: a link to a folder, not followed (--dereference follows it)\n"
            "in/sub/to_a: a link to a folder, not followed (--dereference follows it)\n");

  WalkOptions follow;
  follow.dereference = true;
  // What lies behind a followed link is stored under the link's name: in/a/x appears as
  // in/sub/to_a/x.
  EXPECT_EQ(names({"in/sub"}, follow),
            (std::vector<std::string>{"in/sub/", "in/sub/deep/", "in/sub/deep/z", "in/sub/to_a/",
                                      "in/sub/to_a/x"}));
  EXPECT_TRUE(ok_) << error_;
  EXPECT_EQ(warnings_text(),
            "in/sub/dangling: a link that leads nowhere (No such file or directory), not packed\n"
            "in/sub/deep/up: a link to a folder that holds it, not followed\n");

  // A loop deeper down, through a link that was itself followed.
  ASSERT_EQ(symlink("../sub", "in/a/back"), 0);
  // in/a/back leads to in/sub. It is met as in/sub/to_a/back, below the very folder it points to,
  // although in/a itself does not lie in in/sub. The loop therefore shows only in where the links
  // lead, not in the path by which they are met.
  names({"in/sub"}, follow);
  EXPECT_TRUE(ok_) << error_;
  EXPECT_NE(warnings_text().find("in/sub/to_a/back: a link to a folder that holds it"),
            std::string::npos)
      << warnings_text();
}

TEST_F(PackWalk, SpecialFilesAreLeftOutWithoutBeingOpened) {
  // Opening the FIFO for reading would wait for a writer forever.
  ASSERT_EQ(mkfifo("in/sub/fifo", 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  // Zeroed first, because copy() below adds no terminating null to the path.
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = "in/sub/socket";
  socket_path.copy(address.sun_path, socket_path.size());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("/dev/null", "in/sub/to_device"), 0);

  // /dev/zero is named directly as an input, and reading it would never come to an end. Neither it
  // nor the special files in the folder make the walk fail.
  EXPECT_EQ(names({"in/sub", "/dev/zero"}),
            (std::vector<std::string>{"in/sub/", "in/sub/deep/", "in/sub/deep/z"}));
  close(sock);
  EXPECT_TRUE(ok_) << error_;
  // A link is judged by what it leads to, so to_device is reported as a device even without
  // dereference. /dev/zero gives two warnings, the one about its name before the one about its
  // kind.
  EXPECT_EQ(warnings_text(),
            "in/sub/fifo: a FIFO, not packed\n"
            "in/sub/socket: a socket, not packed\n"
            "in/sub/to_device: a device, not packed\n"
            "/dev/zero: stored as dev/zero, since names in an archive are relative\n"
            "/dev/zero: a device, not packed\n");
}

TEST_F(PackWalk, TheOutputMustNotLieInsideAnInputFolder) {
  ASSERT_EQ(symlink("in/sub", "sub_link"), 0);
  WalkOptions follow;
  follow.dereference = true;
  struct Case {
    std::string output;
    std::vector<std::string> inputs;
    bool dereference;
    std::string error;  // empty: accepted
  };
  // The error names the innermost input folder that holds the output, by the path the walk took to
  // it. sub_link/setup is therefore reported under in/sub, where the link leads, but under
  // sub_link when that link is the followed input. An output folder that does not exist is no
  // error of the walk, since it cannot be inside an input.
  const std::vector<Case> cases = {
      {"setup", {"in"}, false, ""},
      {"in/setup", {"in"}, false, "in/setup: the output would lie inside the input folder in"},
      {"in/sub/deep/setup",
       {"in/B", "in"},
       false,
       "in/sub/deep/setup: the output would lie inside the input folder in/sub/deep"},
      {"sub_link/setup",
       {"in"},
       false,
       "sub_link/setup: the output would lie inside the input folder in/sub"},
      {"in/sub/setup", {"sub_link"}, false, ""},  // the link is not followed: nothing of it packed
      {"in/sub/setup",
       {"sub_link"},
       true,
       "in/sub/setup: the output would lie inside the input folder sub_link"},
      {"no_folder/setup", {"in"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    WalkOptions options;
    options.output_path = c.output;
    options.dereference = c.dereference;
    names(c.inputs, options);
    EXPECT_EQ(ok_, c.error.empty());
    // Also compared for accepted cases, where the walk must leave the error empty.
    EXPECT_EQ(error_, c.error);
  }
}

TEST_F(PackWalk, AnInputThatCannotBeReadEndsTheWalk) {
  // The first input is fine and is walked first; the second still makes the whole call fail.
  names({"in", "missing"});
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error_, "missing: No such file or directory");
  names({""});
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error_, "an empty input name");
}

TEST_F(PackWalk, AFolderThatCannotBeReadEndsTheWalk) {
  if (geteuid() == 0) GTEST_SKIP() << "a folder without permissions can still be read by root";
  // No permissions need restoring here: the TempDir destructor gives them back before it removes
  // the tree.
  ASSERT_EQ(chmod("in/sub", 0), 0);
  names({"in"});
  EXPECT_FALSE(ok_);
  EXPECT_EQ(error_, "in/sub: Permission denied");
}

// A tree deeper than the longest path the system takes: the walk goes folder by folder through
// descriptors, so it reaches the bottom, and what lies there is named in full.
TEST_F(PackWalk, AnEntryBeyondThePathLimitIsReachedFolderByFolder) {
  const std::string level(200, 'd');
  const int depth = 25;  // 25 * 201 bytes: more than PATH_MAX
  ASSERT_EQ(chdir("in/sub"), 0);
  int made = 0;
  while (made < depth && mkdir(level.c_str(), 0755) == 0 && chdir(level.c_str()) == 0) ++made;
  write_file("deep.txt", "deep");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ASSERT_EQ(made, depth);

  std::vector<InputFile> files;
  EXPECT_TRUE(collect_inputs({"in/sub"}, {}, files, warnings_, error_)) << error_.substr(0, 80);
  std::string expected = "in/sub";
  for (int i = 0; i < made; ++i) expected += "/" + level;
  expected += "/deep.txt";
  auto deep = std::find_if(files.begin(), files.end(),
                           [&](const InputFile& f) { return f.stored_name == expected; });
  ASSERT_NE(deep, files.end());
  EXPECT_EQ(deep->source.name, "deep.txt");
  EXPECT_EQ(deep->info.st_size, 4);

  // Taken apart level by level, since no path reaches the bottom.
  ASSERT_EQ(chdir("in/sub"), 0);
  for (int i = 0; i < made; ++i) ASSERT_EQ(chdir(level.c_str()), 0);
  unlink("deep.txt");
  for (int i = 0; i < made; ++i) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(level.c_str()), 0);
  }
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

// The packer refuses what the walk refuses: exit code 1, the reason on standard error, and no
// output or half-made file anywhere, an older output left as it was.
TEST(PackWalkProgram, RefusalsLeaveNothingBehind) {
  TempDir work;
  for (const char* folder : {"tree", "tree/sub", "other"})
    ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
  write_file(work / "tree/a.txt", "a");
  write_file(work / "tree/sub/a.txt", "sub a");
  write_file(work / "tree/sub/old setup", "the setup of last time");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The first argument that is not an option is the output, the others are inputs. The second case
  // names an output that already exists and puts an empty folder first, so the refusal comes from
  // a later input.
  const std::vector<Case> cases = {
      {{"tree/setup", "tree"},
       "roriza-pack: tree/setup: the output would lie inside the input folder tree\n"},
      {{"tree/sub/old setup", "other", "tree"},
       "roriza-pack: tree/sub/old setup: the output would lie inside the input folder "
       "tree/sub\n"},
      {{"setup", "tree/sub", "./tree/sub/a.txt"},
       "roriza-pack: tree/sub/a.txt: stored twice, from tree/sub/a.txt and ./tree/sub/a.txt\n"},
      {{"--no-paths", "setup", "tree"},
       "roriza-pack: a.txt: stored twice, from tree/a.txt and tree/sub/a.txt\n"},
      {{"setup", "tree", "missing"}, "roriza-pack: missing: No such file or directory\n"},
  };
  // Taken before any run, so the old output is part of the expected listing.
  const std::vector<std::string> before = extract_test::names_in(work / "tree/sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    testing::RunSpec how;
    how.args = c.args;
    how.cwd = work.path();
    testing::RunResult r = testing::run_program(RORIZA_PACK_BIN, how);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    // Full listings, not just a look for the output's name, so a temporary file left in any of
    // these three folders fails the case too.
    EXPECT_EQ(extract_test::names_in(work.path()), (std::vector<std::string>{"other", "tree"}));
    EXPECT_EQ(extract_test::names_in(work / "tree"), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(extract_test::names_in(work / "tree/sub"), before);
    EXPECT_EQ(testing::read_file(work / "tree/sub/old setup"), "the setup of last time");
  }
}

}  // namespace
}  // namespace roriza
