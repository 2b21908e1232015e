// What the packer refuses: inputs and comments the archive cannot hold or the self-extractor
// would read otherwise. Each refusal names its input, ends with code 1 and leaves neither the
// output nor a temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "program_runner.h"

namespace roriza {
namespace {

using testing::run_program;
using testing::RunSpec;
using testing::TempDir;
using testing::write_file;

size_t entries_in(const std::string& folder) {
  size_t count = 0;
  DIR* dir = opendir(folder.c_str());
  while (struct dirent* item = readdir(dir))
    if (std::string(item->d_name) != "." && std::string(item->d_name) != "..") ++count;
  closedir(dir);
  return count;
}

struct Refusal {
  const char* label;
  // Makes the inputs under `dir/in` and returns the arguments after the program name, run in
  // `dir`; the output is always out/setup.
  std::function<std::vector<std::string>(const TempDir&)> setup;
  std::string message;  // a part of the message on standard error
};

TEST(PackRefusals, EachNamesItsCauseAndLeavesNothingBehind) {
  const std::string pack = RORIZA_PACK_BIN;
  const std::vector<Refusal> cases = {
      {"stored name over 511 bytes",
       [](const TempDir& d) {
         std::string path = d / "in";
         for (int i = 0; i < 3; ++i) {
           path += "/" + std::string(200, 'a' + i);
           mkdir(path.c_str(), 0755);
         }
         write_file(path + "/f", "x");
         return std::vector<std::string>{"out/setup", "in"};
       },
       "at most 511"},
      {"archive comment over 2047 bytes",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--comment", std::string(2100, 'c'), "out/setup", "in/f"};
       },
       "the archive comment: the comment has 2100 bytes; the self-extractor reads at most 2047"},
      {"entry comment over 2047 bytes",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--entry-comment", "in/f=" + std::string(2048, 'c'),
                                         "out/setup", "in/f"};
       },
       "in/f: the comment has 2048 bytes"},
      {"file of 2 GiB",
       [](const TempDir& d) {
         write_file(d / "in/huge", "");
         EXPECT_EQ(truncate((d / "in/huge").c_str(), off_t{1} << 31), 0);
         return std::vector<std::string>{"out/setup", "in/huge"};
       },
       "in/huge: 2 GiB or more"},
      {"file that grows while read",  // its size is 0 when asked, yet it has bytes
       [](const TempDir&) {
         return std::vector<std::string>{"out/setup", "/proc/version"};
       },
       "/proc/version: changed size while it was read"},
      {"file that fails to read",
       [](const TempDir&) {
         return std::vector<std::string>{"out/setup", "/proc/self/mem"};
       },
       "/proc/self/mem: read failed"},
      {"backslash in a name",
       [](const TempDir& d) {
         write_file(d / "in/a\\b", "x");
         return std::vector<std::string>{"out/setup", "in/a\\b"};
       },
       "backslash"},
      {"colon read as a drive",
       [](const TempDir& d) {
         write_file(d / "in/c:d", "x");
         return std::vector<std::string>{"-C", "in", "out/setup", "c:d"};
       },
       "in/c:d: the name holds a colon as its second character, which the self-extractor reads "
       "as a drive"},
      {"entry comment for no entry",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--entry-comment=g=text", "out/setup", "in/f"};
       },
       "no entry is stored as g"},
      {"bad SOURCE_DATE_EPOCH",
       [pack](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"SOURCE_DATE_EPOCH=soon", pack, "out/setup", "in/f"};
       },
       "SOURCE_DATE_EPOCH"},
      {"missing module",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--stub", d / "nothing", "out/setup", "in/f"};
       },
       "cannot read the self-extracting module"},
      {"module that is a FIFO",  // opening it would wait for a writer for ever
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         mkfifo((d / "fifo").c_str(), 0644);
         return std::vector<std::string>{"--stub", d / "fifo", "out/setup", "in/f"};
       },
       "fifo is not a regular file"},
      {"comment of its own with a bad built-in command line",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--comment", "))-q\nhello", "out/setup", "in/f"};
       },
       "built-in command line"},
      {"comment file that never ends",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         return std::vector<std::string>{"--comment-file", "/dev/zero", "out/setup", "in/f"};
       },
       "/dev/zero: longer than the 2047 bytes"},
      {"empty password file",
       [](const TempDir& d) {
         write_file(d / "in/f", "x");
         write_file(d / "pw", "\n");
         return std::vector<std::string>{"--password-file", d / "pw", "out/setup", "in/f"};
       },
       "pw: the password is empty"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    mkdir((dir / "in").c_str(), 0755);
    mkdir((dir / "out").c_str(), 0755);
    RunSpec request;
    request.args = c.setup(dir);
    request.cwd = dir.path();
    bool through_env = request.args[0].rfind("SOURCE_DATE_EPOCH=", 0) == 0;
    testing::RunResult r = run_program(through_env ? "/usr/bin/env" : pack, request);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("roriza-pack: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(entries_in(dir / "out"), 0u);
  }
}

