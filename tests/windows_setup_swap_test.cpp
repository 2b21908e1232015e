// The setup program a Windows installer starts is the file this run extracted, as on POSIX: a
// file put in its place or its folder moved away and replaced while the run waits for the
// answer to its question is not started (the windows: cases; with any other module these skip,
// as InstallerSetup.WhatStartsIsTheFileExtractedInThisRun shows it there).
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

// An installer of the Windows test tool as myapp/tool.exe, started as `tool.exe setup 0 ran 0`:
// it prints "ran" and makes setup.done in the folder it runs in.
std::vector<uint8_t> tool_installer() {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  ExtendedRecord record;
  record.setup_command = {"myapp/tool.exe", "setup", "0", "ran", "0"};
  main.extended_headers = {extended_record_bytes(record)};
  return write_archive(main, {entry("myapp\\tool.exe", read_file(testing::windows_tool_path()))});
}

// Runs `sfx` with `args`, answering "y" to each question; `meanwhile` runs once the setup
// question is asked, before its answer.
RunResult answered_after(const Sfx& sfx, const std::vector<std::string>& args,
                         const std::function<void()>& meanwhile) {
  RunResult result;
  int in[2];
  int out[2];
  if (pipe(in) != 0) return result;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(sfx.run_dir.c_str()) != 0) _exit(126);
    setenv("LC_CTYPE", "C.UTF-8", 1);
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    testing::exec_program(sfx.path, args);
  }
  close(in[0]);
  close(out[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool asked = false;
  for (;;) {
    pollfd ready = {out[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      if (std::chrono::steady_clock::now() < deadline) continue;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
    const std::string question = "? ";
    if (in[1] >= 0 && result.out.size() >= question.size() &&
        result.out.compare(result.out.size() - question.size(), question.size(), question) == 0) {
      bool setup_question = result.out.rfind("\nRun ") != std::string::npos;
      if (setup_question && !asked) {
        asked = true;
        meanwhile();
      }
      if (write(in[1], "y\n", 2) != 2) break;
      if (setup_question) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(WindowsSetupSwap, WhatStartsIsTheProgramExtractedInThisRun) {
  if (!testing::module_is_windows()) GTEST_SKIP() << "cases of the Windows module";
  testing::TempDir outside;
  write_file(outside / "tool.exe", read_file(testing::windows_tool_path()));
  struct Case {
    std::string what;
    std::function<void(const Sfx&)> change;
    bool runs;
  } cases[] = {
      {"left as extracted", [](const Sfx&) {}, true},
      {"replaced by another copy of it",
       [](const Sfx& sfx) {
         ASSERT_EQ(unlink(sfx.at("myapp/tool.exe").c_str()), 0);
         write_file(sfx.at("myapp/tool.exe"), read_file(testing::windows_tool_path()));
       },
       false},
      {"written over in place",
       [](const Sfx& sfx) {
         write_file(sfx.at("myapp/tool.exe"), read_file(testing::windows_tool_path()) + "more");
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
         write_file(sfx.at("myapp/tool.exe"), read_file(testing::windows_tool_path()));
       },
       false},
  };
  Sfx plain(archive({entry("myapp\\tool.exe", read_file(testing::windows_tool_path()))}));
  std::string lines = plain.run({"-y"}).out.substr(plain.intro().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sfx sfx(tool_installer());
    RunResult r = answered_after(sfx, {"-x", "-m"}, [&] { c.change(sfx); });
    EXPECT_EQ(r.out, sfx.intro() + "Continue extraction? " + lines +
                         "Run myapp/tool.exe setup 0 ran 0? " +
                         (c.runs ? "ran\n" : "\nCan't run myapp/tool.exe\n"));
    EXPECT_EQ(r.exit_code, c.runs ? 0 : 1);
    EXPECT_EQ(testing::path_exists(sfx.at("setup.done")), c.runs);
    EXPECT_FALSE(testing::path_exists(sfx.at("moved/setup.done")));
    EXPECT_FALSE(testing::path_exists(outside / "setup.done"));
  }
}

}  // namespace
}  // namespace roriza
