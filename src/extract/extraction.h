// Extraction and testing of the current entry: each routine consumes or skips the entry's data
// so that the archive stream stands at the next header when it returns. 1: the entry was
// processed (also when its CRC-32 did not match); 0: it was skipped.
#pragma once

#include "run/run_state.h"

namespace roriza {

int extract_entry(RunState& run);
int test_entry(RunState& run);

}  // namespace roriza
