// The installer's services of the platform: the setup program runs in the folder given, its
// exit status comes back as a shell reports it (128 + the signal), one that cannot be started
// says so; the private folder is its owner's alone, and its removal takes everything the run
// made in it but follows no link out of it; recorded permissions are masked as tar masks them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/file_metadata.h"
#include "platform/private_folder.h"
#include "platform/setup_program.h"
#include "program_runner.h"

namespace roriza {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string write_script(const std::string& path, const std::string& body) {
  testing::write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

TEST(SetupProgram, ExitStatusAsAShellReportsIt) {
  testing::TempDir dir;
  struct Case {
    const char* body;
    int exit_code;
  } cases[] = {
      {"exit 0\n", 0},
      {"exit 3\n", 3},
      {"exit 255\n", 255},
      {"kill -KILL $$\n", 128 + 9},
      {"kill -TERM $$\n", 128 + 15},
      // The module ignores SIGXFSZ and handles SIGPIPE; the program gets their defaults.
      {"kill -XFSZ $$\n", 128 + SIGXFSZ},
      {"kill -PIPE $$\n", 128 + SIGPIPE},
  };
  struct sigaction ignore = {}, old_xfsz, old_pipe;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_xfsz);
  sigaction(SIGPIPE, &ignore, &old_pipe);
  for (const Case& c : cases) {
    std::string script = write_script(dir / "s.sh", c.body);
    SetupOutcome outcome = run_setup_program(script, {}, dir.path());
    EXPECT_TRUE(outcome.started) << c.body;
    EXPECT_FALSE(outcome.broken) << c.body;
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.body;
  }
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
}

TEST(SetupProgram, RunsInTheFolderWithItsArguments) {
  testing::TempDir dir;
  mkdir((dir / "app").c_str(), 0755);
  write_script(dir / "app/setup.sh", "pwd > where; printf '%s|' \"$@\" > args\n");
  // A relative program path is taken from the folder it runs in.
  SetupOutcome outcome =
      run_setup_program("app/setup.sh", {"--quiet", "two words", ""}, dir.path());
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 0);
  char real[4096];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(testing::read_file(dir / "where"), std::string(real) + "\n");
  EXPECT_EQ(testing::read_file(dir / "args"), "--quiet|two words||");
}

TEST(SetupProgram, ProgramsThatCannotStart) {
  testing::TempDir dir;
  testing::write_file(dir / "plain", "#!/bin/sh\nexit 0\n");  // not executable
  mkdir((dir / "folder").c_str(), 0755);
  testing::write_file(dir / "noshebang", "exit 0\n");
  chmod((dir / "noshebang").c_str(), 0755);
  for (std::string program : {dir / "missing", dir / "plain", dir / "folder", dir / "noshebang"})
    EXPECT_FALSE(run_setup_program(program, {}, dir.path()).started) << program;
  write_script(dir / "ok.sh", "exit 0\n");
  EXPECT_FALSE(run_setup_program(dir / "ok.sh", {}, dir / "no-such-folder").started);
}

