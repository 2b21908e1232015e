// The output file being written: its descriptor and its name from just before the open until
// the file is complete, so that whatever ends the run, the exit-time clean-up can close and
// delete a partly written file. At most one output file is open at a time.
//
// The data goes to a new file beside the output path, which takes the output path's place only
// when it is complete: an existing file stays as it was until then, so a break or a fatal error
// in the middle of an entry never costs the user the old file.
#pragma once

#include <string>

namespace roriza {

struct OutputState {
  int output_fd = -1;
  std::string output_name;       // the DOS-style path as shown; empty when no file is in making
  std::string output_host_path;  // the file being written on disk, deleted if left incomplete
  std::string final_host_path;   // where it goes once complete
};

// Opens the output file for `dos_path`: a new file beside it, or when the folder allows no new
// file but the output path itself is writable, the output path truncated. Sets output_name and
// the paths. False, with everything cleared, when the file cannot be opened (no such folder,
// the path is a directory, no write permission).
bool open_output_file(OutputState& output, const std::string& dos_path);
// Closes the file and puts it in the output path's place. False when either failed; the file
// is then still named for the clean-up.
bool complete_output_file(OutputState& output);
// Forgets a completed file: output_name and the paths are cleared.
void clear_output_name(OutputState& output);
// Closes an open output file and deletes the incomplete file that is being written.
void discard_partial_output(OutputState& output);

}  // namespace roriza
