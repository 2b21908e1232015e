// The private temporary folder of a run: made new, for its owner alone (mode 0700), under
// $TMPDIR when that names an absolute folder, else /tmp; removed with everything in it. The
// removal follows no link and stays inside the folder the run made: it checks that the name
// still leads to that folder, and passes over anything of another file system mounted in it.
#pragma once

#include <cstdint>
#include <string>

namespace roriza {

struct PrivateFolder {
  std::string path;  // the host path, absolute, without a separator at its end; empty: none
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Makes a new private folder; false (with `folder.path` empty) when none could be made.
bool make_private_folder(PrivateFolder& folder);
// Removes the folder and everything in it, then forgets it; true when it is gone.
bool remove_private_folder(PrivateFolder& folder);

}  // namespace roriza
