// Turning the files and folders named on the packer's command line into archive entries. The
// walk visits folders depth first in bytewise name order, one folder at a time through its open
// descriptor, and returns paths with their metadata and the way to reach each again, never file
// contents; it opens nothing but folders (special files are only looked at).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace roriza {

// A folder the walk went through, as it found it. Its files are read through it: reached again
// from the folder named on the command line, one component at a time without following a link
// (but where the walk followed one), and only while each is still the folder the walk saw.
struct WalkedFolder {
  std::shared_ptr<const WalkedFolder> parent;  // null for a folder named on the command line
  std::string name;       // its name in the parent; for a named folder the path it is read from
  bool followed = false;  // a link in its place is followed (a named folder, --dereference)
  struct stat info = {};
};

// Where an input's data is read, as the walk found it: `name` in `folder`, or the path `name`
// where `folder` is null (an input named on the command line). A link in that place is followed
// only with `follow`, and the file opened there must be the one the walk saw (its device and
// inode). A link to a file inside the inputs is read from the place of the file it leads to.
struct InputSource {
  bool walked = false;  // false: no walk behind it, the input's path is opened as it is
  std::shared_ptr<const WalkedFolder> folder;
  std::string name;
  bool follow = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;  // the permissions and the modification time the walk saw
  time_t mtime = 0;
};

struct InputFile {
  std::string host_path;    // where it is read from, as messages name it
  std::string stored_name;  // its name in the archive, '/' between folders
  bool directory = false;
  struct stat info = {};  // of the file itself, or of what a followed link leads to
  InputSource source = {};
};

struct WalkOptions {
  bool store_paths = true;  // false: files under their own names only, no folder entries
  // Links to folders are followed (a loop is refused), and links to files outside the inputs
  // are packed as those files.
  bool dereference = false;
  std::string output_path;  // refused when it lies inside a folder of the inputs
  std::string base_folder;  // relative inputs are read from here (their names stay as given)
  // Names (with their folders, as stored with paths) matching one of these are left out, a
  // folder with everything in it, before anything is asked of the file system about them.
  std::vector<std::string> exclude_globs;
  // The self-extractor's file system matches every letter without regard to case (Windows),
  // not a to z alone (name_clashes.h).
  bool every_letter_case = false;
};

// Collects the inputs in order, each folder as a directory entry followed by its contents.
// A name is the input as given, made relative like tar does (a leading '/' and everything up to
// a last ".." left out), then '/' and the names below it. A link named on the command line
// stands for what it leads to. Below a named folder, a link to a file stands for the file when
// the file lies inside the inputs (a file the walk reaches too); a link to a file outside them
// is left out with a warning unless `dereference`. A link to a folder, FIFOs, sockets, devices
// and links that lead nowhere are left out with a warning naming them. So is a folder that is
// no longer the one looked at when it is opened (changed while the walk runs). Names matching
// an exclusion are passed over unlooked at. False with `error` set when an input cannot be
// read, when two inputs would get names the self-extractor takes for one another
// (name_clashes.h), or when the output would lie inside an input folder. `left_out` is set when an
// input named on the command line is not packed, or a folder changed under the walk: the run's exit
// code is then 1.
bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error, bool& left_out);
// Called, where set, with an input's path just before the walk opens it as a folder and before
// its file is opened to be read: the tests' own way to change the tree in between, as a race
// would. The programs never set it.
extern void (*input_open_test_hook)(const std::string& host_path);

// The same, for a caller that does not ask what was left out.
bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error);

}  // namespace roriza
