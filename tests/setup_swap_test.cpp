// The setup program an installer starts is the file this run extracted: a file put in its place,
// written over in place (also with its size and modification time kept), or its folder moved
// away and replaced while the run waits for the answer to its question is not started. For
// every module: the setup program is the Windows test tool for the Windows module, a shell
// script for the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::RunResult;
using testing::write_file;

// The setup program as myapp/tool.exe: it prints "ran" and makes setup.done in the folder it
// runs in. For the Windows module the Windows test tool, started as `tool.exe setup 0 ran 0`.
std::string setup_program() {
  return testing::module_is_windows() ? read_file(testing::windows_tool_path())
                                      : "#!/bin/sh\necho ran\n: > setup.done\n";
}

std::vector<std::string> setup_command() {
  if (testing::module_is_windows()) return {"myapp/tool.exe", "setup", "0", "ran", "0"};
  return {"myapp/tool.exe"};
}

ArchiveEntry setup_entry() {
  ArchiveEntry e = entry("myapp\\tool.exe", setup_program());
  e.fields.extended_headers = {permission_record(0755)};
  return e;
}

std::vector<uint8_t> installer() {
  return installer_archive(setup_command(), {setup_entry()});
}

// Writes `text` over the file at `path` in place, then gives it back the access and
// modification times it had.
void write_keeping_times(const std::string& path, const std::string& text) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(fd);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SetupSwap, WhatStartsIsTheProgramExtractedInThisRun) {
  if (testing::module_is_windows() && testing::windows_tool_path().empty())
    GTEST_SKIP() << "no Windows test tool built";
  testing::TempDir outside;
  write_file(outside / "tool.exe", setup_program());
  chmod((outside / "tool.exe").c_str(), 0755);
  struct Case {
    std::string what;
    std::function<void(const Sfx&)> change;
    bool runs;
  } cases[] = {
      {"left as extracted", [](const Sfx&) {}, true},
      {"replaced by another copy of it",
       [](const Sfx& sfx) {
         ASSERT_EQ(unlink(sfx.at("myapp/tool.exe").c_str()), 0);
         write_file(sfx.at("myapp/tool.exe"), setup_program());
         chmod(sfx.at("myapp/tool.exe").c_str(), 0755);
       },
       false},
      {"written over in place",
       [](const Sfx& sfx) { write_file(sfx.at("myapp/tool.exe"), setup_program() + "more"); },
       false},
      // A byte that the program's run never reads: the last one of the tool, the script's last
      // line feed.
      {"written over in place with its size and modification time kept",
       [](const Sfx& sfx) {
         std::string text = setup_program();
         text.back() = text.back() == '\n' ? ' ' : static_cast<char>(text.back() ^ 1);
         write_keeping_times(sfx.at("myapp/tool.exe"), text);
       },
       false},
      {"its folder moved away and replaced by a link to a folder outside",
       [&](const Sfx& sfx) {
         ASSERT_EQ(rename(sfx.at("myapp").c_str(), sfx.at("moved").c_str()), 0);
         ASSERT_EQ(symlink(outside.path().c_str(), sfx.at("myapp").c_str()), 0);
       },
       false},
      {"its folder moved away and replaced by a copy",
       [](const Sfx& sfx) {
         ASSERT_EQ(rename(sfx.at("myapp").c_str(), sfx.at("moved").c_str()), 0);
         ASSERT_EQ(mkdir(sfx.at("myapp").c_str(), 0755), 0);
         write_file(sfx.at("myapp/tool.exe"), setup_program());
         chmod(sfx.at("myapp/tool.exe").c_str(), 0755);
       },
       false},
  };
  Sfx plain(archive({setup_entry()}));
  std::string lines = plain.run({"-y"}).out.substr(plain.intro().size());
  std::string shown_command;
  for (const std::string& word : setup_command())
    shown_command += (shown_command.empty() ? "" : " ") + word;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(installer());
    RunResult r = run_with_setup_answer_after(sfx, {"-x", "-m"}, [&] { c.change(sfx); });
    EXPECT_EQ(r.out, sfx.intro() + "Continue extraction? " + lines + "Run " + shown_command + "? " +
                         (c.runs ? "ran\n" : "\nCan't run myapp/tool.exe\n"));
    EXPECT_EQ(r.exit_code, c.runs ? 0 : 1);
    EXPECT_EQ(testing::path_exists(sfx.at("setup.done")), c.runs);
    EXPECT_FALSE(testing::path_exists(sfx.at("moved/setup.done")));
    EXPECT_FALSE(testing::path_exists(outside / "setup.done"));
  }
}

}  // namespace
}  // namespace roriza
