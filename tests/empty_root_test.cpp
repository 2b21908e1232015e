// Whole-program runs in an empty root: a folder that holds the self-extractor and nothing else
// becomes the root of the child process (chroot, which needs root), so there is no /proc, /dev,
// /etc or /lib. The static module lists, tests and extracts there as it does anywhere else,
// finds its own path from the name it was started by, takes DOS times as UTC, refuses switch *
// without a null device and takes standard descriptors closed at the start as an ended input and
// an output that takes nothing. The same cases run in an ordinary folder as well, with the
// module under test (also the aarch64 one under its emulator). A module of another machine runs
// in the empty root under its emulator, put there beside it: only a static emulator can run
// there, with no program loader and no libraries.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/compressor.h"
#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::read_file;

struct RootRun {
  std::string out;  // standard output and standard error together
  int exit_code = -1;
  int signal = 0;        // the signal that ended the program, or 0
  int chroot_error = 0;  // errno of a failed chroot, 0 when the root was entered
};

// Where the emulator of a module of another machine lies in the root.
inline constexpr const char* ROOT_EMULATOR = "/.emulator";

// Whether the executable at `path` needs no program loader (no PT_INTERP header): a static one.
bool is_static_executable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  Elf64_Ehdr header;
  bool is_static = std::fread(&header, sizeof header, 1, file) == 1 &&
                   std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                   header.e_ident[EI_CLASS] == ELFCLASS64;
  for (unsigned i = 0; is_static && i < header.e_phnum; ++i) {
    Elf64_Phdr program_header;
    is_static = std::fseek(file, static_cast<long>(header.e_phoff + i * sizeof program_header),
                           SEEK_SET) == 0 &&
                std::fread(&program_header, sizeof program_header, 1, file) == 1 &&
                program_header.p_type != PT_INTERP;
  }
  std::fclose(file);
  return is_static;
}

// The names in the root, without the emulator put there for a module of another machine.
std::vector<std::string> root_names(const std::string& root) {
  std::vector<std::string> names = names_in(root);
  std::erase(names, std::string(ROOT_EMULATOR + 1));
  return names;
}

// For run_in_root's `input_fd`: the program starts with descriptor 0 closed.
inline constexpr int CLOSED_INPUT = -2;
// A run that takes longer than this is ended by SIGALRM.
inline constexpr unsigned ROOT_RUN_SECONDS = 30;

// Forks; the child makes `root` its root, changes into `cwd` there and executes /sfx with the
// argument vector `argv` (its first element the name the program is started by) and exactly
// the environment `env`; a module of another machine through the emulator at ROOT_EMULATOR,
// which hands it that first element. Standard input is `input_fd` when one is given, else an empty
// pipe; with `output_closed`, descriptor 1 is closed (standard error still goes to `out`).
RootRun run_in_root(const std::string& root, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, const std::string& cwd = "/",
                    int input_fd = -1, bool output_closed = false) {
  int in_pipe[2];
  int out_pipe[2];
  int report[2];  // errno of a failed chroot; closed unwritten by a successful exec
  RootRun result;
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe2(report, O_CLOEXEC) != 0) return result;
  const bool emulated = testing::emulator_for(root + "/sfx") != nullptr;
  std::vector<std::string> command = argv;
  if (emulated) {
    command = {ROOT_EMULATOR, "-0", argv.at(0), "/sfx"};
    command.insert(command.end(), argv.begin() + 1, argv.end());
  }
  std::vector<char*> args;
  for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> vars;
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(input_fd >= 0 ? input_fd : in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(out_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], report[0]}) close(fd);
    if (input_fd == CLOSED_INPUT) close(0);
    if (output_closed) close(1);
    alarm(ROOT_RUN_SECONDS);  // kept across the exec: a program that hangs is ended
    if (chroot(root.c_str()) != 0 || chdir(cwd.c_str()) != 0) {
      int error = errno;
      ssize_t ignored = write(report[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    execve(emulated ? ROOT_EMULATOR : "/sfx", args.data(), vars.data());
    _exit(126);
  }
  close(in_pipe[0]);
  close(in_pipe[1]);
  close(out_pipe[1]);
  close(report[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<size_t>(n));
  close(out_pipe[0]);
  if (read(report[0], &result.chroot_error, sizeof result.chroot_error) <= 0)
    result.chroot_error = 0;
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string sample_text(size_t size, int seed) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "line " + std::to_string((i * 7919 + seed) % 1000) + " of the sample\n";
  text.resize(size);
  return text;
}

ArchiveEntry compressed(const std::string& name, const std::string& data, int method) {
  ArchiveEntry e = entry(name, data);
  e.data = compress_data(reinterpret_cast<const uint8_t*>(data.data()), data.size(), method);
  e.fields.pack_method = static_cast<uint8_t>(method);
  return e;
}

// Stored entries for the listing, whose columns do not depend on the compressor.
std::vector<uint8_t> listed_archive() {
  return archive({entry("README.TXT", "hello\n"), entry("DOC\\GUIDE.TXT", "a guide\n"),
                  entry("DOC\\SUB\\DEEP.DAT", "deep")});
}

// Every method, folders, and a garbled entry.
std::vector<ArchiveEntry> mixed_entries() {
  ArchiveEntry secret = compressed("DOC\\SECRET.TXT", sample_text(4000, 4), 1);
  garble(secret, "pw", 0x5A);
  return {entry("README.TXT", "hello\n"), compressed("DOC\\GUIDE.TXT", sample_text(30000, 1), 1),
          compressed("DOC\\SUB\\DATA.TXT", sample_text(20000, 2), 2),
          compressed("FAST.TXT", sample_text(10000, 3), 3), secret};
}

// The files the extraction case makes, relative to where it runs, with their contents.
const std::vector<std::pair<std::string, std::string>>& extracted_files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"README.TXT", "hello\n"},
      {"DOC/GUIDE.TXT", sample_text(30000, 1)},
      {"DOC/SUB/DATA.TXT", sample_text(20000, 2)},
      {"FAST.TXT", sample_text(10000, 3)},
      {"DOC/SECRET.TXT", sample_text(4000, 4)}};
  return files;
}

