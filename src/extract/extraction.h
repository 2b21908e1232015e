// Extraction and testing of the current entry: each routine consumes or skips the entry's data
// so that the archive stream stands at the next header when it returns. 1: the entry was
// processed (also when its CRC-32 did not match); 0: it was skipped. A stored name that would
// lead out of the target directory (also through a symbolic link already there), or an output
// path too long to hold, is refused and counted as an error; nothing is written for it.
#pragma once

#include "archive/format.h"
#include "extract/entry_run.h"

namespace roriza {

// The longest output path (target directory and stored name together).
inline constexpr size_t OUTPUT_PATH_LIMIT = NAME_CAPACITY - 1;

int extract_entry(EntryRun& run);
int test_entry(EntryRun& run);
// "Skipped %s\n" with the stored name, then the entry's data is passed over.
void skip_entry(EntryRun& run);
// A garbled entry without switch g: "File is encrypted, " and skipped (-1); otherwise 0.
int skip_garbled_without_password(EntryRun& run);

}  // namespace roriza
