/*
 * Builds an archive in memory as one growing byte vector. write_archive drives the work:
 * basic_header_bytes serializes a header's fields, and append_header_block frames those bytes with
 * mark, size and CRC-32. An entry's data follows its header block directly, and the end marker
 * comes last. Apart from the CRC table, no state is kept between calls.
 */
#include "pack/archive_writer.h"

#include "archive/crc32.h"

namespace roriza {

uint32_t crc32_of(const uint8_t* data, size_t size) {
  // The comma expression runs build_crc_table as part of initializing a function-local static,
  // which happens once even when several threads arrive together, so the table is ready before the
  // first update.
  static const bool table_ready = (build_crc_table(), true);
  (void)table_ready;
  uint32_t reg = CRC_START;
  crc_update_block(reg, data, size);
  return ~reg;
}

std::vector<uint8_t> basic_header_bytes(const HeaderFields& f) {
  // The buffer holds at least FIXED_PART_BYTES while the fields are stored, so even a declared
  // size of 0 leaves room for the indexed writes; the resize below then cuts it to the declared
  // size.
  size_t fixed = f.fixed_part_size > FIXED_PART_BYTES ? f.fixed_part_size : FIXED_PART_BYTES;
  std::vector<uint8_t> bytes(fixed, 0);
  bytes[field::FIXED_PART_SIZE] = f.fixed_part_size;
  bytes[field::MAKER_VERSION] = f.maker_version;
  bytes[field::NEEDED_VERSION] = f.needed_version;
  bytes[field::HOST_SYSTEM] = f.host_system;
  bytes[field::HEADER_FLAGS] = f.header_flags;
  bytes[field::PACK_METHOD] = f.pack_method;
  bytes[field::ENTRY_TYPE] = f.entry_type;
  bytes[field::GARBLE_MODIFIER] = f.garble_modifier;
  put_le32(&bytes[field::DATE_TIME], f.date_time);
  put_le32(&bytes[field::COMPRESSED_SIZE], f.compressed_size);
  put_le32(&bytes[field::ORIGINAL_SIZE], f.original_size);
  put_le32(&bytes[field::ENTRY_CRC], f.entry_crc);
  put_le16(&bytes[field::NAME_PART_OFFSET], f.name_part_offset);
  put_le16(&bytes[field::FILE_ATTRIBUTES], f.file_attributes);
  // A declared fixed size below the decoded part puts the name on top of the fixed fields.
  bytes.resize(f.fixed_part_size);
  bytes.insert(bytes.end(), f.name.begin(), f.name.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), f.comment.begin(), f.comment.end());
  bytes.push_back(0);
  return bytes;
}

namespace {
void append_le16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

void append_header_block(std::vector<uint8_t>& out, const std::vector<uint8_t>& basic_header,
                         const std::vector<std::vector<uint8_t>>& extended_headers) {
  append_le16(out, HEADER_MARK);
  // The size counts the basic header alone, without the mark, this field or the CRC behind it.
  append_le16(out, static_cast<uint16_t>(basic_header.size()));
  out.insert(out.end(), basic_header.begin(), basic_header.end());
  append_le32(out, crc32_of(basic_header.data(), basic_header.size()));
  for (const std::vector<uint8_t>& extended : extended_headers) {
    append_le16(out, static_cast<uint16_t>(extended.size()));
    out.insert(out.end(), extended.begin(), extended.end());
    append_le32(out, crc32_of(extended.data(), extended.size()));
  }
  // A 0 where the next extended header's size would stand ends the list.
  append_le16(out, 0);
}

void append_end_marker(std::vector<uint8_t>& out) {
  append_le16(out, HEADER_MARK);
  append_le16(out, 0);
}

std::vector<uint8_t> write_archive(const HeaderFields& main_header,
                                   const std::vector<ArchiveEntry>& entries) {
  std::vector<uint8_t> out;
  append_header_block(out, basic_header_bytes(main_header), main_header.extended_headers);
  for (const ArchiveEntry& entry : entries) {
    // Works on a copy, so the caller's entry stays as it was while the written header takes its
    // compressed size from the data.
    HeaderFields fields = entry.fields;
    fields.compressed_size = static_cast<uint32_t>(entry.data.size());
    std::vector<std::vector<uint8_t>> extended = fields.extended_headers;
    extended.insert(extended.end(), entry.extended_headers.begin(), entry.extended_headers.end());
    append_header_block(out, basic_header_bytes(fields), extended);
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  append_end_marker(out);
  return out;
}

ArchiveEntry stored_entry(const std::string& name, const std::vector<uint8_t>& data,
                          uint32_t date_time) {
  ArchiveEntry entry;
  entry.fields.name = name;
  size_t slash = name.find_last_of('/');
  // The last path part starts behind the last slash: "dir/a.txt" has it at 3 and gives 4, a name
  // without one gives 0.
  entry.fields.name_part_offset = static_cast<uint16_t>(slash == std::string::npos ? 0 : slash + 1);
  entry.fields.date_time = date_time;
  entry.fields.original_size = static_cast<uint32_t>(data.size());
  entry.fields.entry_crc = crc32_of(data.data(), data.size());
  entry.fields.file_attributes = ATTR_ARCHIVE;
  entry.data = data;
  return entry;
}

}  // namespace roriza
