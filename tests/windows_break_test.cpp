// Ctrl-C reaching the Windows module under Wine, which turns a SIGINT of a Windows program's
// process into CTRL_C_EVENT for its console control handlers (the windows: cases; with any other
// module these skip). A break in the middle of a large entry, while the display program runs
// and while the setup program runs ends the run as a break does on Linux: "Break signaled!",
// exit code 1, no partial file, an existing file as it was, and the program waited for ended.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "encode/compressor.h"
#include "extract_test_support.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::write_file;

// Reads standard output a byte at a time until it ends in `text`; false when it ends first or
// takes longer than `seconds`.
bool read_until(const Piped& s, std::string& out, const std::string& text, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (out.size() < text.size() || out.compare(out.size() - text.size(), text.size(), text)) {
    struct pollfd wait = {s.out_fd, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0) {
      char c;
      if (read(s.out_fd, &c, 1) != 1) return false;
      out += c;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

// Reads standard output to its end; the program is killed if it takes longer than `seconds`.
// Read `slowly`, a page takes about a second.
void read_rest(const Piped& s, std::string& out, int seconds, bool slowly = false) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    struct pollfd wait = {s.out_fd, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0) {
      char buffer[4096];
      if (slowly) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ssize_t n = read(s.out_fd, buffer, slowly ? 100 : sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(s.pid, SIGKILL);
      break;
    }
  }
  close(s.out_fd);
}

// The exit code, or 128 + the signal that ended the program.
int finish(const Piped& s) {
  int status = 0;
  while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the file at `path` exists; false after `seconds`.
bool wait_for_file(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 40; ++i) {
    if (testing::path_exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// A file of /proc, empty where its process has gone meanwhile.
std::string proc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a process that has not ended has `marker` in its command line. Wine runs every Windows
// process as a process of this system, under its Windows command line.
bool process_running_with(const std::string& marker) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  bool found = false;
  while (dirent* item = readdir(processes)) {
    std::string id = item->d_name;
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = proc_file("/proc/" + id + "/cmdline");
    std::string stat = proc_file("/proc/" + id + "/stat");
    size_t state = stat.rfind(") ");
    bool ended = state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
    if (!ended && line.find(marker) != std::string::npos) found = true;
  }
  closedir(processes);
  return found;
}

// Whether the program the run waited for has ended, given a moment for Wine to end it on the
// host once the run is over.
bool ended_with_the_run(const std::string& marker) {
  for (int i = 0; i < 40 && process_running_with(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !process_running_with(marker);
}

// The name of the test's own temporary folder, which the command line of every program it
// starts there holds.
std::string folder_name(const Sfx& sfx) {
  return sfx.dir.path().substr(sfx.dir.path().rfind('/') + 1);
}

// Sets the variables a Windows program under Wine gets from the runner, and `extra`.
std::function<void()> with_environment(std::vector<std::string> extra = {}) {
  return [extra] {
    setenv("LC_CTYPE", "C.UTF-8", 1);
    for (const std::string& setting : extra) {
      size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
  };
}

// Enough data for its reports to fill a pipe of one page many times over; it packs small.
const ArchiveEntry& big_entry() {
  static const ArchiveEntry e = [] {
    std::string data(24u << 20, '\0');
    for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i >> 12);
    ArchiveEntry made = entry("BIG.DAT", data);
    made.data = compress_data(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 3);
    made.fields.pack_method = 3;
    return made;
  }();
  return e;
}

TEST(WindowsBreak, CtrlCInTheMiddleOfALargeEntry) {
  SKIP_UNLESS_WINDOWS_MODULE();
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    Sfx sfx(archive({big_entry(), entry("NEXT.TXT", "never reached")}));
    if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    // On a pipe of one page, which the reports of BIG.DAT fill long before its end, the run
    // waits in the middle of the entry while the test reads nothing.
    auto one_page = with_environment();
    Piped s = start_piped(sfx, {"-y"}, false, [one_page] {
      one_page();
      fcntl(1, F_SETPIPE_SZ, 4096);
    });
    ASSERT_GT(s.pid, 0);
    std::string out;
    ASSERT_TRUE(read_until(s, out, "Extracting BIG.DAT, " + pct(0), 20)) << out;
    int waiting = 0;
    for (int i = 0; i < 400 && waiting < 4000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ioctl(s.out_fd, FIONREAD, &waiting);
    }
    EXPECT_GE(waiting, 4000) << "the pipe never filled";
    // The console control handler runs on a thread of its own, which Wine starts for the
    // signal: it is given the time to run before the run goes on, and then slowly.
    kill(s.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    read_rest(s, out, 20, true);
    EXPECT_EQ(finish(s), 1);
    // The reports of BIG.DAT alone, then the break.
    const std::string head = sfx.intro() + "Extracting BIG.DAT, ";
    const std::string tail = "\nBreak signaled!\n";
    ASSERT_GE(out.size(), head.size() + tail.size()) << out;
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    std::string reports = out.substr(head.size(), out.size() - head.size() - tail.size());
    for (size_t at = 0; at < reports.size(); at += pct(0).size()) {
      std::string report = reports.substr(at, pct(0).size());
      int percent = std::atoi(report.c_str());
      ASSERT_EQ(report, pct(percent)) << "at " << at;
      ASSERT_LT(percent, 100) << reports;
    }
    if (existing) {
      EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"BIG.DAT"});
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
    } else {
      EXPECT_TRUE(names_in(sfx.run_dir).empty());
    }
  }
}

// The display program, a Windows program, hangs at the second report: the break ends the wait
// for it, and it is ended (the module gives it two seconds, as it shares the console and had the
// break too, then terminates it).
TEST(WindowsBreak, CtrlCWhileTheDisplayProgramRuns) {
  SKIP_UNLESS_WINDOWS_MODULE();
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    Sfx sfx(archive({entry("BIG.DAT", std::string(100000, 'b')), entry("NEXT.TXT", "n")}));
    write_file(sfx.at("ZEP$DISP.EXE"), read_file(testing::windows_tool_path()));
    if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    Piped s =
        start_piped(sfx, {"-y", "-d"}, false, with_environment({"RORIZA_TOOL_HANG_AT=26624"}));
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(wait_for_file(sfx.at("hang.txt"), 20)) << "the display program never hung";
    kill(s.pid, SIGINT);
    std::string out;
    read_rest(s, out, 20);
    EXPECT_EQ(finish(s), 1);
    EXPECT_EQ(out, sfx.intro() + "Extracting BIG.DAT, \nBreak signaled!\n");
    EXPECT_TRUE(ended_with_the_run(folder_name(sfx)));
    std::vector<std::string> left = {"ZEP$DISP.EXE", "disp.log", "hang.txt"};
    if (existing) {
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
      left.insert(left.begin(), "BIG.DAT");
    }
    EXPECT_EQ(names_in(sfx.run_dir), left);
  }
}

// What the installer prints for its extraction: the same archive without the setup command
// prints it alike.
std::string extraction_lines() {
  Sfx plain(archive({entry("myapp\\tool.exe", read_file(testing::windows_tool_path()))}));
  std::string out = plain.run({"-y"}).out;
  return out.substr(std::min(out.size(), plain.intro().size()));
}

// The setup program, a Windows program, is started once the extraction is complete, in the
// folder extracted into, and waited for: what it prints comes after the run's own lines, and its
// exit code is the run's.
TEST(WindowsSetup, TheSetupProgramIsWaitedFor) {
  SKIP_UNLESS_WINDOWS_MODULE();
  Sfx sfx(tool_installer({"setup", "700", "from the setup program", "5"}));
  testing::RunResult r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + extraction_lines() + "from the setup program\n");
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_TRUE(testing::path_exists(sfx.at("setup.done")));
}

TEST(WindowsBreak, CtrlCWhileTheSetupProgramRuns) {
  SKIP_UNLESS_WINDOWS_MODULE();
  Sfx sfx(tool_installer({"hang", "running.txt"}));
  Piped s = start_piped(sfx, {"-y"}, false, with_environment());
  ASSERT_GT(s.pid, 0);
  ASSERT_TRUE(wait_for_file(sfx.at("running.txt"), 20)) << "the setup program never ran";
  kill(s.pid, SIGINT);
  std::string out;
  read_rest(s, out, 20);
  EXPECT_EQ(finish(s), 1);
  EXPECT_EQ(out, sfx.intro() + extraction_lines() + "\nBreak signaled!\n");
  EXPECT_TRUE(ended_with_the_run(folder_name(sfx)));
}

}  // namespace
}  // namespace roriza
