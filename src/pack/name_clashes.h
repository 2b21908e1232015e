// Names that the self-extractor would take for one another. It matches names without regard to
// case (a to z as A to Z), as DOS does, so two entries whose stored names differ only in case,
// or a file whose name is, but for case, a folder another entry lies in, would be written one
// over the other. The packer refuses them, as it refuses a name stored twice.
#pragma once

#include <string>
#include <vector>

#include "pack/input_files.h"

namespace roriza {

// False with `error` naming both inputs when two of files[first, end) are stored under names
// equal without regard to case (the same name twice included), or when a file's name equals,
// without regard to case, that of a folder another name lies in. With `every_letter`, for a
// self-extractor on Windows, whose file system matches names so, case is that of every letter
// (é as É, and so on), not of a to z alone.
bool check_name_clashes(const std::vector<InputFile>& files, size_t first, std::string& error,
                        bool every_letter = false);

}  // namespace roriza
