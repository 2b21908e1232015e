// Turning the files and folders named on the packer's command line into archive entries. The
// walk visits folders depth first in bytewise name order and returns paths with their metadata
// only, never file contents; it opens nothing but folders (special files are only looked at).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace roriza {

struct InputFile {
  std::string host_path;    // where it is read from
  std::string stored_name;  // its name in the archive, '/' between folders
  bool directory = false;
  struct stat info = {};  // of the file itself, or of what a followed link leads to
};

struct WalkOptions {
  bool store_paths = true;   // false: files under their own names only, no folder entries
  bool dereference = false;  // links to folders are followed (a loop is refused)
  std::string output_path;   // refused when it lies inside a folder of the inputs
  std::string base_folder;   // relative inputs are read from here (their names stay as given)
};

// Collects the inputs in order, each folder as a directory entry followed by its contents.
// A name is the input as given, made relative like tar does (a leading '/' and everything up to
// a last ".." left out), then '/' and the names below it. A link to a file stands for the file;
// a link to a folder, FIFOs, sockets, devices and links that lead nowhere are left out with a
// warning naming them. False with `error` set when an input cannot be read, when two inputs
// would get the same name, or when the output would lie inside an input folder.
bool collect_inputs(const std::vector<std::string>& inputs, const WalkOptions& options,
                    std::vector<InputFile>& files, std::vector<std::string>& warnings,
                    std::string& error);

}  // namespace roriza
