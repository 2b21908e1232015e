// The record of a look (file_info.h) made of what stat tells, for the POSIX files of the
// platform layer alone.
#pragma once

#include <sys/stat.h>

#include "platform/file_info.h"

namespace roriza {

FileInfo file_info_of(const struct stat& status);

}  // namespace roriza
