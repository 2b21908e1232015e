// The end of a self-extracting module's load image, where the archive appended behind it begins
// exactly: for ELF the furthest byte that the file's program headers, section headers or their
// tables describe; for a Windows (PE) executable the end of the last section's raw data, the
// first byte the loader does not map (a certificate table appended by signing lies further on).
#pragma once

#include <cstdint>

#include "archive/archive_stream.h"

namespace roriza {

// True when the stream holds an ELF file; `end` then receives where its described content ends.
// The stream position is left undefined.
bool host_executable_image_end(ArchiveStream& stream, uint64_t& end);
// True when the stream holds a PE executable (a DOS header whose e_lfanew leads to "PE\0\0"
// and a section table that lies in the file); `end` then receives the furthest end of a
// section's raw data, at least the end of the headers. The stream position is left undefined.
bool pe_image_end(ArchiveStream& stream, uint64_t& end);

}  // namespace roriza
