// Opening the files of the input walk again, where the walk found them: from the folder named on
// the command line down, one folder at a time without following a link the walk did not follow,
// each folder and then the file itself the very one the walk saw (same device and inode).
// Whatever changed in between (a folder or file swapped for a link, a file replaced by another)
// is not read. The folders of the last file stay open for the next, which mostly lies beside it.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pack/input_files.h"

namespace roriza {

class InputOpener {
 public:
  InputOpener() = default;
  ~InputOpener();
  InputOpener(const InputOpener&) = delete;
  InputOpener& operator=(const InputOpener&) = delete;

  // Opens the input `source` (named `host_path` in messages) for reading, its details in `info`:
  // -1 with `error` when it cannot be opened. `changed` is then set when what lies there now is
  // not what the walk saw, so that the entry is left out rather than the run ended.
  int open(const InputSource& source, const std::string& host_path, struct stat& info,
           std::string& error, bool& changed);

 private:
  // The open folder `folder`, reached again from its named folder; -1 when one on the way
  // cannot be opened or is not the one the walk saw (`changed` set then).
  int open_folder(const std::shared_ptr<const WalkedFolder>& folder, bool& changed);
  void close_from(size_t depth);

  // The folders of the last file opened, from its named folder down, each with its descriptor.
  std::vector<std::pair<std::shared_ptr<const WalkedFolder>, int>> chain_;
};

}  // namespace roriza
