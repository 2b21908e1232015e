// The output file being written: its handle and its name from just before the open until
// the file is complete, so that whatever ends the run, the exit-time clean-up can close and
// delete a partly written file. At most one output file is open at a time.
//
// The data goes to a new file beside the output path, which takes the output path's place only
// when it is complete: an existing file stays as it was until then, so a break or a fatal error
// in the middle of an entry never costs the user the old file. Where the system offers unnamed
// files, the new file has no name until it is complete, so that not even a killed run leaves
// a partial file behind. Every step works on the names in
// the folder reached through the output tree, so no symbolic link behind the target directory
// is ever followed: a link in the output path's place is replaced, never written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_info.h"
#include "platform/file_write_ring.h"
#include "platform/output_tree.h"

namespace roriza {

struct OutputState {
  int output_fd = -1;
  std::string output_name;    // the DOS-style path as shown; empty when no file is in making
  int output_folder_fd = -1;  // the folder it is made in (held open by the tree)
  std::string partial_name;   // the file being written there, deleted if left incomplete
  std::string final_name;     // the name it takes once complete
  // The file has no name yet (an unnamed file, where the system offers one): nothing is left
  // of it if the run is killed. It takes final_name once complete, through a name beside it
  // when it replaces a file there.
  bool unnamed = false;
  bool replaces = false;
  // The last completion failed because another program made a file of final_name meanwhile
  // (or, in a folder with the sticky bit, another user put a name of theirs there), which stays
  // as it is; the new file is gone.
  bool name_taken = false;
  Permissions output_mode = 0;  // the permissions the file has now
  OutputTree tree;              // the folders of the run's output paths
  FileWriteRing writer;         // writes the data of output_fd, in the background where it can
  // The folders of directory entries with recorded permissions, as extracted: they are given
  // them at the end of the run, so that a folder without write permission can still be filled.
  std::vector<std::pair<std::string, uint16_t>> folder_permissions;
};

// Opens the output file for `dos_path`, whose first `trusted_length` characters (the target
// directory) may lead through links: a new file beside it, or when the folder allows no new
// file in its place (none at all, or a sticky folder where the name is another user's) but the
// output path itself is a writable regular file of one name only, that file truncated. Sets
// output_name and the names. False, with everything cleared, when the file cannot be opened (no
// such folder, the path is a directory, a special file or a read-only file, a folder on the way
// is a link, or the path is a link that cannot be replaced).
bool open_output_file(OutputState& output, const std::string& dos_path, size_t trusted_length = 0);
// Called, where set, between the look at the output path and its open, with the folder and the
// name looked at: the tests' own way to change the name in between, as a race would. The
// programs never set it.
extern void (*output_open_test_hook)(int folder_fd, const std::string& name);
// Gives the open file its DOS date-time and, when `access_mode` is given (entries from MS-DOS),
// its attributes; when `permission_bits` is given (the entry's record), the permissions of
// those bits less the umask, write bits taken away for read-only; with `executable`, whoever
// may read it may also run it. Failures are ignored.
void set_output_file_metadata(OutputState& output, uint32_t date_time, const uint16_t* access_mode,
                              const uint16_t* permission_bits, bool executable);
// Notes the folder of a directory entry, just made, with its recorded permissions, and gives it
// them at once with every permission of its owner added: the run can fill it, and no one else
// gets more than was packed, also when the run ends before its last entry.
void note_folder_permissions(OutputState& output, const std::string& dos_path,
                             size_t trusted_length, uint16_t permission_bits);
// Gives the folders noted in folder_permissions their permissions, the deepest first, and
// forgets them. The first `trusted_length` characters of each path may lead through links, as
// at their extraction; behind them no link is followed. Failures are ignored.
void apply_folder_permissions(OutputState& output, size_t trusted_length);
// Closes the file and puts it in the output path's place. False when either failed; the file
// is then still named for the clean-up, or gone, with name_taken set where the name was taken
// meanwhile.
bool complete_output_file(OutputState& output);
// Forgets a completed file: output_name and the names are cleared.
void clear_output_name(OutputState& output);
// Closes an open output file and deletes the incomplete file that is being written.
void discard_partial_output(OutputState& output);

}  // namespace roriza