// The test of the listing archive.
const std::string LISTING_TEST =
    "Testing README.TXT\nOK   \nTesting DOC\\GUIDE.TXT\nOK   \nTesting DOC\\SUB\\DEEP.DAT\nOK   "
    "\n" +
    summary(3);

const std::string LISTING =
    "Filename       Original Compressed Ratio DateTime modified CRC-32   Attr TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n"
    "README.TXT            6          6 1.000 95-08-09 14:47:44 363A3020 A--W B 0 \n"
    "GUIDE.TXT             8          8 1.000 95-08-09 14:47:44 63B2BB04 A--W B+0 \n"
    "DEEP.DAT              4          4 1.000 95-08-09 14:47:44 9393585D A--W B+0 \n"
    "------------ ---------- ---------- -----\n"
    "     3 files         18         18 1.000\n";

struct GoldenCase {
  const char* what;
  bool listed;  // the listing archive, else the mixed one
  std::vector<std::string> args;
  std::string out;  // after the banner, "Processing archive" and "Archive date"
  int exit_code;
};

const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = {
      {"listing", true, {"-l"}, LISTING, 0},
      {"test without the password",
       false,
       {"-t", "-i"},
       "Testing README.TXT\nOK   \nTesting DOC\\GUIDE.TXT\nOK   \n"
       "Testing DOC\\SUB\\DATA.TXT\nOK   \nTesting FAST.TXT\nOK   \n"
       "File is encrypted, Skipped DOC\\SECRET.TXT\n" +
           summary(4),
       0},
      {"test with the password",
       false,
       {"-t", "-i", "-gpw"},
       "Testing README.TXT\nOK   \nTesting DOC\\GUIDE.TXT\nOK   \n"
       "Testing DOC\\SUB\\DATA.TXT\nOK   \nTesting FAST.TXT\nOK   \n"
       "Testing DOC\\SECRET.TXT\nOK   \n" +
           summary(5),
       0},
      {"extraction with paths",
       false,
       {"-x", "-y", "-i", "-gpw"},
       "Extracting README.TXT, OK   \nExtracting DOC\\GUIDE.TXT, OK   \n"
       "Extracting DOC\\SUB\\DATA.TXT, OK   \nExtracting FAST.TXT, OK   \n"
       "Extracting DOC\\SECRET.TXT, OK   \n" +
           summary(5),
       0},
  };
  return cases;
}

bool extracts(const GoldenCase& c) {
  return c.args[0] == "-x";
}

