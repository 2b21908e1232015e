// The output file being written: its stream and its name from just before the open until the
// file is complete, so that whatever ends the run, the exit-time clean-up can close and delete
// a partly written file. At most one output file is open at a time.
#pragma once

#include <cstdio>
#include <string>

namespace roriza {

struct OutputState {
  std::FILE* output_stream = nullptr;
  std::string output_name;       // the DOS-style path as shown; empty when no file is in making
  std::string output_host_path;  // the same file on disk
};

// Closes an open output file and deletes the one that output_name names.
void discard_partial_output(OutputState& output);

}  // namespace roriza
