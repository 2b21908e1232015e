// Listing and testing an archive from the packer: a plain archive, a self-extractor, or an
// archive behind a DOS executable, read and decoded by the self-extractor's own code (never by
// running it), with the self-extractor's listing lines, test verdicts and summary.
#pragma once

#include <string>

namespace roriza {

struct ExamineRequest {
  std::string path;      // the archive or self-extractor
  char mode = 'L';       // 'L' lists, 'T' tests
  bool verbose = false;  // the full listing form, with paths, comments and hosts
  std::string password;  // unscrambles garbled entries when not empty
};

// Lists or tests the archive on standard output. The result is the exit code: 0 when the
// archive was read to its end and no entry failed, 1 otherwise.
int examine_archive(const ExamineRequest& request);

}  // namespace roriza
