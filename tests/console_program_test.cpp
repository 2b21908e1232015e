// The console side of whole runs: raw-mode input refused, a break while a question waits, a run
// started without standard input, and the display program with switch d: its start and end marks
// and its own entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pack/archive_writer.h"
#include "program_runner.h"

namespace roriza {
namespace {

using testing::archive_intro;
using testing::make_self_extractor;
using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;

constexpr uint32_t ARCHIVE_DATE = 0x1F0975F6;

std::vector<uint8_t> small_archive() {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  std::string data = "some data";
  return write_archive(main, {stored_entry("A.TXT", {data.begin(), data.end()}, ARCHIVE_DATE),
                              stored_entry("sub/B.TXT", {data.begin(), data.end()}, ARCHIVE_DATE)});
}

// Runs the program with standard input on a terminal in non-canonical mode.
TEST(ConsoleProgram, RawModeInputIsRefusedAtTheFirstQuestion) {
  SKIP_UNDER_WINE(
      "Wine's console on a pseudo-terminal reads edited lines whatever the terminal's mode: the "
      "question waits for a line");
  TempDir dir;
  std::string path = make_self_extractor(dir / "setup", small_archive());
  int master;
  int slave;
  if (!testing::open_raw_terminal(master, slave)) GTEST_SKIP() << "no pseudo-terminal";
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    dup2(out_pipe[1], 1);
    close(master);
    close(out_pipe[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    testing::exec_program(path, {});
  }
  close(slave);
  close(out_pipe[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(out, archive_intro(path, "1995-08-09 14:47:44") +
                     "Continue extraction? \nCan't accept input in RAW mode.  Try /y switch.\n");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(ConsoleProgram, BreakWhileAQuestionWaits) {
  SKIP_UNDER_WINE(
      "SIGTERM and SIGHUP end a Wine process at once, and Wine 8 ends no read of a pipe for a "
      "break (WindowsConsole.CtrlCTypedAtAQuestionIsABreak shows one on the console)");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    std::string path = make_self_extractor(dir / "setup", small_archive());
    int in_pipe[2];
    int out_pipe[2];
    ASSERT_EQ(pipe(in_pipe), 0);
    ASSERT_EQ(pipe(out_pipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      close(in_pipe[1]);
      close(out_pipe[0]);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      testing::exec_program(path, {});
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Wait until the question is on screen, then break.
    std::string out;
    char buffer[4096];
    while (out.find("Continue extraction? ") == std::string::npos) {
      ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, n);
    }
    kill(pid, sig);
    ssize_t n;
    while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    close(in_pipe[1]);
    close(out_pipe[0]);
    EXPECT_EQ(out, archive_intro(path, "1995-08-09 14:47:44") +
                       "Continue extraction? \nBreak signaled!\n")
        << sig;
    EXPECT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 1) << sig;
  }
}

// Started with descriptor 0 closed, the program has no input: a question ends the run as an
// ended input does, rather than reading from a descriptor the program opened for itself (its
// own executable, or the pipe that wakes it on a break, where it would wait forever).
TEST(ConsoleProgram, ClosedStandardInputIsAnEndedInput) {
  TempDir dir;
  std::string path = make_self_extractor(dir / "setup", small_archive());
  const std::string intro = archive_intro(path, "1995-08-09 14:47:44");
  struct Case {
    std::vector<std::string> args;
    std::string shown;
    int exit_code;
  } cases[] = {
      {{}, "Continue extraction? ", 1},
      {{"-lb", "NONE"}, "\nEnter the install directory (blank = current): ", 1},
      {{"-ti"}, "Testing A.TXT\nOK   \nTesting sub\\B.TXT\nOK   \n     2 file(s)\n", 0},
  };
  for (const Case& c : cases) {
    RunSpec request;
    request.args = c.args;
    request.cwd = dir.path();
    request.no_input = true;
    request.timeout_seconds = 10;
    testing::RunResult r = run_program(path, request);
    std::string shown_args = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.signal, 0) << shown_args;
    EXPECT_EQ(r.out, intro + c.shown) << shown_args;
    EXPECT_EQ(r.exit_code, c.exit_code) << shown_args;
  }
}

TEST(ConsoleProgram, DisplayProgramSeesTheStartAndEndMarks) {
  SKIP_UNDER_WINE(
      "the display programs of these cases are shell scripts, which Wine starts but does not wait "
      "for");
  TempDir dir;
  std::string path = make_self_extractor(dir / "setup", small_archive());
  std::string shown = testing::shown_path(path);
  std::string record = dir / "calls.txt";
  testing::write_file(dir / "ZEP$DISP.EXE",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + record +
                          "'\necho >> '" + record + "'\necho 'display ran'\n");
  chmod((dir / "ZEP$DISP.EXE").c_str(), 0755);
  RunSpec request;
  request.args = {"-ld"};
  request.cwd = dir.path();
  testing::RunResult r = run_program(path, request);
  EXPECT_EQ(r.exit_code, 0);
  // The listing reports no progress: only the start and the end mark. The end mark keeps the
  // last entry's name and its unread compressed count.
  EXPECT_EQ(read_file(record),
            "[" + shown + "][+][0][0][0][+]\n[" + shown + "][sub\\B.TXT][0][0][9][-]\n");
  // What the display program prints appears where it ran, after everything printed before it.
  EXPECT_EQ(r.out.substr(0, 12), "display ran\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 12), "display ran\n");

  // Testing reports every block; the end mark keeps the size of the last entry tested and the
  // unread count of the last entry read, here one passed over.
  unlink(record.c_str());
  request.args = {"-td", "A.TXT"};
  EXPECT_EQ(run_program(path, request).exit_code, 0);
  EXPECT_EQ(read_file(record), "[" + shown + "][+][0][0][0][+]\n[" + shown +
                                   "][A.TXT][9][0][9][T]\n[" + shown + "][A.TXT][9][9][0][T]\n[" +
                                   shown + "][A.TXT][9][9][0][T]\n[" + shown +
                                   "][sub\\B.TXT][9][0][9][-]\n");

  // Without the program in the folder the run goes on silently.
  unlink((dir / "ZEP$DISP.EXE").c_str());
  testing::RunResult quiet = run_program(path, request);
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out.substr(0, 7), "RORIZA ");
}

// The display program is held back only while the entry named exactly ZEP$DISP.EXE is
// processed; the same name behind a directory is an ordinary entry.
TEST(ConsoleProgram, DisplayProgramIsNotRunForItsOwnEntry) {
  SKIP_UNDER_WINE(
      "the display programs of these cases are shell scripts, which Wine starts but does not wait "
      "for");
  TempDir dir;
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  std::vector<uint8_t> data = {'x', 'y'};
  std::string path = make_self_extractor(
      dir / "setup", write_archive(main, {stored_entry("ZEP$DISP.EXE", data, ARCHIVE_DATE),
                                          stored_entry("SUB\\ZEP$DISP.EXE", data, ARCHIVE_DATE)}));
  std::string record = dir / "calls.txt";
  testing::write_file(dir / "ZEP$DISP.EXE", "#!/bin/sh\necho \"$2 $4 $6\" >> '" + record + "'\n");
  chmod((dir / "ZEP$DISP.EXE").c_str(), 0755);
  RunSpec request;
  request.args = {"-td"};
  request.cwd = dir.path();
  EXPECT_EQ(run_program(path, request).exit_code, 0);
  EXPECT_EQ(read_file(record),
            "+ 0 +\nSUB\\ZEP$DISP.EXE 0 T\nSUB\\ZEP$DISP.EXE 2 T\nSUB\\ZEP$DISP.EXE 2 T\n"
            "SUB\\ZEP$DISP.EXE 0 -\n");
}

}  // namespace
}  // namespace roriza