void expect_extracted(const std::string& folder) {
  for (const auto& [name, data] : extracted_files()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file(folder + "/" + name) == data);
  }
}

// The self-extractor of the case in an ordinary folder, with the module under test.
TEST(EmptyRoot, GoldenCasesInAnOrdinaryFolder) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.what);
    Sfx sfx(c.listed ? listed_archive() : archive(mixed_entries()));
    testing::RunResult r = sfx.run(c.args);
    EXPECT_EQ(r.out, sfx.intro() + c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (extracts(c)) expect_extracted(sfx.run_dir);
  }
}

// A fresh root holding only the self-extractor as /sfx; skips the test where that cannot work.
class EmptyRootRun : public ::testing::Test {
 protected:
  testing::TempDir root;

  void SetUp() override {
    if (!RORIZA_MODULE_STATIC) GTEST_SKIP() << "the module of this build is not linked statically";
    testing::make_self_extractor(root / "sfx", {});
    if (const char* emulator = testing::emulator_for(root / "sfx")) {
      if (!is_static_executable(emulator))
        GTEST_SKIP() << "the emulator " << emulator
                     << " is linked dynamically and cannot run in the empty root (a static one, "
                        "such as qemu-aarch64-static of qemu-user-static, can)";
      std::filesystem::copy_file(emulator, root.path() + ROOT_EMULATOR);
      chmod((root.path() + ROOT_EMULATOR).c_str(), 0755);
    }
    RootRun probe = run_in_root(root.path(), {"/sfx", "-?"}, {});
    if (probe.chroot_error != 0)
      GTEST_SKIP() << "chroot is not allowed here (" << std::strerror(probe.chroot_error)
                   << "); the empty-root runs need root";
  }

  void put(const std::vector<uint8_t>& archive_bytes) {
    testing::make_self_extractor(root / "sfx", archive_bytes);
  }
  std::string intro() const { return testing::archive_intro("/sfx", ARCHIVE_DATE_TEXT); }
};

TEST_F(EmptyRootRun, GoldenCases) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.what);
    put(c.listed ? listed_archive() : archive(mixed_entries()));
    std::vector<std::string> argv = {"/sfx"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RootRun r = run_in_root(root.path(), argv, {});
    EXPECT_EQ(r.out, intro() + c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (extracts(c)) expect_extracted(root.path());
  }
  // Nothing but the program and what it extracted is there.
  EXPECT_EQ(root_names(root.path()),
            (std::vector<std::string>{"DOC", "FAST.TXT", "README.TXT", "sfx"}));
}

// Without /proc the path comes from the name the program was started by: as it stands with a
// slash, found on the search path without one, and from the current folder when no folder of
// the search path has it.
TEST_F(EmptyRootRun, OwnPathFromTheStartingName) {
  put(listed_archive());
  if (testing::emulator_for(root / "sfx") != nullptr)
    GTEST_SKIP() << "the emulator answers /proc/self/exe itself, without /proc: the module of "
                    "another machine never falls back on the name it was started by";
  struct NameCase {
    std::string name;
    std::vector<std::string> env;
    std::string cwd;
  };
  const std::vector<NameCase> cases = {
      {"/sfx", {}, "/"},      {"./sfx", {}, "/"},
      {"../sfx", {}, "/DIR"}, {"sfx", {"PATH=/nowhere:/"}, "/DIR"},
      {"sfx", {}, "/"},  // no PATH: not in /bin or /usr/bin, so the current folder's
  };
  mkdir((root / "DIR").c_str(), 0755);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.cwd);
    RootRun r = run_in_root(root.path(), {c.name, "-l"}, c.env, c.cwd);
    EXPECT_EQ(r.out, intro() + LISTING);
    EXPECT_EQ(r.exit_code, 0);
  }
  // A name that leads to no file is reported as it was given.
  RootRun missing = run_in_root(root.path(), {"setup", "-l"}, {"PATH=/"}, "/DIR");
  EXPECT_EQ(missing.out,
            testing::banner("setup") + "Processing archive: setup\n\nCan't open setup\n");
  EXPECT_EQ(missing.exit_code, 1);
}

