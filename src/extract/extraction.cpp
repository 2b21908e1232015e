#include "extract/extraction.h"

#include <cstdio>
#include <cstring>

#include "archive/header_reader.h"
#include "decode/unscramble.h"
#include "decode/window_decoder.h"
#include "extract/output_rules.h"
#include "extract/output_sink.h"
#include "extract/safe_names.h"
#include "platform/console.h"
#include "progress/progress.h"
#include "services/break_handler.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"

namespace roriza {

namespace {

inline constexpr const char* WRITE_FAILED = "Can't write file!  Disk full?";
inline constexpr unsigned BAD_DATA_PAUSE_SECONDS = 5;

WindowDecoder window_decoder;
uint8_t work_buffer[WORK_BUFFER_SIZE + WORK_BUFFER_SLACK];

// Waits for the output file's bytes before anything more is said about the entry: a failed
// write then comes first, as it would have when each block was written at once.
void finish_output(OutputSink& sink) {
  if (!sink.finish_output()) fatal_error("%s", WRITE_FAILED);
}

void pass_over_rest(EntryRun& run) {
  if (!skip_entry_data(run.archive_stream, run.header))
    fatal_error("%s", read_status_message(ReadStatus::read_failed));
}

void copy_stored_data(EntryRun& run, OutputSink& sink) {
  ArchiveHeader& h = run.header;
  Unscrambler unscrambler;
  unscrambler.start(run.options.password, h.garble_modifier);
  int32_t done = 0;
  sink.show_progress(0);
  while (h.compressed_size > 0) {
    size_t n = static_cast<size_t>(h.compressed_size);
    if (n > WORK_BUFFER_SIZE) n = WORK_BUFFER_SIZE;
    if (run.archive_stream.read_block(work_buffer, n) != n) {
      finish_output(sink);
      fatal_error("%s", read_status_message(ReadStatus::read_failed));
    }
    if (h.garbled) unscrambler.unscramble_block(work_buffer, n);
    if (!sink.write_output_block(work_buffer, n)) fatal_error("%s", WRITE_FAILED);
    h.compressed_size -= static_cast<int32_t>(n);
    done += static_cast<int32_t>(n);
    sink.show_progress(done);
  }
}

void expand_compressed_data(EntryRun& run, OutputSink& sink) {
  DecodeStatus status = expand_entry(window_decoder, run.archive_stream, run.header,
                                     run.options.password, work_buffer, sink);
  if (status == DecodeStatus::write_failed) fatal_error("%s", WRITE_FAILED);
  if (status == DecodeStatus::bad_data) {
    finish_output(sink);
    if (run.header.garbled) {
      std::fflush(stdout);
      wait_seconds(BAD_DATA_PAUSE_SECONDS);
      poll_break();
    }
    fatal_error("Bad file data");
  }
}

// The common data step of extraction and testing: CRC start, the data through the sink, the
// final progress report and the verdict.
void process_entry_data(EntryRun& run, OutputSink& sink) {
  ArchiveHeader& h = run.header;
  sink.start_entry();
  if (run.options.on('K')) std::printf("%10ld bytes, ", static_cast<long>(h.original_size));
  if (h.entry_type != TYPE_DIRECTORY) {
    run.progress.progress_total = h.original_size;
    if (h.pack_method == 0)
      copy_stored_data(run, sink);
    else
      expand_compressed_data(run, sink);
    sink.show_progress(h.original_size);
    finish_output(sink);
  }
  // Bytes the data step did not draw (padding behind compressed data, data behind a directory
  // entry) would otherwise be read as the next header.
  if (h.compressed_size > 0) pass_over_rest(run);
  if (~sink.crc_register() == h.entry_crc) {
    std::printf("OK   \n");
  } else {
    std::printf("Data error!\n");
    run.totals.error_count += 1;
  }
}

// A refusal that is counted as an error: the reason, then the skip.
int refuse_entry(EntryRun& run) {
  skip_entry(run);
  run.totals.error_count += 1;
  return 0;
}

// A stored name that would lead out of the target directory, or through a link already there.
int refuse_unsafe_name(EntryRun& run, const char* stored) {
  std::printf("%s leads outside the target directory, ", shown_name(stored).c_str());
  return refuse_entry(run);
}

}  // namespace

void skip_entry(EntryRun& run) {
  std::printf("Skipped %s\n", shown_name(run.header.entry_name).c_str());
  run.totals.entries_skipped += 1;
  pass_over_rest(run);
}

int skip_garbled_without_password(EntryRun& run) {
  if (!run.header.garbled || run.options.on('G')) return 0;
  std::printf("File is encrypted, ");
  skip_entry(run);
  return -1;
}

int extract_entry(EntryRun& run) {
  ArchiveHeader& h = run.header;
  if (skip_garbled_without_password(run) == -1) return 0;

  const char* stored = run.extract_with_paths ? h.entry_name : h.name_part();
  if (!stored_name_is_safe(stored)) return refuse_unsafe_name(run, stored);
  std::string path = run.options.target_directory + stored;
  if (path.size() > OUTPUT_PATH_LIMIT) {
    std::printf("Output path longer than %d characters, ", static_cast<int>(OUTPUT_PATH_LIMIT));
    return refuse_entry(run);
  }

  int action = decide_output_action(run.options, run.header, path, run.output.tree);
  if (action == ACTION_UNSAFE) return refuse_unsafe_name(run, stored);
  if (action == ACTION_NOT_A_DIRECTORY) return refuse_entry(run);
  if (action != ACTION_WRITE) {
    skip_entry(run);
    return 0;
  }
  const std::string shown_path = shown_name(path);
  bool has_file = h.entry_type != TYPE_DIRECTORY;
  if (has_file && !open_output_file(run.output, path, trusted_length(run.options, path))) {
    std::printf("Can't open %s", shown_path.c_str());
    std::putchar('\n');
    return refuse_entry(run);
  }

  const std::string shown_entry = shown_name(h.entry_name);
  if (path != h.entry_name)
    std::printf("Extracting %-12s to %s, ", shown_entry.c_str(), shown_path.c_str());
  else
    std::printf("Extracting %s, ", shown_entry.c_str());
  if (run.options.on('K')) {
    if (h.host_system != HOST_MSDOS && h.entry_type == TYPE_BINARY)
      std::printf(", Binary file from another OS!\n");
    else
      std::putchar('\n');
    std::printf(h.pack_method != 0 ? "Uncompressing " : "Unstoring     ");
  }

  OutputSink sink(run.output, run.header, run.progress);
  process_entry_data(run, sink);

  if (has_file) {
    // The date-time and attributes go to the open file itself, before it takes its name. The
    // display program may come with the archive: extracted into the current folder, it must be
    // able to run for the reports that follow.
    uint16_t attributes = h.file_attributes;
    uint16_t permissions = h.permission_bits;
    set_output_file_metadata(run.output, h.date_time,
                             h.host_system == HOST_MSDOS ? &attributes : nullptr,
                             h.has_permissions ? &permissions : nullptr,
                             run.options.on('D') && path == DISPLAY_PROGRAM_NAME);
    if (!complete_output_file(run.output)) {
      if (!run.output.name_taken) fatal_error("%s", WRITE_FAILED);
      // Another program made a file of this name while the entry was written unnamed: that
      // file stays, and the entry fails as if the name had been taken before the open.
      clear_output_name(run.output);
      std::printf("Can't open %s", shown_path.c_str());
      std::putchar('\n');
      return refuse_entry(run);
    }
  } else if (action == ACTION_WRITE && h.has_permissions) {
    note_folder_permissions(run.output, path, trusted_length(run.options, path), h.permission_bits);
  }
  clear_output_name(run.output);
  return 1;
}

int test_entry(EntryRun& run) {
  if (skip_garbled_without_password(run) == -1) return 0;
  std::printf("Testing %s\n", shown_name(run.header.entry_name).c_str());
  OutputSink sink(run.output, run.header, run.progress);
  process_entry_data(run, sink);
  return 1;
}

}  // namespace roriza
