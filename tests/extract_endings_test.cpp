// Endings that come from outside while an entry is being written: a standard output whose
// reader has gone (a pager quit, `| head`), and a break while a slow display program runs.
// Either ends the run as a break does: exit code 1, no partial or temporary file, an existing
// file as it was, and no display program left running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/io_uring.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "encode/compressor.h"
#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;
using testing::write_file;

// A started program with its standard output on a pipe and no standard input.
using Started = Piped;

// Makes the kernel fail the system call `number` with `error` for this process and what it
// starts.
void refuse_call(unsigned number, unsigned error) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(125);
}

// The ways a kernel may fail the program's calls.
enum class Kernel {
  as_it_is,
  no_process_descriptors,  // pidfd_open refused, as before Linux 5.3
  ring_interrupted,        // every io_uring_enter interrupted, without end
};

// `reader_gone` as for start_piped; `kernel` says how the kernel fails the program's calls.
Started start(const Sfx& sfx, const std::vector<std::string>& args, bool reader_gone = false,
              Kernel kernel = Kernel::as_it_is) {
  return start_piped(sfx, args, reader_gone, [kernel] {
    signal(SIGPIPE, SIG_DFL);
    if (kernel == Kernel::no_process_descriptors) refuse_call(SYS_pidfd_open, ENOSYS);
    if (kernel == Kernel::ring_interrupted) refuse_call(SYS_io_uring_enter, EINTR);
  });
}

// Reads standard output to its end; the program is killed if it takes longer than `seconds`.
std::string read_all(const Started& s, int seconds) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    struct pollfd wait = {s.out_fd, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = read(s.out_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(s.pid, SIGKILL);
      break;
    }
  }
  close(s.out_fd);
  return text;
}

// The exit code, or 128 + the signal that ended the program.
int finish(const Started& s) {
  int status = 0;
  while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Enough data for standard output's buffer to fill with percentages, and be written, while the
// entry is still being extracted; it packs small.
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

TEST(ExtractEndings, ClosedStandardOutputIsABreak) {
  SKIP_UNDER_WINE("Windows has no SIGPIPE: the output is lost and the run goes on");
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    Sfx sfx(archive({big_entry(), entry("NEXT.TXT", "never reached")}));
    if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    Started s = start(sfx, {"-y"}, true);  // the reader is gone before the first line arrives
    ASSERT_GT(s.pid, 0);
    EXPECT_EQ(finish(s), 1);
    if (existing) {
      EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"BIG.DAT"});
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
    } else {
      EXPECT_TRUE(names_in(sfx.run_dir).empty());
    }
  }
}

// A standard output that closes after the last entry still fails the run.
TEST(ExtractEndings, ClosedStandardOutputAfterTheLastEntry) {
  SKIP_UNDER_WINE("Windows has no SIGPIPE: the output is lost and the run goes on");
  Sfx sfx(archive({entry("SMALL.TXT", "small")}));
  Started s = start(sfx, {"-y"}, true);
  ASSERT_GT(s.pid, 0);
  EXPECT_EQ(finish(s), 1);
  EXPECT_EQ(read_file(sfx.at("SMALL.TXT")), "small");
}

// The display program hangs at the second report; the break must not wait for it. One that
// ignores SIGTERM is killed two seconds later; the same holds on a kernel without process
// descriptors, where the program cannot wait on one for the display program's end.
TEST(ExtractEndings, BreakWhileTheDisplayProgramRuns) {
  SKIP_UNDER_WINE(
      "the display program is a shell script, and SIGTERM and SIGHUP end a Wine process at once "
      "(WindowsBreak.CtrlCWhileTheDisplayProgramRuns shows SIGINT, Wine's Ctrl-C)");
  struct BreakCase {
    int signal_number;
    bool existing;
    bool ignores_term;
    bool no_process_descriptors;
  };
  const std::vector<BreakCase> cases = {
      {SIGTERM, false, false, false}, {SIGTERM, true, false, false}, {SIGHUP, false, false, false},
      {SIGHUP, true, false, false},   {SIGINT, false, false, false}, {SIGINT, true, false, false},
      {SIGINT, false, true, false},   {SIGTERM, false, false, true}, {SIGINT, true, true, true},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.existing ? " over an existing file" : "") +
                 (c.ignores_term ? ", SIGTERM ignored" : "") +
                 (c.no_process_descriptors ? ", no process descriptors" : ""));
    Sfx sfx(archive({entry("BIG.DAT", std::string(100000, 'b')), entry("NEXT.TXT", "n")}));
    const std::string ignore = c.ignores_term ? "trap '' TERM; " : "";
    write_file(sfx.at("ZEP$DISP.EXE"), "#!/bin/sh\nif [ \"$4\" = 26624 ]; then " + ignore +
                                           "echo $$ > slow.pid; exec sleep 60; fi\n");
    chmod(sfx.at("ZEP$DISP.EXE").c_str(), 0755);
    if (c.existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    Started s = start(sfx, {"-y", "-d"}, false,
                      c.no_process_descriptors ? Kernel::no_process_descriptors : Kernel::as_it_is);
    ASSERT_GT(s.pid, 0);
    std::string pid_text;
    for (int i = 0; i < 200 && pid_text.find('\n') == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      if (testing::path_exists(sfx.at("slow.pid"))) pid_text = read_file(sfx.at("slow.pid"));
    }
    ASSERT_NE(pid_text.find('\n'), std::string::npos) << "the display program never hung";
    pid_t display = static_cast<pid_t>(std::stol(pid_text));
    kill(s.pid, c.signal_number);
    std::string out = read_all(s, 20);
    EXPECT_EQ(finish(s), 1);
    EXPECT_EQ(out, sfx.intro() + "Extracting BIG.DAT, \nBreak signaled!\n");
    EXPECT_EQ(kill(display, 0), -1);  // ended and reaped
    std::vector<std::string> left = {"ZEP$DISP.EXE", "slow.pid"};
    if (c.existing) {
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
      left.insert(left.begin(), "BIG.DAT");
    }
    EXPECT_EQ(names_in(sfx.run_dir), left);
  }
}

