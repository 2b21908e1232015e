#include "run/setup_step.h"

#include <cstdio>
#include <string>
#include <vector>

#include "extract/listing.h"
#include "extract/output_rules.h"
#include "platform/dos_path.h"
#include "platform/file_metadata.h"
#include "platform/private_folder.h"
#include "platform/setup_program.h"
#include "services/break_handler.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"

namespace roriza {

void print_setup_help(RunState& run, const std::string& program_path) {
  ReadStatus status = ReadStatus::ok;
  if (!run.archive_stream.open(program_path)) return;
  if (seek_to_image_end(run.archive_stream) == ReadStatus::ok)
    locate_archive(run.archive_stream, run.header_buffer, status);
  else
    status = ReadStatus::bad_header;
  bool read = status == ReadStatus::ok &&
              load_header(run.archive_stream, run.header_buffer, run.header, true, run.marks) ==
                  ReadStatus::ok;
  run.archive_stream.close();
  if (!read || run.marks.setup_command.empty()) return;
  const std::string shown = shown_name(program_path);
  size_t slash = shown.find_last_of("\\/");
  const char* how =
      run.marks.temporary_folder
          ? "It extracts into a temporary folder that it removes afterwards. To keep "
            "the\nfiles without running it, name a folder and answer n: echo n | %s "
            "-x -w -m dir/\n"
          : "To extract without running it, answer n; without a terminal: echo n | %s "
            "-x -w -m\n";
  std::printf("\nAfter an extraction this installer asks \"Run %s? \" (y answers it).\n",
              shown_setup_command(run.marks.setup_command).c_str());
  std::printf(how, shown.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

void start_temporary_folder(RunState& run) {
  if (!run.marks.temporary_folder || run.marks.setup_command.empty()) return;
  if (!run.options.target_directory.empty()) return;  // the folder given keeps the files
  if (!make_private_folder(run.temporary)) fatal_error("Can't make a temporary directory");
  std::string target = run.temporary.path + "/";
  to_backslashes(target.data());
  run.options.target_directory = target;
  run.options.set('M');
  run.options.set('O');
}

namespace {

// The file the setup program's path names now, found as the extraction finds names: never
// through a link behind the target directory. False when it is not a regular file.
bool look_at_setup_program(RunState& run, FileInfo& info) {
  size_t stop_end = 0;
  OutputTree& tree = run.output.tree;
  if (tree.walk(run.setup_program, trusted_length(run.options, run.setup_program), false,
                stop_end) != Reach::reached)
    return false;
  Place place = tree.find_last(run.setup_program);
  info = place.info;
  return place.kind == NodeKind::regular;
}

}  // namespace

void note_setup_program(RunState& run) {
  const std::vector<std::string>& command = run.marks.setup_command;
  const ArchiveHeader& h = run.header;
  if (command.empty() || h.entry_type == TYPE_DIRECTORY) return;
  // The stored name with '\' between folders, as the header reader gives entry names.
  std::string stored = command[0];
  to_backslashes(stored.data());
  if (stored.empty() || stored != h.entry_name) return;
  run.setup_program =
      run.options.target_directory + (run.extract_with_paths ? h.entry_name : h.name_part());
  if (!look_at_setup_program(run, run.setup_file)) run.setup_program.clear();
}

int run_setup_step(RunState& run) {
  const std::vector<std::string>& command = run.marks.setup_command;
  if (command.empty() || !run.extracting || run.setup_program.empty()) return 0;
  if (run.totals.error_count > 0 || run.totals.entries_skipped > 0) return 0;
  // The seal was not looked at: what would run is not known to be what was packed.
  if (run.marks.archive_secured && run.options.on('S')) return 0;
  const std::string shown = shown_setup_command(command);
  if (!run.options.on('Y')) {
    std::printf("Run %s? ", shown.c_str());
    if (ask_yes_no_quit() == Answer::no) return 0;
  }
  const std::string& target = run.options.target_directory;
  std::string folder =
      run.output.tree.disk_path(target.empty() ? std::string(".\\") : target, target.size());
  const std::string where =
      run.output.tree.disk_path(run.setup_program, trusted_length(run.options, run.setup_program));
  // The program is started from the folder: a relative path is taken from there.
  std::string program = where;
  if (program[0] != '/' && folder != "." &&
      program.compare(0, folder.size() + 1, folder + "/") == 0)
    program.erase(0, folder.size() + 1);
  // What starts must be what this run extracted, not a file or a link put in its place since.
  FileInfo now;
  bool same = look_at_setup_program(run, now) && same_file_version(now, run.setup_file);
  std::fflush(stdout);
  SetupOutcome outcome;
  if (same)
    outcome = run_setup_program(
        program, std::vector<std::string>(command.begin() + 1, command.end()), folder);
  if (outcome.broken) on_break();
  if (!outcome.started) {
    // The files stay for the user to look at, in the temporary folder too, which is named.
    run.temporary = PrivateFolder{};
    fatal_error("Can't run %s", shown_name(where).c_str());
  }
  return outcome.exit_code;
}

}  // namespace roriza
