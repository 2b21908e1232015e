#include "pack/pack_seal.h"

#include <vector>

namespace roriza {

OutputSeal::OutputSeal(ArchiveOutput& out, std::string signer_text)
    : out_(out), signer_text_(std::move(signer_text)) {
  out_.add_observer(&feed_);
}

void OutputSeal::begin(HeaderFields& main_header) {
  main_header.header_flags |= FLAG_SECURED;
  main_header.file_attributes = static_cast<uint16_t>(ENVELOPE_SIZE);
  main_header_at_ = out_.position();
  out_.hold();
}

bool OutputSeal::finish(HeaderFields& main_header, std::string& error) {
  const uint64_t envelope_position = out_.position();
  if (envelope_position > UINT32_MAX) {
    error = "a sealed file must be smaller than 4 GiB: the envelope's position is 32-bit";
    return false;
  }
  main_header.entry_crc = static_cast<uint32_t>(envelope_position);
  main_header.original_size = static_cast<uint32_t>(envelope_position - main_header_at_);
  std::vector<uint8_t> block;
  append_header_block(block, basic_header_bytes(main_header), main_header.extended_headers);
  if (!out_.patch(main_header_at_, block.data(), block.size()) || !out_.release()) {
    error = out_.error().empty() ? "cannot seal the output" : out_.error();
    return false;
  }
  if (feed_.sealer.bytes_fed() != envelope_position) {
    error = "the sealer did not see every byte of the output";
    return false;
  }
  EnvelopeRecord record = feed_.sealer.finish(signer_text_);
  if (!out_.write(record.data(), record.size())) {
    error = out_.error();
    return false;
  }
  return true;
}

}  // namespace roriza
