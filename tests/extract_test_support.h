// Support for the whole-program extraction tests: archives of the project's own writer, a
// self-extractor in a fresh folder that is run in a "run" subfolder (so that the folder above
// shows whether anything was made outside the target), and the texts the program prints.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "pack/extended_record_writer.h"
#include "platform/dos_time.h"
#include "program_runner.h"

namespace roriza::extract_test {

inline constexpr uint32_t ARCHIVE_DATE = 0x1F0975F6;  // 1995-08-09 14:47:44
inline constexpr const char* ARCHIVE_DATE_TEXT = "1995-08-09 14:47:44";
inline constexpr uint32_t ENTRY_DATE = 0x1F0975F6;
inline constexpr uint32_t OLDER_DATE = 0x1E0975F6;  // 1995-... a year earlier
inline constexpr uint32_t NEWER_DATE = 0x210975F6;  // two years later

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline ArchiveEntry entry(const std::string& name, const std::string& data,
                          uint32_t date = ENTRY_DATE) {
  ArchiveEntry e = stored_entry(name, bytes_of(data), date);
  size_t cut = name.find_last_of("\\/");
  e.fields.name_part_offset = static_cast<uint16_t>(cut == std::string::npos ? 0 : cut + 1);
  e.fields.file_attributes = ATTR_ARCHIVE;
  return e;
}

inline ArchiveEntry directory_entry(const std::string& name, uint32_t date = ENTRY_DATE) {
  ArchiveEntry e = entry(name, "", date);
  e.fields.entry_type = TYPE_DIRECTORY;
  e.fields.file_attributes = ATTR_DIRECTORY;
  return e;
}

// Scrambles an entry's data with the key stream of `password` and the header's modifier.
inline void garble(ArchiveEntry& e, const std::string& password, uint8_t modifier) {
  e.fields.header_flags |= FLAG_GARBLED;
  e.fields.garble_modifier = modifier;
  for (size_t i = 0; i < e.data.size(); ++i)
    e.data[i] ^=
        static_cast<uint8_t>(modifier + static_cast<uint8_t>(password[i % password.size()]));
}

inline std::vector<uint8_t> archive(const std::vector<ArchiveEntry>& entries) {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  return write_archive(main, entries);
}

// An installer's archive: its main header names the setup command (with `temporary`, to be run
// in a private temporary folder), behind it `entries`.
inline std::vector<uint8_t> installer_archive(std::vector<std::string> setup_command,
                                              const std::vector<ArchiveEntry>& entries,
                                              bool temporary = false) {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  ExtendedRecord record;
  record.setup_command = std::move(setup_command);
  record.temporary_folder = temporary;
  main.extended_headers = {extended_record_bytes(record)};
  return write_archive(main, entries);
}

// An installer whose setup program is the Windows test tool, run with `words` after its name.
inline std::vector<uint8_t> tool_installer(const std::vector<std::string>& words) {
  std::vector<std::string> command = {"myapp/tool.exe"};
  command.insert(command.end(), words.begin(), words.end());
  return installer_archive(
      command, {entry("myapp\\tool.exe", testing::read_file(testing::windows_tool_path()))});
}

// The console percentage of one report.
inline std::string pct(int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d%%\b\b\b\b\b", percent);
  return text;
}

// The reports of a stored entry small enough for one block: 0, 100 after it, 100 after the data.
inline std::string one_block() {
  return pct(0) + pct(100) + pct(100);
}

inline void set_mtime(const std::string& path, uint32_t dos_time) {
  struct utimbuf times;
  times.actime = times.modtime = host_time_from_dos(dos_time);
  utime(path.c_str(), &times);
}

inline long mtime_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_mtime) : -1;
}

