// The packer with a person at a terminal: the password asked twice without echo, the progress
// bar on standard error, and a Ctrl-C in the middle of a run that leaves no half-made output.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "extract_test_support.h"
#include "program_runner.h"

namespace roriza {
namespace {

using extract_test::names_in;
using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

// Runs the packer in `cwd` with a new pseudo-terminal as its controlling terminal and as its
// standard error; `typed` is written to the terminal. Returns what the terminal showed and sets
// the exit status.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& typed, int& status) {
  int master;
  int slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pseudo-terminal";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(RORIZA_PACK_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RORIZA_PACK_BIN, argv.data());
    _exit(127);
  }
  close(slave);
  std::string shown;
  char buffer[4096];
  size_t typed_at = 0;
  // Each answer goes out once its prompt is shown, as a person would type it.
  for (;;) {
    size_t newline = typed.find('\n', typed_at);
    if (newline != std::string::npos && shown.rfind(": ") == shown.size() - 2) {
      (void)!write(master, typed.data() + typed_at, newline + 1 - typed_at);
      typed_at = newline + 1;
    }
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the packer has ended
    shown.append(buffer, static_cast<size_t>(n));
  }
  waitpid(pid, &status, 0);
  close(master);
  return shown;
}

TEST(PackTerminal, ThePasswordIsAskedTwiceWithoutEchoAndTheBarIsShown) {
  TempDir work;
  write_file(work / "data.txt", std::string(3 << 20, 'a'));
  int status = -1;
  std::string shown = run_on_terminal({"--ask-password", "setup", "data.txt"}, work.path(),
                                      "Tr0ub4dor\nTr0ub4dor\n", status);
  if (shown == "no pseudo-terminal") GTEST_SKIP() << shown;
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("Password: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Password again: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Tr0ub4dor"), std::string::npos) << shown;  // never echoed
  EXPECT_NE(shown.find("] 1/1 files "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" MiB/s"), std::string::npos) << shown;

  RunSpec test;
  test.args = {"-t", "-gTr0ub4dor"};
  test.cwd = work.path();
  EXPECT_EQ(run_program(work / "setup", test).exit_code, 0);

  shown =
      run_on_terminal({"--ask-password", "other", "data.txt"}, work.path(), "one\ntwo\n", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown;
  EXPECT_NE(shown.find("roriza-pack: the two passwords differ"), std::string::npos) << shown;
  EXPECT_FALSE(testing::path_exists(work / "other"));
}

TEST(PackTerminal, AnInterruptedRunLeavesNothingBehind) {
  TempDir work;
  mkdir((work / "out").c_str(), 0755);
  // Enough work at the best method to be caught in the middle.
  std::string text;
  for (uint64_t i = 0; text.size() < (24u << 20); ++i) text += std::to_string(i * 7919) + " ";
  write_file(work / "big.txt", text);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(work.path().c_str()) != 0) _exit(126);
    execl(RORIZA_PACK_BIN, RORIZA_PACK_BIN, "--method=1", "out/setup", "big.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the temporary file is there, then interrupt.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (names_in(work / "out").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(names_in(work / "out").empty());
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) GTEST_SKIP() << "the run ended before the interrupt";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(names_in(work / "out"), std::vector<std::string>{});
  EXPECT_EQ(read_file(work / "big.txt").size(), text.size());
}

}  // namespace
}  // namespace roriza
