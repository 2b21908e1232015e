#include "run/run_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/crc32.h"
#include "envelope/envelope_check.h"
#include "extract/extraction.h"
#include "extract/listing.h"
#include "platform/break_signal.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/own_path.h"
#include "platform/private_folder.h"
#include "platform/program_arguments.h"
#include "run/command_line.h"
#include "run/run_state.h"
#include "run/setup_step.h"
#include "services/break_handler.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"
#include "services/licence_text.h"

namespace roriza {

RunState& run_state() {
  static RunState state;
  return state;
}

namespace {

void exit_cleanup() {
  RunState& run = run_state();
  std::fflush(stdout);
  discard_partial_output(run.output);
  // The temporary folder goes with everything in it, whatever ended the run; the folders of the
  // extraction are let go first, since Windows removes no folder held open.
  run.output.tree.close_folders();
  remove_private_folder(run.temporary);
  if (run.options.on('*')) restore_standard_output();
}

[[noreturn]] void fail(ReadStatus status) {
  fatal_error("%s", read_status_message(status));
}

void choose_command(RunState& run) {
  const RunOptions& o = run.options;
  char mode = 'E';
  run.list_verbose = false;
  run.extract_with_paths = false;
  if (o.on('L')) {
    mode = 'L';
  } else if (o.on('V')) {
    mode = 'L';
    run.list_verbose = true;
  } else if (o.on('T')) {
    mode = 'T';
  } else if (o.on('E')) {
    mode = 'E';
  } else {
    run.extract_with_paths = true;  // x, or no command at all
  }
  run.progress.command_mode = mode;
  run.extracting = mode == 'E';
}

void process_entries(RunState& run) {
  for (;;) {
    ReadStatus status =
        load_header(run.archive_stream, run.header_buffer, run.header, false, run.marks);
    if (status == ReadStatus::end_marker) return;
    if (status != ReadStatus::ok) fail(status);
    poll_keyboard();
    bool selected = select_entry(run.selection, run.header, run.options.on('P')) != 0;
    if (!selected) {
      if (!skip_entry_data(run.archive_stream, run.header)) fail(ReadStatus::read_failed);
      continue;
    }
    EntryRun entry = run.entry_run();
    switch (run.progress.command_mode) {
      case 'E': {
        int extracted = extract_entry(entry);
        run.totals.files_processed += extracted;
        if (extracted == 1) note_setup_program(run);
        break;
      }
      case 'T':
        run.totals.files_processed += test_entry(entry);
        break;
      default:
        print_listing_line(run.header, run.totals, run.list_verbose, run.options.on('A'));
        run.totals.files_processed += 1;
        if (!skip_entry_data(run.archive_stream, run.header)) fail(ReadStatus::read_failed);
        break;
    }
  }
}

void run_archive(RunState& run) {
  ProgramIdentity& identity = program_identity();
  ProgressState& progress = run.progress;
  progress.program_path = &identity.program_path;
  progress.header = &run.header;
  progress.use_display_program = run.options.on('D');
  progress.no_indicator = run.options.on('I');

  if (run.options.on('D')) {
    progress.command_mode = '+';
    std::strcpy(run.header.entry_name, "+");
    progress.progress_total = 0;
    run.header.compressed_size = 0;
    show_progress(progress, 0);
  }

  if (!run.archive_stream.open(identity.program_path))
    fatal_error("Can't open %s", shown_name(identity.program_path).c_str());
  ReadStatus status = seek_to_image_end(run.archive_stream);
  if (status != ReadStatus::ok) fail(status);
  locate_archive(run.archive_stream, run.header_buffer, status);
  if (status != ReadStatus::ok) fail(status);
  status = load_header(run.archive_stream, run.header_buffer, run.header, true, run.marks);
  if (status == ReadStatus::end_marker) fail(ReadStatus::bad_header);
  if (status != ReadStatus::ok) fail(status);

  size_t comment_start = 0;
  if (!run.options.arguments_given)
    comment_start = parse_builtin_command_line(run.options, run.header.entry_comment);
  const char* comment = run.header.entry_comment + comment_start;
  progress.use_display_program = run.options.on('D');
  progress.no_indicator = run.options.on('I');

  if (run.options.on('*') && !run.options.on('Y')) run.options.set('*', false);
  if (run.options.on('*') && !suppress_standard_output()) {
    // Without the null device the switch cannot be honoured; the output is not given back at
    // exit, since it was never taken.
    run.options.set('*', false);
    fatal_error("Can't open %s", NULL_DEVICE);
  }

  print_banner(identity.program_name);
  std::printf("Processing archive: %s\n", shown_name(identity.program_path).c_str());
  identity.banner_printed = true;
  char date_text[20];
  format_date_time(date_text, run.header.date_time);
  std::printf("Archive date      : %s\n", date_text);
  if (run.options.on('A'))
    std::printf("%s", comment);
  else
    print_filtered_text(comment);

  choose_command(run);
  if (run.list_verbose) print_setup_command(run.marks);
  if (run.options.on('G') && run.options.password.empty()) fatal_error("Password missing");

  if (run.options.file_specs.empty()) run.options.file_specs.push_back("*.*");
  // Names the user typed are kept with '\' as their separator, as the program's own names are.
  upper_case(run.options.target_directory);
  to_backslashes(run.options.target_directory.data());
  for (const std::string& file_spec : run.options.file_specs) {
    std::string copy = file_spec;
    upper_case(copy);
    to_backslashes(copy.data());
    add_file_spec(run.selection, copy);
  }

  if (progress.command_mode == 'E' && !run.options.on('Y') && !run.options.on('W')) {
    std::printf("Continue extraction? ");
    if (ask_yes_no_quit() == Answer::no) std::exit(1);
  }
  if (run.options.on('B')) ask_install_directory(run.options.target_directory);
  if (run.extracting) start_temporary_folder(run);
  // A secured archive is checked before any entry is read, unless switch s skips the check.
  check_envelope(run.archive_stream, run.marks, run.options.on('S'), run.envelope);

  process_entries(run);
  apply_folder_permissions(run.output, run.options.target_directory.size());

  print_summary(run.totals, run.progress.command_mode);
  run.archive_stream.close();
  name_signer(run.envelope);
  if (run.options.on('D')) {
    progress.command_mode = '-';
    show_progress(progress, 0);
  }
}

}  // namespace

int program_entry(int argc, char** argv) {
  // Before anything is opened: a closed standard input would otherwise be whatever the program
  // opens first.
  open_missing_standard_descriptors();
  take_utf8_arguments(argc, argv);
  build_crc_table();
  RunState& run = run_state();
  discard_partial_output(run.output);
  run.options.target_directory.clear();
  run.options.password.clear();
  ProgramIdentity& identity = program_identity();
  identity.program_path = find_program_path(argc > 0 ? argv[0] : nullptr);
  size_t cut = identity.program_path.rfind('\\');
  identity.program_name =
      cut == std::string::npos ? identity.program_path : identity.program_path.substr(cut + 1);
  std::atexit(exit_cleanup);
  install_break_handler();
  // --version alone names the release and the licence; beside other arguments it is parsed as
  // every argument is, and reads as the bad switch it always was.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("roriza %s\n%s", RORIZA_RELEASE, LICENCE_LINES);
    return 0;
  }
  run.options.switch_char = '\0';
  for (int i = 1; i < argc; ++i) parse_argument(run.options, argv[i]);
  run.options.arguments_given = argc > 1;
  if (run.options.help) {
    print_banner(identity.program_name);
    print_usage();
    print_setup_help(run, identity.program_path);
    return 0;
  }
  run_archive(run);
  if (run.totals.error_count > 0) fatal_error("Found %5d error(s)!", run.totals.error_count);
  // A standard output closed before the end loses the last lines: that run did not succeed.
  std::fflush(stdout);
  poll_break();
  return run_setup_step(run);
}

}  // namespace roriza
