// Whole-program runs on real archives and real endings: a folder packed by roriza-pack comes
// back byte for byte with its times and read-only flags; a write beyond a file-size limit or
// onto a full file system, a break signal in the middle of an entry and a failed read each end the
// run without leaving a partial file and without costing an existing file its contents; the display
// program sees every progress report.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extract_test_support.h"
#include "progress/ratio.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::path_exists;
using testing::read_file;
using testing::run_program;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Text-like data that a compressor can shrink, with long and short repeats.
std::string wordy_bytes(size_t n, unsigned seed) {
  static const char* const WORDS[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon\t", "zeta "};
  std::mt19937 generator(seed);
  std::string bytes;
  while (bytes.size() < n) bytes += WORDS[generator() % 6];
  bytes.resize(n);
  return bytes;
}

struct TreeFile {
  std::string name;  // relative, with '/'
  std::string bytes;
  uint32_t date;
  bool read_only;
};

TEST(ExtractTree, PackedFolderComesBackWhole) {
  const std::vector<TreeFile> files = {
      {"tree/empty.bin", "", 0x1F0975F6, false},
      {"tree/one.bin", "x", 0x2A2C5C21, false},
      {"tree/block.bin", random_bytes(WORK_BUFFER_SIZE, 1), 0x1C217A00, false},
      {"tree/block_and_one.bin", random_bytes(WORK_BUFFER_SIZE + 1, 2), 0x1F0975F6, true},
      {"tree/sub/words.txt", wordy_bytes(300000, 3), 0x30010000, false},
      {"tree/sub/deeper/random.bin", random_bytes(200000, 4), 0x1F0975F6, true},
      {"tree/sub/deeper/Mixed Case.TXT", "Spaces and case\n", 0x1F0975F6, false},
  };
  for (const char* method : {"0", "1", "3"}) {
    SCOPED_TRACE(std::string("method ") + method);
    TempDir work;
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deeper"})
      mkdir((work / folder).c_str(), 0755);
    for (const TreeFile& f : files) {
      write_file(work / f.name, f.bytes);
      set_mtime(work / f.name, f.date);
      if (f.read_only) chmod((work / f.name).c_str(), 0444);
    }
    RunSpec pack;
    pack.args = {"--method", method, "sfx", "tree"};
    pack.cwd = work.path();
    auto packed = run_program(RORIZA_PACK_BIN, pack);
    ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;

    mkdir((work / "run").c_str(), 0755);
    RunSpec extract;
    extract.args = {"-x", "-y"};
    extract.cwd = work / "run";
    auto r = run_program(work / "sfx", extract);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(summary(10)), std::string::npos) << r.out;
    for (const TreeFile& f : files) {
      SCOPED_TRACE(f.name);
      std::string out = work / ("run/" + f.name);
      EXPECT_TRUE(read_file(out) == f.bytes);
      EXPECT_EQ(mtime_of(out), static_cast<long>(host_time_from_dos(f.date)));
      EXPECT_EQ(writable_by_anyone(out), !f.read_only);
    }
    // Testing the same archive agrees.
    RunSpec test = extract;
    test.args = {"-t"};
    auto t = run_program(work / "sfx", test);
    EXPECT_EQ(t.exit_code, 0) << t.out;
    EXPECT_EQ(t.out.find("Data error!"), std::string::npos);
  }
}

// Nothing but the run's own files may be left in the run folder after a failed entry.
TEST(ExtractTree, WriteBeyondTheFileSizeLimit) {
  const std::string data = random_bytes(100000, 7);
  ArchiveEntry text = entry("TEXT.TXT", wordy_bytes(100000, 8));
  text.fields.entry_type = TYPE_TEXT;
  text.fields.host_system = HOST_UNIX;
  struct Case {
    const char* label;
    ArchiveEntry e;
    bool existing;
  } cases[] = {
      {"binary, new", entry("BIG.DAT", data), false},
      {"binary over an existing file", entry("BIG.DAT", data), true},
      {"text from another host", text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({c.e, entry("NEXT.TXT", "never reached")}));
    const std::string name = c.e.fields.name;
    if (c.existing) write_file(sfx.at(name), "the old contents");
    auto r = sfx.run({"-y"}, "", 50000);
    EXPECT_EQ(r.out, sfx.intro() + "Extracting " + name + ", " + pct(0) + pct(26) +
                         "\nCan't write file!  Disk full?\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.signal, 0);
    if (c.existing) {
      EXPECT_EQ(read_file(sfx.at(name)), "the old contents");
      EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{name});
    } else {
      EXPECT_TRUE(names_in(sfx.run_dir).empty());
    }
  }
}

