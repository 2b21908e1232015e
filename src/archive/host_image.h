// The end of the program's load image in the host's own executable format (ELF here): the
// furthest byte that the file's program headers, section headers or their tables describe.
// An archive appended behind the executable begins exactly there.
#pragma once

#include <cstdint>

#include "archive/archive_stream.h"

namespace roriza {

// True when the stream holds an ELF file; `end` then receives where its described content ends.
// The stream position is left undefined.
bool host_executable_image_end(ArchiveStream& stream, uint64_t& end);

}  // namespace roriza
