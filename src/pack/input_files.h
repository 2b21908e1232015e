// Turning the files and folders named on the packer's command line into archive entries: a
// folder becomes a directory entry followed by its contents, depth first in name order; names
// are stored with '/' separators relative to the folder that holds the named input.
#pragma once

#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace roriza {

struct InputFile {
  std::string host_path;    // where it is read from
  std::string stored_name;  // its name in the archive
  bool directory = false;
};

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& host_path, std::vector<uint8_t>& bytes);

// Collects the inputs; false with `error` set when one cannot be read.
bool collect_inputs(const std::vector<std::string>& inputs, std::vector<InputFile>& files,
                    std::string& error);

// The entry of one input: its header fields from the file's metadata and its data stored or
// compressed by `method` (0 to 3; a method that would not shrink the data stores it).
bool make_entry(const InputFile& input, int method, ArchiveEntry& entry, std::string& error);

}  // namespace roriza