TEST(PrivateFolder, MadeForItsOwnerAloneUnderTmpdir) {
  testing::TempDir dir;
  const char* old = std::getenv("TMPDIR");
  std::string saved = old != nullptr ? old : "";
  mode_t old_mask = umask(0);  // the folder is 0700 whatever the umask
  struct Case {
    std::string tmpdir;
    std::string parent;
  } cases[] = {{dir.path() + "/", dir.path()}, {"relative", "/tmp"}, {"", "/tmp"}};
  for (const Case& c : cases) {
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    PrivateFolder folder;
    ASSERT_TRUE(make_private_folder(folder)) << c.tmpdir;
    EXPECT_EQ(folder.path.substr(0, c.parent.size() + 1), c.parent + "/") << folder.path;
    EXPECT_EQ(folder.path.find("//"), std::string::npos) << folder.path;
    EXPECT_EQ(mode_of(folder.path), 0700u);
    EXPECT_TRUE(remove_private_folder(folder));
  }
  umask(old_mask);
  if (old != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(PrivateFolder, RemovalTakesAllItMadeAndFollowsNoLink) {
  testing::TempDir outside;
  testing::write_file(outside / "keep", "kept");
  mkdir((outside / "keepdir").c_str(), 0755);
  testing::write_file(outside / "keepdir/inner", "kept");
  PrivateFolder folder;
  ASSERT_TRUE(make_private_folder(folder));
  std::string p = folder.path;
  mkdir((p + "/app").c_str(), 0755);
  mkdir((p + "/app/bin").c_str(), 0755);
  testing::write_file(p + "/app/bin/run", "x");
  chmod((p + "/app/bin/run").c_str(), 0444);
  chmod((p + "/app/bin").c_str(), 0500);  // no write permission: emptied all the same
  symlink((outside / "keep").c_str(), (p + "/app/link-to-file").c_str());
  symlink(outside.path().c_str(), (p + "/app/link-to-folder").c_str());
  ASSERT_TRUE(remove_private_folder(folder));
  EXPECT_FALSE(testing::path_exists(p));
  EXPECT_TRUE(folder.path.empty());
  EXPECT_EQ(testing::read_file(outside / "keep"), "kept");
  EXPECT_EQ(testing::read_file(outside / "keepdir/inner"), "kept");
  EXPECT_TRUE(remove_private_folder(folder));  // forgotten: nothing more to do
}

TEST(PrivateFolder, RemovedAlsoWhereItsOwnerTookAwayTheirOwnPermissions) {
  // Run as a user to whom permission bits apply (nobody, when the tests run as root).
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    unsetenv("TMPDIR");  // under /tmp, where anyone may make a folder
    const mode_t modes[] = {0, 0300, 0100};
    for (int i = 0; i < 3; ++i) {
      const mode_t inner = modes[i];
      PrivateFolder folder;
      if (!make_private_folder(folder)) _exit(98);
      std::string p = folder.path;
      mkdir((p + "/app").c_str(), 0755);
      mkdir((p + "/app/closed").c_str(), 0755);
      testing::write_file(p + "/app/closed/file", "x");
      chmod((p + "/app/closed").c_str(), inner);
      chmod((p + "/app").c_str(), inner);
      chmod(p.c_str(), inner);
      if (!remove_private_folder(folder) || testing::path_exists(p)) _exit(10 + i);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "99: no plain user; 10 + i: the folder of modes[i] left";
}

TEST(PrivateFolder, ANameThatNoLongerLeadsToItIsLeftAlone) {
  testing::TempDir outside;
  testing::write_file(outside / "keep", "kept");
  PrivateFolder folder;
  ASSERT_TRUE(make_private_folder(folder));
  std::string p = folder.path;
  // The folder moved away and its name given to a link to another folder, then to another
  // folder.
  std::string moved = outside / "moved";
  ASSERT_EQ(rename(p.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), p.c_str()), 0);
  PrivateFolder copy = folder;
  EXPECT_FALSE(remove_private_folder(copy));
  EXPECT_EQ(testing::read_file(outside / "keep"), "kept");
  unlink(p.c_str());
  mkdir(p.c_str(), 0700);
  testing::write_file(p + "/other", "not the run's");
  EXPECT_FALSE(remove_private_folder(folder));
  EXPECT_EQ(testing::read_file(p + "/other"), "not the run's");
  unlink((p + "/other").c_str());
  rmdir(p.c_str());
}

TEST(RecordedPermissions, MaskedByTheUmaskAsTarDoes) {
  struct Case {
    uint16_t bits;
    bool read_only;
    mode_t umask_value;
    mode_t mode;
  } cases[] = {
      {0755, false, 022, 0755}, {0750, false, 022, 0750}, {0644, false, 022, 0644},
      {0777, false, 022, 0755}, {0755, false, 077, 0700}, {0644, false, 077, 0600},
      {0755, true, 022, 0555},  {0666, true, 000, 0444},  {07777, false, 000, 0777},
  };
  for (const Case& c : cases)
    EXPECT_EQ(masked_permissions(c.bits, c.read_only, c.umask_value), c.mode)
        << std::oct << c.bits << " under " << c.umask_value;
}

}  // namespace
}  // namespace roriza
