/*
 * Builds the record in one pass over the file. update() holds back the first 4096 bytes until they
 * can be blanked and digested, and digests the rest as it comes. finish() works on copies, so it
 * leaves the running digest and the held head unchanged.
 */
#include "envelope/envelope_sealer.h"

#include <cstring>

#include "archive/crc32.h"
#include "archive/format.h"

namespace roriza {

std::string signer_text_refusal(std::string_view signer_text) {
  if (signer_text.size() > SIGNER_TEXT_SIZE)
    return "the signer text has " + std::to_string(signer_text.size()) +
           " bytes; the envelope holds at most " + std::to_string(SIGNER_TEXT_SIZE);
  return {};
}

EnvelopeSealer::EnvelopeSealer() {
  build_crc_table();
  digest_init(digest_);
}

void EnvelopeSealer::update(const uint8_t* data, size_t count) {
  if (count == 0) return;
  if (fed_ < SIGNING_HEAD_SIZE) {
    // With 4000 bytes fed and 200 arriving, 96 complete the head and 104 go to the last block
    // update.
    size_t take = SIGNING_HEAD_SIZE - static_cast<size_t>(fed_);
    if (take > count) take = count;
    std::memcpy(head_.data() + fed_, data, take);
    fed_ += take;
    data += take;
    count -= take;
    if (fed_ < SIGNING_HEAD_SIZE) return;
    blank_signing_fields(head_.data(), SIGNING_HEAD_SIZE);
    digest_update_block(digest_, head_.data(), SIGNING_HEAD_SIZE);
  }
  digest_update_block(digest_, data, count);
  fed_ += count;
}

EnvelopeRecord EnvelopeSealer::finish(std::string_view signer_text) const {
  EnvelopeRecord record{};
  uint8_t* text = record.data() + SIGNER_TEXT_OFFSET;
  // The record starts zeroed, so a shorter text ends in zeros; a longer one is cut at 76 bytes.
  std::memcpy(text, signer_text.data(),
              signer_text.size() < SIGNER_TEXT_SIZE ? signer_text.size() : SIGNER_TEXT_SIZE);

  // The block is the one the verifier's transform turns into the expected value.
  EnvelopeDigest file = digest_;
  if (fed_ < SIGNING_HEAD_SIZE) {
    // A file shorter than the head: digested here, as the verifier digests it.
    std::array<uint8_t, SIGNING_HEAD_SIZE> head = head_;
    blank_signing_fields(head.data(), static_cast<size_t>(fed_));
    digest_update_block(file, head.data(), static_cast<size_t>(fed_));
  }
  digest_finish(file);
  const EnvelopeDigest text_digest = signer_text_digest(text);
  uint8_t* block = record.data() + SIGNER_BLOCK_OFFSET;
  expected_signer_block(file, text_digest, block);
  untransform_envelope_block(text_digest, block);

  // The order matters: the text digest needs the plain text, the scrambling XORs with the finished
  // block, and the check value covers the scrambled text.
  scramble_signer_text(record.data());
  put_le32(record.data() + ENVELOPE_CHECK_OFFSET, envelope_check_of(record.data()));
  return record;
}

EnvelopeRecord seal_bytes(const uint8_t* data, size_t count, std::string_view signer_text) {
  EnvelopeSealer sealer;
  sealer.update(data, count);
  return sealer.finish(signer_text);
}

}  // namespace roriza
