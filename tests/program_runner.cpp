/*
 * Starts programs in child processes, feeds their standard input and collects what they print and
 * how they end; it also makes the files and expected texts that such runs need. run_program forks
 * and prepares the child, exec_program replaces that child, and the parent serves all three pipes
 * from one poll loop before it reaps the child. The bytes at the head of an executable, together
 * with RORIZA_TEST_EMULATOR, decide whether it starts directly or under an emulator. The kind of
 * the module and its bytes are worked out once and kept, so RORIZA_TEST_MODULE must be set before
 * their first use.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace roriza::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/roriza-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable copy with its own
  // terminating null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char resolved[PATH_MAX];
  // Symbolic links are resolved so that paths built from this folder agree with the canonical path
  // make_self_extractor returns.
  path_ = realpath(buffer.data(), resolved) != nullptr ? resolved : buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator opens a folder only when it moves on from that folder's entry, so rights added
    // here are in place before the descent.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// The machine an ELF executable is made for (e_machine), or -1 for any other file.
int elf_machine(const std::string& path) {
  // Twenty bytes reach just to the end of e_machine, the two-byte field at offset 18.
  unsigned char head[20];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got != sizeof head || std::memcmp(head,
                                        "\x7f"
                                        "ELF",
                                        4) != 0)
    return -1;
  // Byte 5 gives the byte order, 2 meaning big-endian. In a little-endian file the bytes B7 00 at
  // offset 18 give 0x00B7, or 183.
  return head[5] == 2 ? head[18] << 8 | head[19] : head[19] << 8 | head[18];
}

}  // namespace

std::string local_path(const std::string& path) {
  if (path.rfind("Z:\\", 0) != 0) return path;
  std::string local = path.substr(2);
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
}

bool is_windows_executable(const std::string& path) {
  unsigned char head[64];
  std::FILE* file = std::fopen(local_path(path).c_str(), "rb");
  if (file == nullptr) return false;
  bool found = false;
  if (std::fread(head, 1, sizeof head, file) == sizeof head && head[0] == 'M' && head[1] == 'Z') {
    // The last four bytes of the DOS header hold the offset of the PE signature, low byte first:
    // 80 00 00 00 means offset 128.
    long at = static_cast<long>(head[60] | head[61] << 8 | head[62] << 16 | head[63] << 24);
    unsigned char signature[4];
    found = std::fseek(file, at, SEEK_SET) == 0 &&
            std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
            std::memcmp(signature, "PE\0\0", 4) == 0;
  }
  std::fclose(file);
  return found;
}

const char* emulator_for(const std::string& program) {
  const char* emulator = std::getenv("RORIZA_TEST_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') return nullptr;
  static const int own_machine = elf_machine("/proc/self/exe");
  int machine = elf_machine(local_path(program));
  // A file that is neither ELF nor PE, such as a script, or one that cannot be read, gets no
  // emulator.
  if (machine < 0) return is_windows_executable(program) ? emulator : nullptr;
  return machine != own_machine ? emulator : nullptr;
}

bool module_is_windows() {
  static const bool windows = is_windows_executable(module_path());
  return windows;
}

std::string windows_tool_path() {
#ifdef RORIZA_WINDOWS_TOOL_BIN
  return RORIZA_WINDOWS_TOOL_BIN;
#else
  return "";
#endif
}

std::string shown_path(const std::string& path) {
  if (!module_is_windows()) return path;
  // Wine's drive Z: is the root of the file system.
  std::string shown = "Z:" + path;
  for (char& c : shown)
    if (c == '/') c = '\\';
  return shown;
}

void exec_program(const std::string& program, const std::vector<std::string>& args) {
  const char* emulator = emulator_for(program);
  const char* named = std::getenv("RORIZA_TEST_EMULATOR");
  // The second case is a test that names the emulator itself as the program. It is an executable
  // of this machine, so emulator_for gives null for it.
  bool wine = (emulator != nullptr && is_windows_executable(program)) ||
              (module_is_windows() && named != nullptr && program == named);
  // Wine started without its preloader (Debian's wine 8 has none) now and then finds the place
  // of its shared user data taken by what the system put at a random address, and ends at once
  // with exit code 1 ("failed to map the shared user data", nothing printed under
  // WINEDEBUG=-all): about one run in 4 000 with many starting at once. Without address
  // randomization every run of it gets the same layout.
  if (wine) personality(ADDR_NO_RANDOMIZE);
  // The pointers refer to strings owned by local, args and the environment, which must live until
  // execv. An emulator goes first, so argv[0] is the file to execute either way.
  std::vector<char*> argv;
  if (emulator != nullptr) argv.push_back(const_cast<char*>(emulator));
  std::string local = local_path(program);
  argv.push_back(const_cast<char*>(local.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit leaves out the exit handlers and buffered output that the
  // child copied from the test process.
  _exit(127);
}

RunResult run_program(const std::string& program, const RunSpec& request) {
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A write end of the input pipe left open in the child would keep it from ever seeing the end
    // of its input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (request.no_input) close(0);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    // Wine makes the host's file names of a Windows program's names in the character set of the
    // locale; the Windows module itself reads no locale variable.
    if (is_windows_executable(program)) setenv("LC_CTYPE", "C.UTF-8", 1);
    // putenv keeps the pointer itself, which is enough because request outlives the exec. Coming
    // after the locale lines, these settings can override them.
    for (const std::string& setting : request.environment)
      putenv(const_cast<char*>(setting.c_str()));
    // Codes 126 here, 125 below and 127 in exec_program tell a failed preparation step apart.
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) _exit(126);
    if (request.file_size_limit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(request.file_size_limit),
                             static_cast<rlim_t>(request.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of killing the child
    if (request.user_id >= 0) {
      // Groups must change before the user, since a process that has given up root may no longer
      // change them.
      gid_t group = static_cast<gid_t>(request.user_id);
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 ||
          setuid(static_cast<uid_t>(request.user_id)) != 0)
        _exit(125);
    }
    exec_program(program, request.args);
  }
  // The parent drops its copies of the child's ends; while it held a write end, reading the output
  // would never report the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // With SIGPIPE ignored, writing to a child that has stopped reading fails with an error instead
  // of ending the tests.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (request.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  // Non-blocking ends let one loop serve all pipes. A blocking write of a long input could wait
  // for a child that is itself waiting for its output to be read.
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeout_seconds);
  bool out_open = true;
  bool err_open = true;
  bool killed = false;
  // The loop runs until both outputs are closed, not until the child ends, so text still in the
  // pipes is collected.
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    // Waking at least every 100 ms lets the deadline be checked even when the child prints
    // nothing.
    int ready = poll(fds.data(), fds.size(), 100);
    if (std::chrono::steady_clock::now() > deadline && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_fd) {
        ssize_t n = write(in_fd, request.input.data() + written, request.input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // After an error such as EPIPE the rest of the input counts as written, so the descriptor
        // is closed below and no longer polled.
        if (n < 0 && errno != EAGAIN) written = request.input.size();
        if (written == request.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      std::string& sink = p.fd == out_pipe[0] ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (p.fd == out_pipe[0])
          out_open = false;
        else
          err_open = false;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves exit_code at -1, so a timeout shows as signal 9 with no exit
  // code.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

std::string read_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot read " + path);
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

bool path_exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::string module_path() {
  const char* chosen = std::getenv("RORIZA_TEST_MODULE");
  return chosen != nullptr && *chosen != '\0' ? chosen : RORIZA_BIN;
}

RunResult run_program_in(const std::string& program, std::vector<std::string> args,
                         const std::string& cwd) {
  RunSpec request;
  request.args = std::move(args);
  request.cwd = cwd;
  return run_program(program, request);
}

const std::vector<uint8_t>& module_image() {
  static const std::vector<uint8_t> image = [] {
    std::string bytes = read_file(module_path());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }();
  return image;
}

std::string make_self_extractor(const std::string& path, const std::vector<uint8_t>& archive) {
  std::vector<uint8_t> bytes = module_image();
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  write_file(path, bytes);
  chmod(path.c_str(), 0755);
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string banner(const std::string& path) {
  std::string program_path = shown_path(path);
  // Only a backslash separates here. The Windows module's Z:\tmp\x\setup is cut to setup, while
  // /tmp/x/setup stays whole.
  size_t cut = program_path.rfind('\\');
  std::string name = cut == std::string::npos ? program_path : program_path.substr(cut + 1);
  return "RORIZA 2.42c BETA_4 - ZEP Archive Self-Extractor. " + name +
         " -? for help.\n"
         "This program extracts, tests and lists the archive that is appended to it.\n"
         "\n";
}

std::string archive_intro(const std::string& program_path, const std::string& date_text) {
  return banner(program_path) + "Processing archive: " + shown_path(program_path) + "\n" +
         "Archive date      : " + date_text + "\n";
}

// On success both descriptors stay open and belong to the caller. Raw mode also turns off echo and
// the translation of line ends.
bool open_raw_terminal(int& master, int& slave) {
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  struct termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  return true;
}

}  // namespace roriza::testing
