// Races against the packer: the tree is changed between the walk and the reading of a file (or
// between the look at a folder and its opening in the walk) by a hook of the tests, at exactly
// that point. A folder or file swapped for a link, or a file replaced by another, is left out
// with a message and exit code 1, the rest packed; nothing from outside the inputs comes back out
// of the self-extractor, whatever the method and thread count.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pack/input_files.h"
#include "pack/pack_options.h"
#include "pack/pack_run.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every file below `folder` with its bytes, folders with a trailing '/'.
void read_tree(const std::string& folder, const std::string& prefix,
               std::map<std::string, std::string>& tree) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      tree[prefix + name + "/"] = "";
      read_tree(path, prefix + name + "/", tree);
    } else {
      tree[prefix + name] = S_ISREG(info.st_mode) ? read_file(path) : "(not a file)";
    }
  }
}

// The change a hook makes once, when the input `trigger` is about to be opened.
struct Race {
  std::string trigger;
  std::function<void()> change;
  bool done = false;
};
Race* current_race = nullptr;

void race_hook(const std::string& host_path) {
  if (current_race == nullptr || current_race->done || host_path != current_race->trigger) return;
  current_race->done = true;
  current_race->change();
}

struct Packed {
  int exit_code;
  std::string err;
  std::map<std::string, std::string> extracted;
};

// Packs work/in into work/setup in this process, with the race's hook set, and extracts what
// the self-extractor holds into a fresh folder.
Packed pack_and_extract(const TempDir& work, Race& race, int method, unsigned threads) {
  PackOptions options;
  options.method = method;
  options.threads = threads;
  options.quiet = true;
  options.base_folder = work.path();
  options.output = work / "setup";
  options.inputs = {"in"};
  current_race = &race;
  input_open_test_hook = race_hook;
  ::testing::internal::CaptureStderr();
  Packed packed;
  packed.exit_code = run_pack(options);
  packed.err = ::testing::internal::GetCapturedStderr();
  input_open_test_hook = nullptr;
  current_race = nullptr;
  std::string out = work / "out";
  mkdir(out.c_str(), 0755);
  testing::RunResult r = testing::run_program_in(work / "setup", {"-y"}, out);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  read_tree(out, "", packed.extracted);
  return packed;
}

