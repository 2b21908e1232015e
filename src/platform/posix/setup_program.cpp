#include "platform/setup_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/child_wait.h"

extern char** environ;

namespace roriza {

namespace {

// What the module handles or ignores itself, given back to their defaults in the program: a
// break, a closed pipe and a file-size limit must act on it as on any program started by a shell.
constexpr int DEFAULT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGQUIT, SIGCHLD};

// Frees what posix_spawn was given, however the start went.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

SetupOutcome run_setup_program(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& folder) {
  SetupOutcome outcome;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Looked at first: where the start is emulated (a user-mode emulator of another machine), a
  // failed start may only show as an exit code of 127, like one of the program's own.
  const std::string checked =
      program[0] == '/' || folder.empty() ? program : folder + "/" + program;
  struct stat info;
  if (::stat(checked.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(checked.c_str(), X_OK) != 0)
    return outcome;

  SpawnSettings settings;
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : DEFAULT_SIGNALS) sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
  posix_spawnattr_setsigmask(&settings.attributes, &none);
  posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!folder.empty() &&
      posix_spawn_file_actions_addchdir_np(&settings.actions, folder.c_str()) != 0)
    return outcome;
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, argv.data(),
                  environ) != 0)
    return outcome;
  outcome.started = true;
  int status = 0;
  if (!wait_for_child(pid, status)) {
    outcome.broken = true;
    return outcome;
  }
  if (WIFEXITED(status))
    outcome.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    outcome.exit_code = 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace roriza