inline bool writable_by_anyone(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) != 0;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* item = readdir(d)) {
      std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A self-extractor in a fresh folder; it runs in the folder's "run" subfolder.
struct Sfx {
  testing::TempDir dir;
  std::string path;
  std::string run_dir;
  explicit Sfx(const std::vector<uint8_t>& bytes) {
    path = testing::make_self_extractor(dir / "setup", bytes);
    run_dir = dir / "run";
    mkdir(run_dir.c_str(), 0755);
  }
  std::string at(const std::string& name) const { return run_dir + "/" + name; }
  testing::RunResult run(std::vector<std::string> args, std::string input = "",
                         long file_size_limit = -1) const {
    testing::RunSpec request;
    request.args = std::move(args);
    request.input = std::move(input);
    request.cwd = run_dir;
    request.file_size_limit = file_size_limit;
    return testing::run_program(path, request);
  }
  std::string intro() const { return testing::archive_intro(path, ARCHIVE_DATE_TEXT); }
  // The names in the folder above the run folder (the program and the run folder itself are
  // all that should be there).
  std::vector<std::string> outside() const { return names_in(dir.path()); }
};

// A self-extractor started in its run folder with standard output on a pipe and standard input
// empty: its process and the pipe's read end (-1 both when no pipe could be made).
struct Piped {
  pid_t pid = -1;
  int out_fd = -1;
};

// With `reader_gone`, the pipe's read end is closed before the program starts, so that its
// first write already finds no reader, however fast it runs. `in_child` runs in the child just
// before the program takes its place.
inline Piped start_piped(const Sfx& sfx, const std::vector<std::string>& args,
                         bool reader_gone = false,
                         const std::function<void()>& in_child = nullptr) {
  int out[2];
  if (pipe(out) != 0) return {};
  if (reader_gone) {
    close(out[0]);
    out[0] = -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(sfx.run_dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    if (out[0] >= 0) close(out[0]);
    close(out[1]);
    if (in_child) in_child();
    testing::exec_program(sfx.path, args);
  }
  close(out[1]);
  return {pid, out[0]};
}

inline std::string summary(int files) {
  char text[32];
  std::snprintf(text, sizeof text, " %5d file(s)\n", files);
  return text;
}

inline std::string errors(int count) {
  char text[32];
  std::snprintf(text, sizeof text, "\nFound %5d error(s)!\n", count);
  return text;
}

// Runs the self-extractor with `args` in its run folder, its output read from a pipe. At each
// question (the output so far ends in "? "), `at_question` is given the output and returns what
// is typed then (nothing: no answer yet); with `last` set the input ends behind it. The output and
// the exit code (128 + the signal's number for a program a signal ended; killed after a minute).
inline testing::RunResult run_answering(
    const Sfx& sfx, const std::vector<std::string>& args,
    const std::function<std::string(const std::string& out, bool& last)>& at_question) {
  testing::RunResult result;
  int in[2];
  int out[2];
  if (pipe(in) != 0) return result;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(sfx.run_dir.c_str()) != 0) _exit(126);
    setenv("LC_CTYPE", "C.UTF-8", 1);  // by which Wine names files, as the test runner sets it
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    testing::exec_program(sfx.path, args);
  }
  close(in[0]);
  close(out[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string question = "? ";
  for (;;) {
    pollfd ready = {out[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      if (std::chrono::steady_clock::now() < deadline) continue;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
    if (in[1] >= 0 && result.out.size() >= question.size() &&
        result.out.compare(result.out.size() - question.size(), question.size(), question) == 0) {
      bool last = false;
      std::string answer = at_question(result.out, last);
      if (!answer.empty() &&
          write(in[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
        break;
      if (last) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// An installer run that answers "y" to every question; `meanwhile` runs once the setup question
// ("Run ...?") is asked, before its answer, which ends the input.
inline testing::RunResult run_with_setup_answer_after(const Sfx& sfx,
                                                      const std::vector<std::string>& args,
                                                      const std::function<void()>& meanwhile) {
  return run_answering(sfx, args, [&](const std::string& out, bool& last) {
    if (out.rfind("\nRun ") != std::string::npos) {
      meanwhile();
      last = true;
    }
    return std::string("y\n");
  });
}

}  // namespace roriza::extract_test
