// RunState: the run-wide values of one archive run in one record: the options, the totals, the
// archive stream and the current header, the selection list, the progress report and the
// output file. The run sequence owns the one instance; the steps it calls take what they need.
#pragma once

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "archive/header_reader.h"
#include "envelope/envelope_verify.h"
#include "extract/entry_run.h"
#include "extract/output_state.h"
#include "extract/selection.h"
#include "platform/file_info.h"
#include "platform/private_folder.h"
#include "progress/progress.h"
#include "services/run_options.h"

namespace roriza {

struct RunState {
  RunOptions options;
  RunTotals totals;
  ArchiveStream archive_stream;
  HeaderBuffer header_buffer;
  ArchiveHeader header;
  ArchiveMarks marks;
  SelectionList selection;
  ProgressState progress;  // holds command_mode and progress_total
  bool list_verbose = false;
  bool extract_with_paths = false;
  OutputState output;
  EnvelopeState envelope;
  bool extracting = false;    // commands x and e, or none
  std::string setup_program;  // the DOS path the setup program was extracted to in this run
  FileInfo setup_file;        // that file as it was once extracted
  PrivateFolder temporary;    // the run's private folder of a temporary installer, if any

  // What extraction and testing of the current entry use of the run.
  EntryRun entry_run() {
    return EntryRun{options, totals, archive_stream, header, progress, output, extract_with_paths};
  }
};

// The run's one instance, in static storage.
RunState& run_state();

}  // namespace roriza
