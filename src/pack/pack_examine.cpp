#include "pack/pack_examine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/crc32.h"
#include "archive/header_reader.h"
#include "envelope/envelope_check.h"
#include "extract/entry_run.h"
#include "extract/extraction.h"
#include "extract/listing.h"
#include "extract/output_state.h"
#include "pack/pack_options.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"
#include "services/run_options.h"

namespace roriza {

namespace {

[[noreturn]] void fail(ReadStatus status) {
  fatal_error("%s", read_status_message(status));
}

int refuse(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", PACK_PROGRAM_NAME, shown_name(path + reason).c_str());
  return 1;
}

// Puts the stream at the main header; false when the file holds none. A plain archive begins
// with a header mark; anything else is an executable (ELF or DOS) with the archive behind its
// load image, searched for there as the self-extractor does.
bool find_main_header(ArchiveStream& stream, HeaderBuffer& buffer) {
  int first = stream.read_byte();
  int second = stream.read_byte();
  ReadStatus status = ReadStatus::ok;
  if (first == HEADER_MARK_FIRST && second == HEADER_MARK_SECOND) {
    if (!stream.seek(0)) return false;
  } else if (seek_to_image_end(stream) != ReadStatus::ok) {
    return false;
  }
  // The search ends at the end of the file, or where the self-extractor stops searching and
  // reads the header in place (at once behind an ELF image): a header mark must stand there.
  const uint64_t at = locate_archive(stream, buffer, status);
  if (status != ReadStatus::ok || !stream.seek(at)) return false;
  first = stream.read_byte();
  second = stream.read_byte();
  return first == HEADER_MARK_FIRST && second == HEADER_MARK_SECOND && stream.seek(at);
}

}  // namespace

int examine_archive(const ExamineRequest& request) {
  build_crc_table();
  // The archive is read with seeks, which a folder, a FIFO or a device does not take.
  struct stat about;
  if (::stat(request.path.c_str(), &about) == 0 && !S_ISREG(about.st_mode))
    return refuse(request.path, S_ISDIR(about.st_mode) ? ": is a folder" : ": not a regular file");
  ArchiveStream stream;
  if (!stream.open(request.path))
    return refuse(request.path, std::string(": ") + std::strerror(errno));
  HeaderBuffer buffer;
  if (!find_main_header(stream, buffer)) return refuse("no archive found in ", request.path);
  // Failures from here on end the run as they end the self-extractor's, on standard output
  // after the lines that came before them, without its banner.
  ProgramIdentity& identity = program_identity();
  identity.program_path = request.path;
  identity.banner_printed = true;
  std::printf("Processing archive: %s\n", shown_name(request.path).c_str());

  ArchiveHeader header;
  ArchiveMarks marks;
  ReadStatus status = load_header(stream, buffer, header, true, marks);
  if (status == ReadStatus::end_marker) fail(ReadStatus::bad_header);
  if (status != ReadStatus::ok) fail(status);
  char date_text[20];
  format_date_time(date_text, header.date_time);
  std::printf("Archive date      : %s\n", date_text);
  print_setup_command(marks);
  print_filtered_text(header.entry_comment);

  RunOptions options;
  if (!request.password.empty()) {
    options.set('G');
    options.password = request.password;
  }
  RunTotals totals;
  ProgressState progress;
  progress.program_path = &identity.program_path;
  progress.header = &header;
  progress.command_mode = request.mode;
  progress.no_indicator = ::isatty(1) == 0;  // the percentage only where someone watches it
  OutputState output;
  EnvelopeState envelope;
  check_envelope(stream, marks, false, envelope);
  int untested = 0;  // garbled entries passed over for want of a password
  for (;;) {
    status = load_header(stream, buffer, header, false, marks);
    if (status == ReadStatus::end_marker) break;
    if (status != ReadStatus::ok) fail(status);
    if (request.mode == 'T') {
      EntryRun run{options, totals, stream, header, progress, output, false};
      int processed = test_entry(run);
      totals.files_processed += processed;
      untested += 1 - processed;
    } else {
      print_listing_line(header, totals, request.verbose, false);
      totals.files_processed += 1;
      if (!skip_entry_data(stream, header)) fail(ReadStatus::read_failed);
    }
  }
  print_summary(totals, request.mode);
  name_signer(envelope);
  if (untested > 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d garbled %s not tested: give the password with --password-file\n",
                 PACK_PROGRAM_NAME, untested, untested == 1 ? "entry was" : "entries were");
  }
  if (totals.error_count > 0) fatal_error("Found %5d error(s)!", totals.error_count);
  return 0;
}

}  // namespace roriza
