#include "pack/pack_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encode/parallel_compressor.h"
#include "encode/segment_runner.h"
#include "pack/archive_output.h"
#include "pack/builtin_line_check.h"
#include "pack/entry_limits.h"
#include "pack/entry_writer.h"
#include "pack/extended_record_writer.h"
#include "pack/input_files.h"
#include "pack/module_path.h"
#include "pack/name_globs.h"
#include "pack/pack_examine.h"
#include "pack/pack_progress.h"
#include "pack/pack_ratio.h"
#include "pack/pack_seal.h"
#include "pack/pack_target.h"
#include "pack/password_source.h"
#include "pack/setup_words.h"
#include "platform/dos_time.h"
#include "platform/file_metadata.h"
#include "services/console_dialogue.h"

namespace roriza {

namespace {

// Without --threads a run uses one thread per online CPU (at most as many as --threads takes);
// storing needs no thread of its own. Each thread holds a segment with its history, its
// compressor's tables and its output, and the run (N + 1) / 2 waiting segments: about 9 to
// 10 MiB a thread at methods 1 and 2, and 5.5 to 8 MiB at method 3 by how well the data
// compresses (measured with /usr/bin/time -v). The run itself holds 4 to 7 MiB and 0.7 KiB for
// each input file beside them.
unsigned default_threads_for(int method) {
  return method == 0 ? 1 : std::min(default_thread_count(), PACK_MAX_THREADS);
}

bool ends_in_exe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".exe";
}

// Messages name files as they are; every one is printed through the filter of the
// self-extractor's names, so that a name cannot send a sequence to the terminal.
int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, shown_name(message).c_str());
  return 1;
}

void warn(PackProgress& progress, const std::string& message) {
  progress.clear();
  std::fprintf(stderr, "%s: warning: %s\n", PACK_PROGRAM_NAME, shown_name(message).c_str());
}

// The text of a comment file; one longer than a comment can be is refused without reading it
// all (it may be a device that never ends).
bool read_comment_file(const std::string& path, std::string& comment, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::vector<char> chunk(COMMENT_LIMIT + 2);
  size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
  bool read_failed = std::ferror(file) != 0;
  std::fclose(file);
  if (read_failed) {
    error = path + ": cannot be read";
    return false;
  }
  if (got > COMMENT_LIMIT) {
    error = path + ": longer than the " + std::to_string(COMMENT_LIMIT) +
            " bytes the self-extractor reads of a comment";
    return false;
  }
  comment.assign(chunk.data(), got);
  if (comment.find('\0') != std::string::npos) {
    error = path + ": holds a NUL byte, which would end the comment";
    return false;
  }
  return true;
}

// A comment is printed as it stands: a last line feed keeps the lines that follow it apart,
// where it fits in what the self-extractor reads of a comment.
void end_with_line_feed(std::string& comment) {
  if (!comment.empty() && comment.back() != '\n' && comment.size() < COMMENT_LIMIT) comment += '\n';
}

// The archive comment: the built-in command line in front, a line feed at the end.
bool make_comment(const PackOptions& options, std::string& comment, std::string& error) {
  comment = options.comment;
  if (!options.comment_file.empty() && !read_comment_file(options.comment_file, comment, error))
    return false;
  end_with_line_feed(comment);
  if (options.command_line_given) {
    comment = "))" + options.command_line + "\n" + comment;
  } else if (comment.compare(0, 2, "))") == 0) {
    // A comment of its own that begins like a built-in command line is read as one.
    std::string line = comment.substr(2, comment.find('\n') - 2);
    if (!check_builtin_command_line(line, error)) {
      error = "the comment begins with \"))\", a built-in command line: " + error;
      return false;
    }
  }
  return true;
}

