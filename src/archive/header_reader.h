// The header reader: finds the archive behind the program's load image and decodes each header
// block into ArchiveHeader after checking its CRC-32. It never reads or writes outside its
// buffers whatever the bytes hold; failures come back as a ReadStatus for the caller to report.
#pragma once

#include <cstdint>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"

namespace roriza {

enum class ReadStatus {
  ok,           // a header was read
  end_marker,   // the end marker was read
  bad_header,   // "Bad archive header"
  header_crc,   // "Header data error"
  read_failed,  // "Can't read file!  Damaged file?"
};

// The message a failed status ends the run with.
const char* read_status_message(ReadStatus status);

// The raw basic header of the block being read.
struct HeaderBuffer {
  uint8_t bytes[HEADER_LIMIT];
};

// Positions the stream at the end of the load image: by the executable's own headers for an ELF
// or a PE executable, else by the page counts of a DOS executable header.
ReadStatus seek_to_image_end(ArchiveStream& stream);

// Searches from the current position for a main header that passes its CRC test, up to SCAN_END.
// On success the stream stands at the mark and the result is its position; otherwise the result
// is SCAN_END or more. `status` becomes read_failed when the file ended during the search.
uint64_t locate_archive(ArchiveStream& stream, HeaderBuffer& buffer, ReadStatus& status);

// Reads the header block at the current position. `main_header` enables the secured bit.
ReadStatus load_header(ArchiveStream& stream, HeaderBuffer& buffer, ArchiveHeader& header,
                       bool main_header, ArchiveMarks& marks);

// Decodes a basic header of `size` bytes already checked by its CRC (exposed for tests).
void decode_basic_header(const uint8_t* bytes, uint16_t size, ArchiveHeader& header);

// Moves the stream past what remains of the entry's data.
bool skip_entry_data(ArchiveStream& stream, const ArchiveHeader& header);

// "%04u-%02u-%02u %02u:%02u:%02u" of a DOS date-time; `text` holds at least 20 bytes.
void format_date_time(char* text, uint32_t date_time);

void strip_high_bits(char* text);

}  // namespace roriza
