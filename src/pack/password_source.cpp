#include "pack/password_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace roriza {

namespace {

// A password file longer than this is not a password file.
constexpr size_t PASSWORD_FILE_LIMIT = 4096;

// One line typed on `fd` with echo off; false when the terminal ends or fails.
bool read_line_without_echo(int fd, const char* prompt, std::string& line) {
  // Echo goes off before the prompt is shown: the flush that comes with it drops only what was
  // typed before, never an answer typed once the prompt is there.
  struct termios saved;
  bool restore = ::tcgetattr(fd, &saved) == 0;
  if (restore) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  (void)!::write(fd, prompt, std::strlen(prompt));
  line.clear();
  bool ok = false;
  char c;
  ssize_t got;
  while ((got = ::read(fd, &c, 1)) == 1) {
    if (c == '\n') {
      ok = true;
      break;
    }
    line += c;
  }
  if (restore) ::tcsetattr(fd, TCSAFLUSH, &saved);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

}  // namespace

bool read_password_file(const std::string& path, std::string& password, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char chunk[512];
  size_t got;
  while (text.size() <= PASSWORD_FILE_LIMIT && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, got);
  bool read_failed = std::ferror(file) != 0;
  std::fclose(file);
  if (read_failed) {
    error = path + ": cannot be read";
    return false;
  }
  size_t end = text.find('\n');
  if (end == std::string::npos) {
    if (text.size() > PASSWORD_FILE_LIMIT) {
      error = path + ": the first line is too long for a password";
      return false;
    }
    end = text.size();
  }
  if (end > 0 && text[end - 1] == '\r') --end;
  password = text.substr(0, end);
  if (password.empty()) {
    error = path + ": the password is empty";
    return false;
  }
  if (password.find('\0') != std::string::npos) {
    error = path + ": the password holds a NUL byte";
    return false;
  }
  return true;
}

bool ask_password_twice(std::string& password, std::string& error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = "--ask-password needs a terminal";
    return false;
  }
  std::string again;
  bool ok = read_line_without_echo(fd, "Password: ", password) &&
            read_line_without_echo(fd, "Password again: ", again);
  ::close(fd);
  if (!ok) {
    error = "no password was typed";
    return false;
  }
  if (password != again) {
    error = "the two passwords differ";
    return false;
  }
  if (password.empty()) {
    error = "the password must not be empty";
    return false;
  }
  return true;
}

}  // namespace roriza
