// The window decoder: turns one entry's static-Huffman LZ77 stream back into its bytes, through
// a 26624-byte circular window that is handed whole to the output whenever it fills. Any input at
// all either decodes or is refused as bad data; nothing outside the window or tables is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_header.h"
#include "archive/archive_stream.h"
#include "decode/bit_reader.h"
#include "decode/code_tables.h"
#include "decode/entry_output.h"

namespace roriza {

// How far a match copy may write past the match's end.
inline constexpr size_t MATCH_OVERRUN = 32;
// Room the decoder needs behind the window: the window before it, kept as the history of
// matches, and room for a match that crosses the window's end.
inline constexpr size_t WORK_BUFFER_SLACK = WORK_BUFFER_SIZE + MAX_MATCH_LENGTH + MATCH_OVERRUN;

enum class DecodeStatus { ok, bad_data, write_failed };

// The decoder's whole state; fixed storage, reused from entry to entry.
struct WindowDecoder {
  BitReader bits;
  PrecodeTable precode;
  LitlenTable litlen;
  PositionTable position;
  uint16_t block_remaining = 0;  // literal/length symbols left in the current block
};

// Decodes the current entry, whose local header is `header`: reads at most
// header.compressed_size bytes from `stream`, which must stand at the entry's data. Progress goes
// to `output` at the start and before every full window is written; the final report is the
// caller's. On `ok` the stream stands behind the last byte the data needed and
// header.compressed_size counts the entry's bytes left unread.
DecodeStatus expand_entry(WindowDecoder& decoder, ArchiveStream& stream, ArchiveHeader& header,
                          const std::string& password, uint8_t* work_buffer, EntryOutput& output);

}  // namespace roriza
