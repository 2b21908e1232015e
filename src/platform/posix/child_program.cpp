#include "platform/child_program.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/break_signal.h"
#include "platform/posix/child_wait.h"

extern char** environ;

namespace roriza {

namespace {

// How long a display program may take to end after it was asked to, before it is killed.
inline constexpr int TERMINATION_GRACE_MS = 2000;
// How often a child is looked at where no descriptor tells of its end.
inline constexpr int CHILD_LOOK_MS = 20;

// A descriptor that becomes readable when the child ends, or -1 where the system has none.
int open_process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void reap(pid_t pid) {
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Whether the child ends within `ms` milliseconds; it is left to be reaped. Without a process
// descriptor (kernels before 5.3) the child is looked at every few milliseconds instead.
bool ends_within(pid_t pid, int process_fd, int ms) {
  if (process_fd >= 0) {
    struct pollfd wait = {process_fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, ms);
    } while (ready < 0 && errno == EINTR);  // a second break does not cut the grace short
    return ready != 0;
  }
  for (int waited = 0;; waited += CHILD_LOOK_MS) {
    siginfo_t info = {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid)
      return true;
    if (waited >= ms) return false;
    ::usleep(CHILD_LOOK_MS * 1000);
  }
}

// A break ends the wait at once: the child is asked to end, killed if it does not, and reaped.
void end_child(pid_t pid, int process_fd) {
  ::kill(pid, SIGTERM);
  if (!ends_within(pid, process_fd, TERMINATION_GRACE_MS)) ::kill(pid, SIGKILL);
  reap(pid);
}

}  // namespace

bool can_run_program(const std::string& host_path) {
  return ::access(host_path.c_str(), X_OK) == 0;
}

bool wait_for_child(int pid, int& wait_status) {
  int process_fd = open_process_fd(pid);
  bool ended_by_itself = true;
  wait_status = 0;
  for (;;) {
    if (break_pending()) {
      end_child(pid, process_fd);
      ended_by_itself = false;
      break;
    }
    if (process_fd >= 0) {
      // Waits for the child's end or a break, whichever comes first.
      struct pollfd waits[2] = {{process_fd, POLLIN, 0}, {break_wakeup_fd(), POLLIN, 0}};
      ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
      if (break_pending()) continue;
    }
    pid_t ended = ::waitpid(pid, &wait_status, process_fd >= 0 ? WNOHANG : 0);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
  }
  if (process_fd >= 0) ::close(process_fd);
  return ended_by_itself;
}

bool run_child_program(const std::string& host_path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host_path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, host_path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status;
  wait_for_child(pid, status);
  return true;
}

}  // namespace roriza