TEST(PackRefusals, AnOutputWhoseFolderCannotHoldItSaysWhy) {
  struct Case {
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {"out/sub/setup",
       "roriza-pack: cannot create out/sub/setup: the folder out/sub does not exist\n"},
      {"f/setup", "roriza-pack: cannot create f/setup: f is not a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    write_file(dir / "f", "x");
    RunSpec request;
    request.args = {c.output, "f"};
    request.cwd = dir.path();
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(entries_in(dir.path()), 1u);
  }
}

TEST(PackRefusals, AnOutputThatIsAnInputIsLeftAsItIs) {
  TempDir dir;
  write_file(dir / "data.txt", "precious");
  for (std::vector<std::string> inputs :
       {std::vector<std::string>{dir / "data.txt"},
        std::vector<std::string>{dir / "other.txt", dir / "data.txt"}}) {
    write_file(dir / "other.txt", "other");
    RunSpec request;
    request.args = {dir / "data.txt"};
    request.args.insert(request.args.end(), inputs.begin(), inputs.end());
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("data.txt: is the output itself"), std::string::npos) << r.err;
    EXPECT_EQ(testing::read_file(dir / "data.txt"), "precious");
    EXPECT_EQ(entries_in(dir.path()), 2u);
  }
}

// The finished archive is renamed over OUTPUT, so an OUTPUT that exists as a FIFO, a socket
// or a device (or a link to one, such as /dev/stdout) would be replaced by a plain file.
TEST(PackRefusals, AnOutputThatIsNoRegularFileIsLeftAsItIs) {
  struct OutputCase {
    const char* label;
    std::function<void(const TempDir&)> make;  // makes dir/out/target
    mode_t type;                               // what out/target must still be afterwards
  };
  const std::vector<OutputCase> cases = {
      {"a FIFO", [](const TempDir& d) { mkfifo((d / "out/target").c_str(), 0644); }, S_IFIFO},
      {"a link to a FIFO",
       [](const TempDir& d) {
         mkfifo((d / "fifo").c_str(), 0644);
         EXPECT_EQ(symlink((d / "fifo").c_str(), (d / "out/target").c_str()), 0);
       },
       S_IFLNK},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    mkdir((dir / "out").c_str(), 0755);
    write_file(dir / "f", "x");
    c.make(dir);
    RunSpec request;
    request.args = {"out/target", "f"};
    request.cwd = dir.path();
    testing::RunResult r = run_program(RORIZA_PACK_BIN, request);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "roriza-pack: out/target: is not a regular file, so it is not replaced\n");
    struct stat after;
    ASSERT_EQ(lstat((dir / "out/target").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    EXPECT_EQ(entries_in(dir / "out"), 1u);  // no temporary file beside it
  }
}

// A file-size limit (ulimit -f) smaller than the self-extractor: the write beyond it fails and
// the run ends as any failed write does, rather than being killed by SIGXFSZ with the temporary
// file left beside OUTPUT.
TEST(PackRefusals, AFileSizeLimitEndsTheRunWithoutLeavingTheTemporaryFile) {
  TempDir dir;
  mkdir((dir / "out").c_str(), 0755);
  write_file(dir / "f", "x");
  pid_t pid = fork();
  if (pid == 0) {
    int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    signal(SIGXFSZ, SIG_DFL);  // as a shell starts it
    struct rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(RORIZA_PACK_BIN, RORIZA_PACK_BIN, "out/setup", "f", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = testing::read_file(dir / "err");
  EXPECT_EQ(err.rfind("roriza-pack: ", 0), 0u) << err;
  // Named by OUTPUT, not by the temporary file that was written.
  EXPECT_EQ(err, "roriza-pack: cannot write out/setup: File too large\n");
  EXPECT_EQ(entries_in(dir / "out"), 0u);
}

}  // namespace
}  // namespace roriza