// No zone file and no TZ, or a TZ naming a zone whose file is missing: DOS times are UTC.
TEST_F(EmptyRootRun, TimesAreUtcWithoutAZone) {
  put(archive({entry("STAMP.TXT", "stamp", ENTRY_DATE)}));
  struct tm fields = {};
  fields.tm_year = 1995 - 1900;
  fields.tm_mon = 8 - 1;
  fields.tm_mday = 9;
  fields.tm_hour = 14;
  fields.tm_min = 47;
  fields.tm_sec = 44;
  const long utc = static_cast<long>(timegm(&fields));
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, std::vector<std::string>{"TZ=Europe/Berlin"}}) {
    SCOPED_TRACE(env.empty() ? "no TZ" : env[0]);
    unlink((root / "STAMP.TXT").c_str());
    RootRun r = run_in_root(root.path(), {"/sfx", "-y"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(mtime_of(root / "STAMP.TXT"), utc);
    // An existing file of the same time is not newer, so switch u leaves it.
    RootRun again = run_in_root(root.path(), {"/sfx", "-y", "-u", "-i"}, env);
    EXPECT_EQ(again.out.find("Extracting"), std::string::npos) << again.out;
  }
}

// A terminal handed over as standard input is examined through the descriptor alone: raw mode
// is still refused at the first question where there is no /dev to open a terminal by name.
TEST_F(EmptyRootRun, RawTerminalInputIsRefusedWithoutDev) {
  put(listed_archive());
  int master;
  int slave;
  if (!testing::open_raw_terminal(master, slave)) GTEST_SKIP() << "no pseudo-terminal";
  RootRun r = run_in_root(root.path(), {"/sfx"}, {}, "/", slave);
  close(slave);
  close(master);
  EXPECT_EQ(r.out,
            intro() + "Continue extraction? \nCan't accept input in RAW mode.  Try /y switch.\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Standard descriptors closed at the start, with no null device to put on them (or a plain file
// in its place, which is neither read as the input nor written over): a closed input is an ended
// one, so a question ends the run, and a closed output takes nothing.
TEST_F(EmptyRootRun, ClosedStandardDescriptorsWithoutANullDevice) {
  put(listed_archive());
  struct ClosedCase {
    const char* what;
    bool output_closed;
    bool plain_null;  // a plain file at /dev/null
    std::vector<std::string> args;
    std::string shown;  // after the introduction; nothing is seen with the output closed
    int exit_code;
  };
  const std::vector<ClosedCase> cases = {
      {"a question", false, false, {}, "Continue extraction? ", 1},
      {"the directory question",
       false,
       false,
       {"-lb", "NONE"},
       "\nEnter the install directory (blank = current): ",
       1},
      {"no question", false, false, {"-ti"}, LISTING_TEST, 0},
      {"a question, output closed", true, false, {}, "", 1},
      {"a question, a plain file as null device", false, true, {}, "Continue extraction? ", 1},
      {"no question, output closed, a plain file as null device", true, true, {"-ti"}, "", 0},
  };
  mkdir((root / "dev").c_str(), 0755);
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((root / "dev/null").c_str());
    if (c.plain_null) testing::write_file(root / "dev/null", "keep");
    std::vector<std::string> argv = {"/sfx"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RootRun r = run_in_root(root.path(), argv, {}, "/", CLOSED_INPUT, c.output_closed);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, c.output_closed ? "" : intro() + c.shown);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.plain_null) {
      EXPECT_EQ(read_file(root / "dev/null"), "keep");
    }
  }
  unlink((root / "dev/null").c_str());
  rmdir((root / "dev").c_str());
  EXPECT_EQ(root_names(root.path()), std::vector<std::string>{"sfx"});
}

// Switch * needs the null device; without one the run ends before anything else is printed.
TEST_F(EmptyRootRun, SuppressedOutputWithoutANullDevice) {
  put(listed_archive());
  RootRun r = run_in_root(root.path(), {"/sfx", "-*dy"}, {});
  EXPECT_EQ(r.out, testing::banner("/sfx") + "Processing archive: /sfx\n\nCan't open /dev/null\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(root_names(root.path()), std::vector<std::string>{"sfx"});
  // A plain file in the null device's place is no null device, and is left as it was.
  mkdir((root / "dev").c_str(), 0755);
  testing::write_file(root / "dev/null", "keep");
  RootRun plain = run_in_root(root.path(), {"/sfx", "-*dy"}, {});
  EXPECT_EQ(plain.out, r.out);
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(read_file(root / "dev/null"), "keep");
}

}  // namespace
}  // namespace roriza
