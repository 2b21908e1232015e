// Sealed self-extractor images for the envelope tests: a stub, an archive whose main header is
// marked as secured and names the envelope's position, and the record the library sealer makes
// for every byte in front of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "envelope/envelope_sealer.h"
#include "pack/archive_writer.h"

namespace roriza::envelope_test {

struct SealedImage {
  std::vector<uint8_t> bytes;  // stub, archive, record
  size_t archive_start = 0;    // where the main header begins
  size_t first_entry = 0;      // where the first local header begins
  uint32_t envelope_position = 0;
};

// The main header of a secured archive: flag, envelope length and the envelope position, with
// the archive's length up to the envelope beside it.
inline HeaderFields secured_main_header(HeaderFields main, uint32_t envelope_position,
                                        uint32_t archive_length) {
  main.header_flags |= FLAG_SECURED;
  main.entry_crc = envelope_position;
  main.original_size = archive_length;
  main.file_attributes = ENVELOPE_SIZE;
  return main;
}

// Seals stub + archive. `position_shift` moves the stored envelope position away from where the
// record really goes (the record is still made for every byte in front of it).
inline SealedImage sealed_image(const std::vector<uint8_t>& stub, const HeaderFields& main,
                                const std::vector<ArchiveEntry>& entries,
                                const std::string& signer_text, int64_t position_shift = 0) {
  const size_t archive_length = write_archive(secured_main_header(main, 0, 0), entries).size();
  SealedImage image;
  image.archive_start = stub.size();
  image.envelope_position =
      static_cast<uint32_t>(static_cast<int64_t>(stub.size() + archive_length) + position_shift);
  HeaderFields secured =
      secured_main_header(main, image.envelope_position, static_cast<uint32_t>(archive_length));
  std::vector<uint8_t> archive = write_archive(secured, entries);
  std::vector<uint8_t> main_block;
  append_header_block(main_block, basic_header_bytes(secured));
  image.first_entry = stub.size() + main_block.size();
  image.bytes = stub;
  image.bytes.insert(image.bytes.end(), archive.begin(), archive.end());
  EnvelopeRecord record = seal_bytes(image.bytes.data(), image.bytes.size(), signer_text);
  image.bytes.insert(image.bytes.end(), record.begin(), record.end());
  return image;
}

}  // namespace roriza::envelope_test