TEST(PackRace, WhatChangesBetweenTheWalkAndTheReadIsLeftOut) {
  struct Case {
    const char* label;
    std::string trigger;  // the input under work/ whose opening the change comes before
    // The change, given the work folder.
    std::function<void(const std::string&)> change;
    std::string message;  // the line on standard error, behind "roriza-pack: " and work/
    std::vector<std::string> left_out;
  } cases[] = {
      {"a folder swapped for a link after the walk",
       "in/zdir/z.txt",
       [](const std::string& w) {
         ASSERT_EQ(rename((w + "/in/zdir").c_str(), (w + "/in/zdir.old").c_str()), 0);
         ASSERT_EQ(symlink((w + "/outside").c_str(), (w + "/in/zdir").c_str()), 0);
       },
       "in/zdir/z.txt: a folder on its way changed since the walk, not packed",
       {"in/zdir/z.txt"}},
      {"a file swapped for a link",
       "in/f.txt",
       [](const std::string& w) {
         ASSERT_EQ(unlink((w + "/in/f.txt").c_str()), 0);
         ASSERT_EQ(symlink((w + "/outside/shadow").c_str(), (w + "/in/f.txt").c_str()), 0);
       },
       "in/f.txt: changed since the walk, not packed",
       {"in/f.txt"}},
      {"a file replaced by another file",
       "in/g.txt",
       [](const std::string& w) {
         ASSERT_EQ(rename((w + "/outside/shadow").c_str(), (w + "/in/g.txt").c_str()), 0);
       },
       "in/g.txt: another file in its place since the walk, not packed",
       {"in/g.txt"}},
      {"a folder exchanged for a link during the walk",
       "in/zdir",
       [](const std::string& w) {
         ASSERT_EQ(rename((w + "/in/zdir").c_str(), (w + "/in/zdir.old").c_str()), 0);
         ASSERT_EQ(symlink((w + "/outside").c_str(), (w + "/in/zdir").c_str()), 0);
       },
       "in/zdir: no longer a folder when it was opened, not packed",
       {"in/zdir/", "in/zdir/z.txt"}},
  };
  struct Way {
    int method;
    unsigned threads;  // with more than one, small files are read ahead of their turn
  } ways[] = {{0, 1}, {3, 4}, {1, 1}};
  for (const Case& c : cases) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(c.label) + ", method " + std::to_string(way.method) + ", " +
                   std::to_string(way.threads) + " threads");
      TempDir work;
      for (const char* folder : {"in", "in/zdir", "outside"})
        ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
      const std::map<std::string, std::string> inside = {{"in/", ""},
                                                         {"in/a.txt", "inside a"},
                                                         {"in/f.txt", "inside f"},
                                                         {"in/g.txt", "inside g"},
                                                         {"in/zdir/", ""},
                                                         {"in/zdir/z.txt", "inside z"}};
      for (const auto& [name, bytes] : inside)
        if (name.back() != '/') write_file(work / name, bytes);
      write_file(work / "outside/z.txt", "SECRET z");
      write_file(work / "outside/shadow", "SECRET shadow");
      chmod((work / "outside/shadow").c_str(), 0600);
      const std::string w = work.path();
      Race race{work / c.trigger, [&] { c.change(w); }};
      Packed packed = pack_and_extract(work, race, way.method, way.threads);
      EXPECT_TRUE(race.done);
      EXPECT_EQ(packed.exit_code, 1);
      EXPECT_EQ(packed.err, "roriza-pack: " + work / c.message + "\n");
      std::map<std::string, std::string> expected = inside;
      for (const std::string& name : c.left_out) expected.erase(name);
      EXPECT_EQ(packed.extracted, expected);
      for (const auto& [name, bytes] : packed.extracted)
        EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << name;
    }
  }
}

// Without any race: a link that lies in the tree from the start and leads to a file outside the
// inputs is left out with a warning (exit code 0), unless --dereference packs it.
TEST(PackRace, ALinkToAFileOutsideTheInputsIsLeftOut) {
  for (bool dereference : {false, true}) {
    SCOPED_TRACE(dereference ? "--dereference" : "as it is");
    TempDir work;
    for (const char* folder : {"in", "outside"}) ASSERT_EQ(mkdir((work / folder).c_str(), 0755), 0);
    write_file(work / "in/a.txt", "inside a");
    write_file(work / "outside/key", "SECRET key");
    chmod((work / "outside/key").c_str(), 0600);
    ASSERT_EQ(symlink("../outside/key", (work / "in/key.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", (work / "in/same.txt").c_str()), 0);
    PackOptions options;
    options.quiet = true;
    options.dereference = dereference;
    options.base_folder = work.path();
    options.output = work / "setup";
    options.inputs = {"in"};
    ::testing::internal::CaptureStderr();
    int code = run_pack(options);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    std::string out = work / "out";
    mkdir(out.c_str(), 0755);
    testing::RunResult r = testing::run_program_in(work / "setup", {"-y"}, out);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::map<std::string, std::string> extracted;
    read_tree(out, "", extracted);
    std::map<std::string, std::string> expected = {
        {"in/", ""}, {"in/a.txt", "inside a"}, {"in/same.txt", "inside a"}};
    if (dereference) {
      expected["in/key.txt"] = "SECRET key";
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, "roriza-pack: " + work / "in/key.txt" +
                         ": a link to a file outside the inputs, not packed (--dereference "
                         "packs it)\n");
    }
    EXPECT_EQ(extracted, expected);
  }
}

}  // namespace
}  // namespace roriza
