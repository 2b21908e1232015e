// EntryRun: the parts of the run that extracting, testing or skipping the current entry uses:
// the options, the totals, the archive stream with the current header, the progress report
// and the output file. The run sequence lends them for each call; nothing here owns them.
#pragma once

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "extract/output_state.h"
#include "progress/progress.h"
#include "services/run_options.h"

namespace roriza {

struct EntryRun {
  const RunOptions& options;
  RunTotals& totals;
  ArchiveStream& archive_stream;
  ArchiveHeader& header;
  ProgressState& progress;  // progress_total is set for each entry with data
  OutputState& output;
  bool extract_with_paths;  // command x: the stored path; command e: the name part alone
};

}  // namespace roriza
