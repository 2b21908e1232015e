#include "extract/output_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_metadata.h"

namespace roriza {

namespace {

inline constexpr const char* PARTIAL_FILE_PATTERN = ".roriza-partial-XXXXXX";

std::string folder_of(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return "";
  return host.substr(0, slash + 1);
}

// A new file with a unique name in `folder`, made with the usual permissions; -1 on failure.
int make_partial_file(const std::string& folder, std::string& name) {
  std::string pattern = folder + PARTIAL_FILE_PATTERN;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  name.assign(buffer.data());
  ::fchmod(fd, creation_permissions(false));
  return fd;
}

}  // namespace

bool open_output_file(OutputState& output, const std::string& dos_path) {
  // A write beyond a file-size limit fails as a short write instead of ending the process.
  static const bool size_signal_ignored = (std::signal(SIGXFSZ, SIG_IGN), true);
  (void)size_signal_ignored;

  std::string host = host_path(dos_path);
  struct stat info;
  bool exists = ::stat(host.c_str(), &info) == 0;
  int fd;
  std::string written;
  if (exists) {
    // A directory is not replaced, nor a read-only file (no write permission for anyone),
    // whoever runs the program.
    if (S_ISDIR(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(host.c_str(), W_OK) != 0)
      return false;
    fd = make_partial_file(folder_of(host), written);
    if (fd < 0) {
      // The folder takes no new file, but the file itself may be written.
      fd = ::open(host.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      written = host;
    }
  } else {
    // Nothing to keep: the output path itself is made, so a name the file system cannot hold
    // fails here, at the open.
    fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_permissions(false));
    written = host;
  }
  if (fd < 0) return false;
  output.output_name = dos_path;
  output.final_host_path = host;
  output.output_host_path = written;
  output.output_fd = fd;
  return true;
}

bool complete_output_file(OutputState& output) {
  if (output.output_fd < 0) return true;
  int fd = output.output_fd;
  output.output_fd = -1;
  if (::close(fd) != 0) return false;
  if (output.output_host_path != output.final_host_path &&
      ::rename(output.output_host_path.c_str(), output.final_host_path.c_str()) != 0)
    return false;
  output.output_host_path.clear();  // complete: the clean-up must leave it alone
  return true;
}

void clear_output_name(OutputState& output) {
  output.output_name.clear();
  output.output_host_path.clear();
  output.final_host_path.clear();
}

void discard_partial_output(OutputState& output) {
  if (output.output_fd >= 0) {
    ::close(output.output_fd);
    output.output_fd = -1;
  }
  if (!output.output_host_path.empty()) ::unlink(output.output_host_path.c_str());
  clear_output_name(output);
}

}  // namespace roriza
