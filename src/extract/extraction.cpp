#include "extract/extraction.h"

#include "run/fatal_error.h"

namespace roriza {

// Interim: entry data is passed over until the data step is joined in.
int extract_entry(RunState& run) {
  if (!skip_entry_data(run.archive_stream, run.header))
    fatal_error("%s", read_status_message(ReadStatus::read_failed));
  return 0;
}

int test_entry(RunState& run) {
  return extract_entry(run);
}

}  // namespace roriza
