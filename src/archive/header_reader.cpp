#include "archive/header_reader.h"

#include <cstdio>
#include <cstring>

#include "archive/crc32.h"
#include "archive/extended_record.h"
#include "archive/host_image.h"
#include "platform/dos_path.h"

namespace roriza {

const char* read_status_message(ReadStatus status) {
  switch (status) {
    case ReadStatus::bad_header:
      return "Bad archive header";
    case ReadStatus::header_crc:
      return "Header data error";
    case ReadStatus::read_failed:
      return "Can't read file!  Damaged file?";
    default:
      return "";
  }
}

namespace {

// Little-endian reads that treat the end of the file as a failure.
bool stream_word(ArchiveStream& stream, uint16_t& value) {
  int lo = stream.read_byte();
  int hi = stream.read_byte();
  if (lo < 0 || hi < 0) return false;
  value = static_cast<uint16_t>(lo | (hi << 8));
  return true;
}

bool stream_long(ArchiveStream& stream, uint32_t& value) {
  uint16_t lo;
  uint16_t hi;
  if (!stream_word(stream, lo) || !stream_word(stream, hi)) return false;
  value = lo | (static_cast<uint32_t>(hi) << 16);
  return true;
}

// Reads `size` basic header bytes and their stored CRC; true when the CRC matches. A short read
// is not an error here: the CRC read behind it meets the end of the file.
ReadStatus read_checked_block(ArchiveStream& stream, HeaderBuffer& buffer, uint16_t size) {
  size_t got = stream.read_block(buffer.bytes, size);
  uint32_t reg = CRC_START;
  crc_update_block(reg, buffer.bytes, got);
  uint32_t stored;
  if (got < size || !stream_long(stream, stored)) return ReadStatus::read_failed;
  return stored == ~reg ? ReadStatus::ok : ReadStatus::header_crc;
}

// Copies a NUL-terminated text that begins at `from` but may not be terminated before `to`;
// the copy stops at the capacity. Returns the offset just behind the stored text's NUL.
size_t copy_text(const uint8_t* bytes, size_t from, size_t to, char* dst, size_t capacity) {
  size_t end = from;
  while (end < to && bytes[end] != 0) ++end;
  size_t length = end - from;
  if (length > capacity - 1) length = capacity - 1;
  if (length > 0) std::memcpy(dst, bytes + from, length);
  dst[length] = '\0';
  return end < to ? end + 1 : to;
}

// The facts of a record that belong to its header: permissions to an entry's, the setup to the
// main header's.
void take_record(const ExtendedRecord& record, ArchiveHeader& header, bool main_header,
                 ArchiveMarks& marks) {
  if (main_header) {
    marks.setup_command = record.setup_command;
    marks.temporary_folder = record.temporary_folder;
  } else {
    header.has_permissions = record.has_permissions;
    header.permission_bits = record.permissions;
  }
}

}  // namespace

void strip_high_bits(char* text) {
  for (; *text != '\0'; ++text) *text = static_cast<char>(*text & 0x7F);
}

void format_date_time(char* text, uint32_t date_time) {
  unsigned year = (date_time >> 25) + 1980;
  unsigned month = (date_time >> 21) & 0x0F;
  unsigned day = (date_time >> 16) & 0x1F;
  unsigned hour = (date_time >> 11) & 0x1F;
  unsigned minute = (date_time >> 5) & 0x3F;
  unsigned second = (date_time & 0x1F) * 2;
  std::snprintf(text, 20, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
}

ReadStatus seek_to_image_end(ArchiveStream& stream) {
  uint64_t end;
  if (host_executable_image_end(stream, end) || pe_image_end(stream, end))
    return stream.seek(end) ? ReadStatus::ok : ReadStatus::read_failed;
  // A DOS executable header: the byte count of the last 512-byte page and the page count.
  uint16_t last_page;
  uint16_t pages;
  if (!stream.seek(2) || !stream_word(stream, last_page) || !stream_word(stream, pages))
    return ReadStatus::read_failed;
  uint32_t last = last_page == 0 ? 512u : last_page;
  uint32_t image_end = (static_cast<uint32_t>(pages) - 1u) * 512u + last;
  return stream.seek(image_end) ? ReadStatus::ok : ReadStatus::read_failed;
}

uint64_t locate_archive(ArchiveStream& stream, HeaderBuffer& buffer, ReadStatus& status) {
  status = ReadStatus::ok;
  uint64_t p = stream.tell();
  for (;;) {
    if (p >= SCAN_END) return p;
    stream.seek(p);
    int c = stream.read_byte();
    if (c < 0) {
      status = ReadStatus::read_failed;
      return p;
    }
    // Each byte is read once; c is always the byte at p.
    bool found = false;
    while (p < SCAN_END) {
      int next = stream.read_byte();
      if (next < 0) {
        status = ReadStatus::read_failed;
        return p;
      }
      if (c == HEADER_MARK_FIRST && next == HEADER_MARK_SECOND) {
        found = true;
        break;
      }
      c = next;
      ++p;
    }
    if (!found) return p;
    uint16_t size;
    if (!stream_word(stream, size)) {
      status = ReadStatus::read_failed;
      return p;
    }
    if (size <= HEADER_LIMIT) {
      ReadStatus block = read_checked_block(stream, buffer, size);
      if (block == ReadStatus::read_failed) {
        status = block;
        return p;
      }
      if (block == ReadStatus::ok) {
        stream.seek(p);
        return p;
      }
    }
    ++p;  // rejected: resume one byte after the candidate's first byte
  }
}

void decode_basic_header(const uint8_t* bytes, uint16_t size, ArchiveHeader& header) {
  // The fixed part is decoded at fixed offsets; the caller guarantees 28 bytes are present.
  header.basic_header_size = size;
  header.fixed_part_size = bytes[field::FIXED_PART_SIZE];
  header.maker_version = bytes[field::MAKER_VERSION];
  header.needed_version = bytes[field::NEEDED_VERSION];
  header.host_system = bytes[field::HOST_SYSTEM];
  header.header_flags = bytes[field::HEADER_FLAGS];
  header.pack_method = bytes[field::PACK_METHOD];
  header.entry_type = bytes[field::ENTRY_TYPE];
  header.garble_modifier = bytes[field::GARBLE_MODIFIER];
  header.date_time = get_le32(bytes + field::DATE_TIME);
  header.compressed_size = static_cast<int32_t>(get_le32(bytes + field::COMPRESSED_SIZE));
  header.original_size = static_cast<int32_t>(get_le32(bytes + field::ORIGINAL_SIZE));
  header.entry_crc = get_le32(bytes + field::ENTRY_CRC);
  header.name_part_offset = get_le16(bytes + field::NAME_PART_OFFSET);
  header.file_attributes = get_le16(bytes + field::FILE_ATTRIBUTES);

  // A name or comment that is not terminated inside the basic header ends at its last byte; a
  // name that would begin beyond the header is empty, and so is the comment behind it.
  size_t name_start = header.fixed_part_size < size ? header.fixed_part_size : size;
  size_t comment_start =
      copy_text(bytes, name_start, size, header.entry_name, sizeof header.entry_name);
  if (header.host_system != HOST_MSDOS) strip_high_bits(header.entry_name);
  if (header.header_flags & FLAG_SLASH_SEPARATOR) to_backslashes(header.entry_name);
  size_t name_length = std::strlen(header.entry_name);
  header.name_part_start = static_cast<uint16_t>(
      header.name_part_offset < name_length ? header.name_part_offset : name_length);
  header.garbled = (header.header_flags & FLAG_GARBLED) != 0;

  copy_text(bytes, comment_start, size, header.entry_comment, sizeof header.entry_comment);
  if (header.host_system != HOST_MSDOS) strip_high_bits(header.entry_comment);
}

ReadStatus load_header(ArchiveStream& stream, HeaderBuffer& buffer, ArchiveHeader& header,
                       bool main_header, ArchiveMarks& marks) {
  uint16_t mark;
  if (!stream_word(stream, mark)) return ReadStatus::read_failed;
  if (mark != HEADER_MARK) return ReadStatus::bad_header;
  uint16_t size;
  if (!stream_word(stream, size)) return ReadStatus::read_failed;
  if (size == 0) return ReadStatus::end_marker;
  if (size > HEADER_LIMIT) return ReadStatus::bad_header;
  ReadStatus block = read_checked_block(stream, buffer, size);
  if (block != ReadStatus::ok) return block;
  // A block too short for the fixed part cannot describe an entry.
  if (size < FIXED_PART_BYTES) return ReadStatus::bad_header;
  decode_basic_header(buffer.bytes, size, header);
  if (main_header && (header.header_flags & FLAG_SECURED)) {
    marks.archive_secured = true;
    marks.envelope_position = get_le32(buffer.bytes + field::ENTRY_CRC);
  }
  // Extended headers: size word, data, 4-byte CRC, until a size of 0. The first that is an
  // extended record of this system's own is read; every other is skipped unread.
  header.has_permissions = false;
  header.permission_bits = 0;
  bool record_found = false;
  uint16_t extended;
  if (!stream_word(stream, extended)) return ReadStatus::read_failed;
  while (extended != 0) {
    if (!record_found && extended >= RECORD_MIN_SIZE && extended <= HEADER_LIMIT) {
      // The basic header is decoded: its buffer takes the candidate. The CRC behind it is the
      // format's; the record carries its own.
      if (stream.read_block(buffer.bytes, extended) != extended || !stream.skip(4))
        return ReadStatus::read_failed;
      ExtendedRecord record;
      record_found = read_extended_record(buffer.bytes, extended, record);
      if (record_found) take_record(record, header, main_header, marks);
    } else if (!stream.skip(static_cast<uint64_t>(extended) + 4)) {
      return ReadStatus::read_failed;
    }
    if (!stream_word(stream, extended)) return ReadStatus::read_failed;
  }
  return ReadStatus::ok;
}

bool skip_entry_data(ArchiveStream& stream, const ArchiveHeader& header) {
  // The count is left as it is: the display program's end mark shows it.
  if (header.compressed_size <= 0) return true;
  return stream.skip(static_cast<uint64_t>(header.compressed_size));
}

}  // namespace roriza
