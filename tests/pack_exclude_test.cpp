// Leaving inputs out with --exclude (a glob matched against the name alone, or with '/' against
// the stored name, a folder left out with all in it, before anything is asked about it), and the
// names the self-extractor would take for one another, refused unless one of them is left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pack/input_files.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::run_program;
using testing::RunResult;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

// The stored names the walk gives for `inputs` under `base`, folders with a trailing '/'.
std::vector<std::string> walked(const std::string& base, const std::vector<std::string>& inputs,
                                const std::vector<std::string>& excluded, std::string& error,
                                std::vector<std::string>& warnings) {
  WalkOptions options;
  options.base_folder = base;
  options.exclude_globs = excluded;
  std::vector<InputFile> files;
  warnings.clear();
  error.clear();
  std::vector<std::string> names;
  if (!collect_inputs(inputs, options, files, warnings, error)) return names;
  for (const InputFile& f : files) names.push_back(f.stored_name + (f.directory ? "/" : ""));
  return names;
}

TEST(PackExclude, GlobsLeaveOutNamesAndFoldersWithAllInThem) {
  TempDir dir;
  for (const char* folder : {"in", "in/a", "in/a/deep", "in/b"})
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  for (const char* file : {"in/a/x.txt", "in/a/deep/y.txt", "in/b/x.txt", "in/b/z.bin", "in/c.txt"})
    write_file(dir / file, file);
  // A FIFO is left out with a warning, an input that does not exist ends the walk: neither is
  // looked at once it is excluded.
  ASSERT_EQ(mkfifo((dir / "in/b/pipe").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> excluded;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{"pipe", "gone", "*.txt"}, {"in/", "in/a/", "in/a/deep/", "in/b/", "in/b/z.bin"}},
      {{"pipe", "gone", "a"}, {"in/", "in/b/", "in/b/x.txt", "in/b/z.bin", "in/c.txt"}},
      {{"in/b/pipe", "in/gone", "in/*/x.txt"},
       {"in/", "in/a/", "in/a/deep/", "in/a/deep/y.txt", "in/b/", "in/b/z.bin", "in/c.txt"}},
      // A '*' does not reach over a '/' in a glob that names folders.
      {{"in/b/p*", "in/g*", "in/*.txt"},
       {"in/", "in/a/", "in/a/deep/", "in/a/deep/y.txt", "in/a/x.txt", "in/b/", "in/b/x.txt",
        "in/b/z.bin"}},
      {{"gone", "in"}, {}},
      // A glob that ends in '/' names folders alone: the folder a, not a file of that name.
      {{"pipe", "gone", "a/", "c.txt/"}, {"in/", "in/b/", "in/b/x.txt", "in/b/z.bin", "in/c.txt"}},
      {{"in/b/", "gone", "in/a/deep//"}, {"in/", "in/a/", "in/a/x.txt", "in/c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.excluded.back());
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_EQ(walked(dir.path(), {"in", "in/gone"}, c.excluded, error, warnings), c.names);
    EXPECT_EQ(error, "");
    EXPECT_EQ(warnings, std::vector<std::string>{});
  }
  std::string error;
  std::vector<std::string> warnings;
  walked(dir.path(), {"in"}, {}, error, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{dir / "in/b/pipe: a FIFO, not packed"});
  walked(dir.path(), {"in", "in/gone"}, {"pipe"}, error, warnings);
  EXPECT_EQ(error, dir / "in/gone: No such file or directory");
}

RunResult pack_in(const std::string& cwd, const std::vector<std::string>& args) {
  RunSpec request;
  request.args = args;
  request.cwd = cwd;
  return run_program(RORIZA_PACK_BIN, request);
}

TEST(PackExclude, APackThatExcludesEveryInputIsRefusedSayingSo) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  write_file(dir / "in/a.txt", "a");
  write_file(dir / "b.txt", "b");
  RunResult r =
      pack_in(dir.path(), {"-q", "--exclude", "*.txt", "--exclude", "in/", "out", "in", "b.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "roriza-pack: nothing to pack: the inputs give no entry once what --exclude matches "
            "is left out\n");
  EXPECT_FALSE(testing::path_exists(dir / "out"));
}

// Names equal but for case: a file pair, a folder pair, a file against a folder. Each is refused
// naming both, leaves nothing behind, and packs once one of them is left out; what the
// self-extractor then makes is the one kept.
TEST(PackExclude, NamesEqualButForCaseAreRefusedUnlessOneIsLeftOut) {
  struct Case {
    const char* label;
    std::vector<std::string> folders, files;  // under case/
    std::string message;                      // after "roriza-pack: "
    std::string excluded;
    std::string kept;  // a file the extraction makes, which holds its own name
  };
  const std::string why =
      ": names that differ only in case, from case/%s; the self-extractor matches names without "
      "regard to case and would write one over the other (--exclude leaves one out)\n";
  auto message = [&why](const std::string& names, const std::string& from) {
    std::string text = names + why;
    text.replace(text.find("%s"), 2, from);
    return text;
  };
  const std::vector<Case> cases = {
      {"a file pair",
       {"t"},
       {"t/README", "t/readme"},
       message("t/README and t/readme", "t/README and case/t/readme"),
       "readme",
       "t/README"},
      {"a folder pair",
       {"t", "t/Doc", "t/doc"},
       {"t/Doc/a", "t/doc/b"},
       message("t/Doc and t/doc", "t/Doc and case/t/doc"),
       "t/Doc",
       "t/doc/b"},
      {"a file against a folder",
       {"t", "t/README"},
       {"t/README/x", "t/readme"},
       message("t/README and t/readme", "t/README and case/t/readme"),
       "README",
       "t/readme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "case").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    for (const std::string& folder : c.folders)
      ASSERT_EQ(mkdir((dir / ("case/" + folder)).c_str(), 0755), 0);
    for (const std::string& file : c.files) write_file(dir / ("case/" + file), file);
    RunResult refused = pack_in(dir.path(), {"-q", "-C", "case", "out/case.sfx", "t"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "roriza-pack: " + c.message);
    struct stat left;
    EXPECT_NE(stat((dir / "out/case.sfx").c_str(), &left), 0);

    RunResult packed =
        pack_in(dir.path(), {"-q", "--exclude", c.excluded, "-C", "case", "out/case.sfx", "t"});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    RunSpec run;
    run.args = {"-y"};
    run.cwd = dir / "out";
    RunResult extracted = run_program(dir / "out/case.sfx", run);
    EXPECT_EQ(extracted.exit_code, 0) << extracted.out;
    EXPECT_EQ(read_file(dir / ("out/" + c.kept)), c.kept);
  }
}

}  // namespace
}  // namespace roriza