// The entry each --entry-comment is for, by its index in `files` (npos for none). A stored name
// may hold '=' itself, so NAME=TEXT is split at the last '=' that leaves a stored name in front
// of it: NAME is the longest stored name the argument begins with, followed by a '='.
std::vector<size_t> comment_targets(const PackOptions& options,
                                    const std::vector<InputFile>& files) {
  std::vector<size_t> targets(options.entry_comments.size(), std::string::npos);
  for (size_t c = 0; c < options.entry_comments.size(); ++c) {
    const std::string argument =
        options.entry_comments[c].first + "=" + options.entry_comments[c].second;
    size_t longest = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& name = files[i].stored_name;
      if (name.size() < argument.size() && argument[name.size()] == '=' &&
          argument.compare(0, name.size(), name) == 0 && name.size() > longest) {
        longest = name.size();
        targets[c] = i;
      }
    }
  }
  return targets;
}

// The entries of the walked inputs with their text type and comments, each checked against
// the limits of a header and the names the target machine (when known) can write; the sum of
// their sizes. The names and places are moved out of `files`, so that a long list is not held
// twice.
bool plan_entries(const PackOptions& options, const MachineDescription* target,
                  std::vector<InputFile>& files, std::vector<EntryInput>& entries,
                  uint64_t& total_bytes, std::string& error) {
  entries.resize(files.size());
  const std::vector<size_t> targets = comment_targets(options, files);
  for (size_t i = 0; i < files.size(); ++i) {
    EntryInput& entry = entries[i];
    entry.host_path = std::move(files[i].host_path);
    entry.stored_name = std::move(files[i].stored_name);
    entry.directory = files[i].directory;
    entry.source = std::move(files[i].source);
    entry.text = !entry.directory && matches_name_glob(options.text_globs, entry.stored_name);
    for (size_t c = 0; c < targets.size(); ++c) {
      if (targets[c] != i) continue;
      const auto& [first, rest] = options.entry_comments[c];
      // The comment is what follows the stored name and its '='.
      entry.comment = (first + "=" + rest).substr(entry.stored_name.size() + 1);
      // The verbose listing prints the comment between two lines of its own.
      end_with_line_feed(entry.comment);
    }
    HeaderFields planned;
    if (!plan_entry_header(entry, planned, error)) return false;
    if (target != nullptr && !name_fits_machine(entry.stored_name, *target, error)) {
      error = entry.host_path + ": " + error;
      return false;
    }
    if (!entry.directory) total_bytes += static_cast<uint64_t>(files[i].info.st_size);
  }
  for (size_t c = 0; c < targets.size(); ++c) {
    if (targets[c] == std::string::npos) {
      const auto& [first, rest] = options.entry_comments[c];
      error = "--entry-comment: no entry is stored as " + first;
      if (rest.find('=') != std::string::npos)
        error += ", nor as a longer name in front of a later '='";
      return false;
    }
  }
  return true;
}

// The main header's extended record of --setup and --temporary, checked against the entries.
bool plan_setup(const PackOptions& options, const std::vector<EntryInput>& entries,
                HeaderFields& main_header, std::string& error) {
  if (!options.setup_given) return true;
  ExtendedRecord record;
  if (!split_setup_words(options.setup, record.setup_command, error)) {
    error = "--setup: " + error;
    return false;
  }
  std::vector<std::string> names;
  std::vector<bool> folders;
  for (const EntryInput& entry : entries) {
    names.push_back(entry.stored_name);
    folders.push_back(entry.directory);
  }
  std::string refusal = setup_refusal(record.setup_command, names, folders);
  if (!refusal.empty()) {
    error = "--setup: " + refusal;
    return false;
  }
  record.temporary_folder = options.temporary;
  std::vector<uint8_t> bytes = extended_record_bytes(record);
  if (bytes.size() > HEADER_LIMIT) {
    error = "--setup: the command is too long: the self-extractor reads a record of at most " +
            std::to_string(HEADER_LIMIT) + " bytes";
    return false;
  }
  main_header.extended_headers = {bytes};
  return true;
}

// The archive's creation date-time, in local time: SOURCE_DATE_EPOCH when set, else now; a
// SOURCE_DATE_EPOCH outside what the header holds gives the nearest date-time and a warning.
bool archive_date_time(uint32_t& date_time, bool& reproducible, std::string& warning,
                       std::string& error) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  reproducible = epoch != nullptr;
  if (epoch == nullptr) {
    date_time = dos_time_from_host(std::time(nullptr));
    return true;
  }
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(epoch, &end, 10);
  if (*epoch == '\0' || *end != '\0' || errno != 0 || seconds < 0) {
    error = std::string("SOURCE_DATE_EPOCH is not a number of seconds: '") + epoch + "'";
    return false;
  }
  const time_t when = static_cast<time_t>(seconds);
  if (!dos_time_holds(when))
    warning = std::string("SOURCE_DATE_EPOCH=") + epoch +
              " lies outside 1980 to 2107: the archive is dated the nearest date-time";
  date_time = dos_time_from_host(when);
  return true;
}