// What the run shows when a file of `size` bytes takes only `room` of them: the reports of the
// blocks that went into the file whole, then the message.
std::string extraction_up_to(const std::string& name, int32_t size, long room) {
  std::string reports = pct(0);
  for (int32_t done = static_cast<int32_t>(WORK_BUFFER_SIZE); done <= room && done <= size;
       done += static_cast<int32_t>(WORK_BUFFER_SIZE))
    reports += pct(ratio_permille(done, size) / 10);
  return "Extracting " + name + ", " + reports + "\nCan't write file!  Disk full?\n";
}

// A large entry is written in the background, several blocks at a time; what the run shows before
// the failure is still the reports of exactly the blocks the file took, as when every block is
// written at once.
TEST(ExtractTree, ReportsBeforeAFailedWriteOfALargeEntry) {
  const int32_t size = 2000000;
  const std::string data = random_bytes(static_cast<size_t>(size), 11);
  Sfx sfx(archive({entry("BIG.DAT", data), entry("NEXT.TXT", "never reached")}));
  for (long limit : {100000L, 524288L, 700001L, 1999990L}) {
    SCOPED_TRACE(limit);
    auto r = sfx.run({"-y"}, "", limit);
    EXPECT_EQ(r.out, sfx.intro() + extraction_up_to("BIG.DAT", size, limit));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(names_in(sfx.run_dir).empty());
  }
}

