// The Windows module reading a console, under Wine (the windows: cases; with any other module
// these skip): started with its standard input on a pseudo-terminal, a Windows program gets a
// console of Wine's. Questions are answered through it, and a Ctrl-C typed at a question is a
// break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::write_file;

// A self-extractor run with its standard input on a pseudo-terminal, as a Windows program
// started from one: Wine gives it a console there, which reads what is typed. Its standard
// output is a pipe, which holds exactly what it prints (the console draws on the terminal
// itself, through cursor movements, and only while the program runs).
struct OnConsole {
  pid_t pid = -1;
  int terminal = -1;
  int out_fd = -1;
  std::string out;    // what the program printed
  std::string drawn;  // what the console drew on the terminal

  // With `output_on_console`, the program's standard output is the console too, and what it
  // prints is only drawn.
  OnConsole(const Sfx& sfx, const std::vector<std::string>& args, bool output_on_console = false) {
    int slave = -1;
    int out_pipe[2];
    // Keys reach the console one by one, as typed; a Ctrl-C is also the terminal's interrupt.
    struct termios mode = {};
    cfmakeraw(&mode);
    mode.c_lflag |= ISIG;
    mode.c_cc[VINTR] = 3;
    struct winsize size = {25, 80, 0, 0};
    if (openpty(&terminal, &slave, nullptr, &mode, &size) != 0 || pipe(out_pipe) != 0) return;
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(output_on_console ? slave : out_pipe[1], 1);
      dup2(slave, 2);
      close(terminal);
      close(slave);
      close(out_pipe[0]);
      // Without output on it, the pipe stays open in the program until it ends.
      if (!output_on_console) close(out_pipe[1]);
      if (chdir(sfx.run_dir.c_str()) != 0) _exit(126);
      setenv("LC_CTYPE", "C.UTF-8", 1);
      testing::exec_program(sfx.path, args);
    }
    close(slave);
    close(out_pipe[1]);
    out_fd = out_pipe[0];
  }
  ~OnConsole() {
    if (terminal >= 0) close(terminal);
    if (out_fd >= 0) close(out_fd);
  }

  // Reads the output until it ends in `text`; false when it ends first or after `seconds`.
  bool printed(const std::string& text, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (out.size() < text.size() ||
           out.compare(out.size() - text.size(), text.size(), text) != 0) {
      if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return false;
    }
    return true;
  }
  // Types `keys` on the terminal.
  void type(const std::string& keys) {
    EXPECT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads the rest of the output, and the exit code (the program is killed after `seconds`).
  int finish(int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && read_some(100)) {
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // Takes what is printed, and drains what the console draws; false once the output ends.
  bool read_some(int milliseconds) {
    struct pollfd waits[2] = {{out_fd, POLLIN, 0}, {terminal, POLLIN, 0}};
    if (poll(waits, 2, milliseconds) <= 0) return true;
    char buffer[4096];
    if ((waits[1].revents & POLLIN) != 0) {
      ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n > 0) drawn.append(buffer, static_cast<size_t>(n));
    }
    if ((waits[0].revents & (POLLIN | POLLHUP)) == 0) return true;
    ssize_t n = read(out_fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, static_cast<size_t>(n));
    return true;
  }
};

// Both questions are answered on the console: the lines it edits reach the program without the
// console's carriage return, and nothing of what is typed reaches the output.
TEST(WindowsConsole, QuestionsAreAnsweredOnTheConsole) {
  SKIP_UNLESS_WINDOWS_MODULE();
  Sfx sfx(archive({entry("A.TXT", "new", NEWER_DATE)}));
  write_file(sfx.at("A.TXT"), "old");
  set_mtime(sfx.at("A.TXT"), OLDER_DATE);
  OnConsole run(sfx, {});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.printed("Continue extraction? ")) << run.out;
  // The console edits the line: what reaches the program is the "y" left after two backspaces.
  run.type("nq\x7f\x7fy\r");
  ASSERT_TRUE(run.printed("A.TXT        exists, Overwrite? ")) << run.out;
  run.type("y\r");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.out, sfx.intro() + "Continue extraction? A.TXT        exists, Overwrite? " +
                         "Extracting A.TXT, " + one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(read_file(sfx.at("A.TXT")), "new");
}

// A Ctrl-C typed on the console while a question waits ends the read at once; the break
// handler, which runs a moment later, makes it a break, not an input that ended.
TEST(WindowsConsole, CtrlCTypedAtAQuestionIsABreak) {
  SKIP_UNLESS_WINDOWS_MODULE();
  Sfx sfx(archive({entry("A.TXT", "new")}));
  OnConsole run(sfx, {});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.printed("Continue extraction? ")) << run.out;
  run.type("\x03");
  EXPECT_EQ(run.finish(), 1);
  EXPECT_EQ(run.out, sfx.intro() + "Continue extraction? \nBreak signaled!\n");
  EXPECT_TRUE(names_in(sfx.run_dir).empty());
}

// The module prints UTF-8 on the console; the setup program it starts prints in the console's
// own code page, as it would had the module not run.
TEST(WindowsConsole, TheSetupProgramHasTheConsolesOwnCodePage) {
  SKIP_UNLESS_WINDOWS_MODULE();
  // The program itself, started on a console without the module, tells the console's own.
  Sfx direct(archive({entry("A.TXT", "a")}));
  direct.path = testing::windows_tool_path();
  OnConsole alone(direct, {"codepage", "own.txt"});
  ASSERT_GT(alone.pid, 0);
  EXPECT_EQ(alone.finish(), 0);
  const std::string own = read_file(direct.at("own.txt"));
  ASSERT_NE(own, "");
  ASSERT_NE(own, "65001\n") << "the console's own code page is UTF-8 already";
  Sfx sfx(tool_installer({"codepage", "during.txt"}));
  OnConsole run(sfx, {"-y"});
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(run.finish(), 0) << run.out;
  EXPECT_EQ(read_file(sfx.at("during.txt")), own) << run.out;
}

// A name of letters beyond ASCII printed on the console is drawn as those letters: the bytes of
// each letter reach the console together.
TEST(WindowsConsole, NamesAreDrawnAsTheirLetters) {
  SKIP_UNLESS_WINDOWS_MODULE();
  const std::string name = "caf\xC3\xA9-\xCE\xA9.txt";
  Sfx sfx(archive({entry(name, "letters")}));
  for (const char* indicator : {"-y", "-yi"}) {
    SCOPED_TRACE(indicator);
    std::remove(sfx.at(name).c_str());
    OnConsole run(sfx, {indicator}, true);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.drawn.find("Extracting " + name + ","), std::string::npos) << run.drawn;
    EXPECT_EQ(read_file(sfx.at(name)), "letters");
  }
}

}  // namespace
}  // namespace roriza