bool copy_stub(ArchiveOutput& out, const std::string& stub, std::string& error) {
  // A module is a program file; a device or FIFO would be read without end or never open.
  struct stat about;
  if (::stat(stub.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
    error = "the self-extracting module " + stub + " is not a regular file";
    return false;
  }
  std::FILE* file = std::fopen(stub.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read the self-extracting module " + stub + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> chunk(64 * 1024);
  size_t got;
  bool ok = true;
  while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    ok = out.write(chunk.data(), got);
  bool read_failed = std::ferror(file) != 0;
  std::fclose(file);
  if (!ok) error = out.error();
  if (read_failed) error = "cannot read the self-extracting module " + stub;
  return ok && !read_failed;
}

void print_entry_line(const EntryInput& input, const EntryResult& result) {
  const std::string shown = shown_name(input.stored_name);
  if (input.directory) {
    std::printf("%s/ (folder)\n", shown.c_str());
    return;
  }
  std::printf("%s (%s%s, %llu -> %llu bytes, ratio %s)\n", shown.c_str(),
              result.pack_method == 0 ? "stored" : "method ",
              result.pack_method == 0 ? "" : std::to_string(result.pack_method).c_str(),
              static_cast<unsigned long long>(result.original_size),
              static_cast<unsigned long long>(result.compressed_size),
              format_ratio(result.compressed_size, result.original_size).c_str());
}

}  // namespace

int run_pack(PackOptions& options) {
  std::string error;
  // The module of the machine asked for (this one by default), unless --stub names a file.
  std::string machine;
  if (options.stub.empty()) {
    machine = options.target.empty() ? own_machine() : options.target;
    options.stub = find_module(module_name_for(machine));
  }
  if (!options.password_file.empty() &&
      !read_password_file(options.password_file, options.password, error))
    return fail(error);
  if (options.ask_password && !ask_password_twice(options.password, error)) return fail(error);
  if (options.examine_mode != 0)
    return examine_archive(
        {options.examine_file, options.examine_mode, options.verbose, options.password});

  std::string comment;
  if (!make_comment(options, comment, error)) return fail(error);

  std::vector<InputFile> files;
  std::vector<std::string> warnings;
  WalkOptions walk;
  walk.output_path = options.output;
  walk.store_paths = options.store_paths;
  walk.dereference = options.dereference;
  walk.base_folder = options.base_folder;
  walk.exclude_globs = options.exclude_globs;
  // The names the self-extractor's machine writes: that of --target, or of the --stub file.
  const MachineDescription* writes_names =
      machine.empty() ? module_machine(options.stub) : machine_description(machine);
  walk.every_letter_case = writes_names != nullptr && writes_names->windows;
  // An input that is left out, named on the command line or changed since the walk, makes
  // the exit code 1 once the rest is written, as with tar.
  bool left_out = false;
  bool collected = collect_inputs(options.inputs, walk, files, warnings, error, left_out);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, shown_name(warning).c_str());
  if (!collected) return fail(error);
  if (files.empty())
    return fail(options.exclude_globs.empty()
                    ? "nothing to pack: the inputs give no entry"
                    : "nothing to pack: the inputs give no entry once what --exclude matches is "
                      "left out");

  // Every entry is planned and checked before the output is made.
  std::vector<EntryInput> entries;
  uint64_t total_bytes = 0;
  if (!plan_entries(options, writes_names, files, entries, total_bytes, error)) return fail(error);
  // The entries hold what packing needs; the walk's list, a few hundred bytes a file, goes.
  std::vector<InputFile>().swap(files);

  HeaderFields main_header;
  main_header.entry_type = TYPE_MAIN_HEADER;
  size_t slash = options.output.find_last_of('/');
  main_header.name = slash == std::string::npos ? options.output : options.output.substr(slash + 1);
  main_header.comment = comment;
  EntrySettings settings;
  settings.method = options.method;
  settings.password = options.password;
  std::string date_warning;
  if (!archive_date_time(main_header.date_time, settings.reproducible, date_warning, error))
    return fail(error);
  if (!date_warning.empty())
    std::fprintf(stderr, "%s: warning: %s\n", PACK_PROGRAM_NAME, shown_name(date_warning).c_str());
  // The main header holds the creation date-time twice: the second slot is its size field.
  main_header.compressed_size = main_header.date_time;
  if (!check_header_size(main_header, error)) return fail("the archive comment: " + error);
  if (!plan_setup(options, entries, main_header, error)) return fail(error);

  struct stat existing;
  if (::stat(options.output.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(options.output + ": is a folder");
    // The archive is renamed over OUTPUT at the end: only a plain file may be replaced so.
    if (!S_ISREG(existing.st_mode))
      return fail(options.output + ": is not a regular file, so it is not replaced");
    settings.output_exists = true;
    settings.output_device = existing.st_dev;
    settings.output_inode = existing.st_ino;
  }

  if (!options.archive_only && !machine.empty() &&
      !module_fits_machine(options.stub, machine, error))
    return fail(error);
  if (!options.archive_only && is_windows_module(options.stub) && !ends_in_exe(options.output))
    std::fprintf(stderr,
                 "%s: warning: %s does not end in .exe: Windows runs a self-extractor only by "
                 "a name that does\n",
                 PACK_PROGRAM_NAME, shown_name(options.output).c_str());

  ArchiveOutput out;
  if (!out.open(options.output, error)) return fail(error);
  std::optional<OutputSeal> seal;
  if (options.secure) seal.emplace(out, options.signer_text);
  if (!options.archive_only && !copy_stub(out, options.stub, error)) return fail(error);
  if (seal) seal->begin(main_header);
  std::vector<uint8_t> block;
  append_header_block(block, basic_header_bytes(main_header), main_header.extended_headers);
  if (!out.write(block)) return fail(out.error());

  PackProgress progress(!options.quiet && ::isatty(STDERR_FILENO) == 1, entries.size(),
                        total_bytes);
  // Half as many segments again as threads are queued, which keeps the threads busy: a thread
  // done early finds the next one. What a thread adds to the run's memory is thus its own
  // compressor and one and a half segments, the same for every thread.
  const unsigned threads =
      options.threads != 0 ? options.threads : default_threads_for(options.method);
  SegmentRunner runner(threads, (threads + 1) / 2);
  EntryWriter writer(out, settings, runner, progress);
  uint64_t bytes_in = 0;
  uint64_t bytes_out = 0;
  size_t written = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryInput& entry = entries[i];
    EntryResult result;
    // Given the whole list, the writer compresses the small files after this one meanwhile.
    if (!writer.write(entries, i, result, error)) {
      progress.clear();
      return fail(error);
    }
    if (result.left_out) {
      progress.clear();
      std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, shown_name(result.warning).c_str());
      left_out = true;
      progress.file_done();
      continue;
    }
    if (!result.warning.empty()) warn(progress, entry.host_path + ": " + result.warning);
    if (options.verbose) {
      progress.clear();
      print_entry_line(entry, result);
    }
    bytes_in += result.original_size;
    bytes_out += result.compressed_size;
    written += 1;
    progress.file_done();
  }
  progress.clear();
  block.clear();
  append_end_marker(block);
  if (!out.write(block)) return fail(out.error());
  if (seal && !seal->finish(main_header, error)) return fail(error);
  if (!out.commit(creation_permissions(!options.archive_only), error)) return fail(error);
  if (!options.quiet)
    std::printf("%zu entries, %llu bytes in, %llu bytes out, ratio %s\n", written,
                static_cast<unsigned long long>(bytes_in),
                static_cast<unsigned long long>(bytes_out),
                format_ratio(bytes_out, bytes_in).c_str());
  return left_out ? 1 : 0;
}

}  // namespace roriza
