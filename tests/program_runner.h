// Whole-program test support: temporary folders, self-extractors built from the module and an
// archive of the test's own, and runs of a program with arguments and standard input whose
// standard output and exit code are compared with golden text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roriza::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int exit_code = -1;
  int signal = 0;  // the signal that ended the program, or 0
};

struct RunSpec {
  std::vector<std::string> args;  // arguments after the program's own path
  std::string input;              // standard input (a pipe, closed after this text)
  bool no_input = false;          // the program starts with no descriptor 0 at all
  std::string cwd;                // working folder; empty keeps the current one
  unsigned timeout_seconds = 60;  // the program is killed after this long
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes for the child, -1 for none
  long user_id = -1;              // the user (and group) the child runs as, -1 for the tests' own
  // NAME=VALUE settings for the child. The locale variables (LC_ALL, LC_CTYPE, LANG) are
  // removed first, so that what a program prints does not depend on the tests' own locale (a
  // Windows program under Wine gets LC_CTYPE=C.UTF-8, by which Wine names files on the host).
  std::vector<std::string> environment;
};

// The emulator (RORIZA_TEST_EMULATOR) that `program` runs under when it is an executable of
// another machine than the tests' own; null when it runs directly.
const char* emulator_for(const std::string& program);
// True when the file at `path` is a Windows (PE) executable.
bool is_windows_executable(const std::string& path);
// True when the module under test is the Windows one, run under Wine.
bool module_is_windows();
// The Windows test tool (tests/windows_tool/): a real Windows program for the Windows module to
// start as its display program or setup program; empty where none was built.
std::string windows_tool_path();
// A path of this file system as the module under test shows it: unchanged, or for the Windows
// module the same file on Wine's drive Z: with backslashes.
std::string shown_path(const std::string& path);
// The path of this file system that a path in the form shown_path gives stands for.
std::string local_path(const std::string& path);
// Skips a whole-program case that the Windows module cannot show under Wine; `why` says what
// Wine lacks.
#define SKIP_UNDER_WINE(why) \
  if (::roriza::testing::module_is_windows()) GTEST_SKIP() << "under Wine: " << why
// Skips a case of the Windows module alone when another module is under test.
#define SKIP_UNLESS_WINDOWS_MODULE() \
  if (!::roriza::testing::module_is_windows()) GTEST_SKIP() << "cases of the Windows module"
// Runs `program`; an executable of another machine than the tests' own runs under the emulator
// named by the environment variable RORIZA_TEST_EMULATOR (qemu-aarch64, say).
RunResult run_program(const std::string& program, const RunSpec& request);
// Runs `program` with `args` in the folder `cwd`, with no standard input.
RunResult run_program_in(const std::string& program, std::vector<std::string> args,
                         const std::string& cwd);
// In a child process: replaces it with `program` and its arguments, under the emulator where
// run_program would use one; exit code 127 when that fails.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args);
// A new pseudo-terminal whose terminal side is in raw (non-canonical) mode; false where none can
// be opened.
bool open_raw_terminal(int& master, int& slave);

// The self-extracting module the tests make self-extractors of: the one named by the environment
// variable RORIZA_TEST_MODULE, else the module of this build.
std::string module_path();
// The bytes of that module.
const std::vector<uint8_t>& module_image();
// Writes the module followed by `archive` to `path` and makes it executable; returns the
// canonical path of the program (which it reports in the form shown_path gives).
std::string make_self_extractor(const std::string& path, const std::vector<uint8_t>& archive);

// Writes bytes to a file, reads a whole file.
void write_file(const std::string& path, const std::string& bytes);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::string read_file(const std::string& path);
bool path_exists(const std::string& path);

// The banner lines and the "Processing archive" line for a program path, as the module under
// test shows it.
std::string banner(const std::string& program_path);
std::string archive_intro(const std::string& program_path, const std::string& date_text);

}  // namespace roriza::testing