// The same on a full file system, a tmpfs of a few pages mounted over the run folder (in a mount
// namespace of this test's own, so it goes with the process). Unlike a size limit, room there is
// taken by whichever write comes first: blocks written side by side in the background must not
// leave the file short of where writing one block after the other would have stopped.
TEST(ExtractTree, ReportsBeforeAFullFileSystem) {
  SKIP_UNDER_WINE(
      "the Wine server, outside the mount namespace of the test, sees none of its mounts");
  const int32_t size = 2000000;
  const std::string data = random_bytes(static_cast<size_t>(size), 12);
  Sfx sfx(archive({entry("BIG.DAT", data), entry("NEXT.TXT", "never reached")}));
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of our own here (" << std::strerror(errno) << ")";
  for (long room : {524288L, 700416L, 1200128L, 1597440L, 1703936L, 1802240L, 1998848L}) {
    SCOPED_TRACE(room);
    const std::string options = "size=" + std::to_string(room);
    if (mount("tmpfs", sfx.run_dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
    auto r = sfx.run({"-y"});
    EXPECT_EQ(r.out, sfx.intro() + extraction_up_to("BIG.DAT", size, room));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(names_in(sfx.run_dir).empty());
    umount2(sfx.run_dir.c_str(), MNT_DETACH);
  }
}

TEST(ExtractTree, TruncatedStoredDataEndsTheRun) {
  std::vector<uint8_t> bytes = archive({entry("CUT.DAT", random_bytes(60000, 9))});
  bytes.resize(bytes.size() - 30000);  // the entry's data and the end marker cut off
  Sfx sfx(bytes);
  write_file(sfx.at("CUT.DAT"), "kept");
  auto r = sfx.run({"-o", "-w"});
  EXPECT_EQ(r.out, sfx.intro() + "Extracting CUT.DAT, " + pct(0) + pct(44) +
                       "\nCan't read file!  Damaged file?\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(sfx.at("CUT.DAT")), "kept");
  EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"CUT.DAT"});
}

// A display program of the test's own: it records its arguments, and can send the run a
// signal when it is told of a given count of bytes done. For the Windows module it is the
// Windows test tool, which records its arguments alike (and sends no signal).
void write_display_program(const std::string& folder, int signal_number, int at_done) {
  if (testing::module_is_windows()) {
    write_file(folder + "/ZEP$DISP.EXE", read_file(testing::windows_tool_path()));
    return;
  }
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> disp.log\n";
  if (signal_number != 0)
    script += "if [ \"$4\" = \"" + std::to_string(at_done) + "\" ]; then kill -" +
              std::to_string(signal_number) + " $PPID; fi\n";
  write_file(folder + "/ZEP$DISP.EXE", script);
  chmod((folder + "/ZEP$DISP.EXE").c_str(), 0755);
}

// Under Wine the display program is a Windows program that closes its output and takes a while
// before it records its arguments: the log is whole, and in order, only if each was waited for.
TEST(ExtractTree, DisplayProgramSeesEveryReport) {
  Sfx sfx(archive({entry("BIG.DAT", std::string(100000, 'b')), directory_entry("DIR")}));
  write_display_program(sfx.run_dir, 0, 0);
  for (const char* mode : {"-x", "-t"}) {
    SCOPED_TRACE(mode);
    unlink(sfx.at("disp.log").c_str());
    unlink(sfx.at("BIG.DAT").c_str());
    auto r = sfx.run({mode, "-y", "-d", "-i"});
    bool extracting = std::string(mode) == "-x";
    std::string said = extracting ? "Extracting BIG.DAT, OK   \nExtracting DIR, OK   \n"
                                  : "Testing BIG.DAT\nOK   \nTesting DIR\nOK   \n";
    EXPECT_EQ(r.out, sfx.intro() + said + summary(2));
    const std::string p = testing::shown_path(sfx.path) + " ";
    const std::string m = extracting ? " E\n" : " T\n";
    EXPECT_EQ(read_file(sfx.at("disp.log")),
              p + "+ 0 0 0 +\n" + p + "BIG.DAT 100000 0 100000" + m + p +
                  "BIG.DAT 100000 26624 73376" + m + p + "BIG.DAT 100000 53248 46752" + m + p +
                  "BIG.DAT 100000 79872 20128" + m + p + "BIG.DAT 100000 100000 0" + m + p +
                  "BIG.DAT 100000 100000 0" + m + p + "DIR 100000 0 0 -\n");
  }
}

// A real break signal in the middle of an entry: the program ends at once with the break
// message, and neither a partial file nor a lost old file is left behind.
TEST(ExtractTree, BreakInTheMiddleOfAnEntry) {
  SKIP_UNDER_WINE(
      "the display program sending the signal is a shell script, and SIGTERM and SIGHUP end a Wine "
      "process at once (WindowsBreak.CtrlCInTheMiddleOfALargeEntry shows SIGINT, Wine's Ctrl-C)");
  const std::string data = random_bytes(300000, 11);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::to_string(signal_number) + (existing ? " over an existing file" : ""));
      Sfx sfx(archive({entry("BIG.DAT", data), entry("NEXT.TXT", "never reached")}));
      write_display_program(sfx.run_dir, signal_number, 2 * static_cast<int>(WORK_BUFFER_SIZE));
      if (existing) write_file(sfx.at("BIG.DAT"), "the old contents");
      auto r = sfx.run({"-y", "-d"});
      EXPECT_EQ(r.out, sfx.intro() + "Extracting BIG.DAT, \nBreak signaled!\n");
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.signal, 0);
      std::vector<std::string> left = {"ZEP$DISP.EXE", "disp.log"};
      if (existing) {
        EXPECT_EQ(read_file(sfx.at("BIG.DAT")), "the old contents");
        left.insert(left.begin(), "BIG.DAT");
      }
      EXPECT_EQ(names_in(sfx.run_dir), left);
      // The run went no further than the report that sent the signal.
      std::string log = read_file(sfx.at("disp.log"));
      EXPECT_EQ(log.find("BIG.DAT 300000 79872"), std::string::npos) << log;
    }
  }
}

TEST(ExtractTree, QuitAtTheQuestionLeavesTheOldFile) {
  Sfx sfx(archive({entry("A.TXT", "new")}));
  write_file(sfx.at("A.TXT"), "old");
  set_mtime(sfx.at("A.TXT"), OLDER_DATE);
  auto r = sfx.run({"-w"}, "quit\n");
  EXPECT_EQ(r.out, sfx.intro() + "A.TXT        exists, Overwrite? ");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(sfx.at("A.TXT")), "old");
  EXPECT_EQ(mtime_of(sfx.at("A.TXT")), static_cast<long>(host_time_from_dos(OLDER_DATE)));
  EXPECT_EQ(names_in(sfx.run_dir), std::vector<std::string>{"A.TXT"});
}

}  // namespace
}  // namespace roriza