// A kernel whose ring calls are interrupted without end (a filter that answers every one with
// EINTR) keeps the writer trying, but a break still ends the run, promptly and cleanly.
TEST(ExtractEndings, BreakWhileTheRingIsInterruptedWithoutEnd) {
  io_uring_params params = {};
  int ring = static_cast<int>(syscall(SYS_io_uring_setup, 1, &params));
  if (ring < 0) GTEST_SKIP() << "the kernel offers no io_uring ring here";
  close(ring);
  if (testing::emulator_for(testing::module_path()) != nullptr)
    GTEST_SKIP() << "user-mode emulation passes no io_uring ring to the module";
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    Sfx sfx(archive({big_entry(), entry("NEXT.TXT", "never reached")}));
    if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    Started s = start(sfx, {"-y"}, false, Kernel::ring_interrupted);
    ASSERT_GT(s.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(s.pid, SIGINT);
    std::string out = read_all(s, 20);
    EXPECT_EQ(finish(s), 1);
    ASSERT_GE(out.size(), std::string("\nBreak signaled!\n").size());
    EXPECT_EQ(out.substr(out.size() - 17), "\nBreak signaled!\n");
    EXPECT_EQ(out.find("Disk full"), std::string::npos);
    if (existing) {
      EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"BIG.DAT"});
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
    } else {
      EXPECT_TRUE(names_in(sfx.run_dir).empty());
    }
  }
}

// Whether this system makes unnamed files in `folder` and can name them (through /proc).
bool unnamed_files_offered(const std::string& folder) {
#ifdef O_TMPFILE
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return access("/proc/self/fd", X_OK) == 0;
#else
  (void)folder;
  return false;
#endif
}

// SIGKILL cannot be caught, so no clean-up runs: where the system offers unnamed files, the file
// being written has no name until it is complete, and a run killed half-way leaves nothing, not
// a partial file beside an existing one and not a cut-off new file.
TEST(ExtractEndings, KilledRunLeavesNoPartialFile) {
  SKIP_UNDER_WINE(
      "Windows makes no unnamed files, and a POSIX signal of the display program reaches Wine, not "
      "the module");
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    Sfx sfx(archive({entry("BIG.DAT", std::string(100000, 'b')), entry("NEXT.TXT", "n")}));
    if (!unnamed_files_offered(sfx.run_dir)) GTEST_SKIP() << "no unnamed files here";
    // The display program kills the self-extractor while BIG.DAT is half written.
    write_file(sfx.at("ZEP$DISP.EXE"),
               "#!/bin/sh\nif [ \"$4\" = 26624 ]; then kill -KILL $PPID; fi\n");
    chmod(sfx.at("ZEP$DISP.EXE").c_str(), 0755);
    if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
    Started s = start(sfx, {"-y", "-d"});
    ASSERT_GT(s.pid, 0);
    std::string out = read_all(s, 20);
    EXPECT_EQ(finish(s), 128 + SIGKILL);
    EXPECT_EQ(out, sfx.intro() + "Extracting BIG.DAT, ");
    std::vector<std::string> left = {"ZEP$DISP.EXE"};
    if (existing) {
      EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
      left.insert(left.begin(), "BIG.DAT");
    }
    EXPECT_EQ(names_in(sfx.run_dir), left);
  }
}

// A file written unnamed takes its name only once complete. Where another program has made a
// file of that name meanwhile, that file stays: the entry is not extracted and counts as an
// error, as when the name is taken before the open, and the run goes on (the disk is not full).
TEST(ExtractEndings, NameTakenWhileTheFileIsWrittenUnnamed) {
  SKIP_UNDER_WINE("Windows makes no unnamed files, and Wine does not wait for a shell script");
  Sfx sfx(archive({entry("A.TXT", "data"), entry("B.TXT", "b")}));
  if (!unnamed_files_offered(sfx.run_dir)) GTEST_SKIP() << "no unnamed files here";
  // The display program, called as A.TXT's data begins, makes a file of its name.
  write_file(sfx.at("ZEP$DISP.EXE"),
             "#!/bin/sh\nif [ \"$2\" = A.TXT ] && [ ! -e A.TXT ]; then echo theirs > A.TXT; fi\n");
  chmod(sfx.at("ZEP$DISP.EXE").c_str(), 0755);
  auto r = sfx.run({"-y", "-d"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, sfx.intro() +
                       "Extracting A.TXT, OK   \nCan't open A.TXT\nSkipped A.TXT\n"
                       "Extracting B.TXT, OK   \n" +
                       summary(1) + errors(1));
  EXPECT_EQ(read_file(sfx.at("A.TXT")), "theirs\n");
  EXPECT_EQ(read_file(sfx.at("B.TXT")), "b");
  EXPECT_EQ(names_in(sfx.run_dir), (std::vector<std::string>{"A.TXT", "B.TXT", "ZEP$DISP.EXE"}));
}

}  // namespace
}  // namespace roriza
