/*
 * Derives the values on which sealing and verification must agree. The text digest is taken over
 * unscrambled text, while the check value covers the text in scrambled form.
 */
#include "envelope/envelope_record.h"

#include "archive/crc32.h"
#include "archive/format.h"

namespace roriza {

uint32_t envelope_check_of(const uint8_t record[ENVELOPE_SIZE]) {
  uint32_t reg = CRC_START;
  crc_update_block(reg, record, ENVELOPE_CHECK_OFFSET);
  return reg;
}

void scramble_signer_text(uint8_t record[ENVELOPE_SIZE]) {
  const uint8_t* block = record + SIGNER_BLOCK_OFFSET;
  uint8_t* text = record + SIGNER_TEXT_OFFSET;
  // The 32 key bytes repeat, so text byte 40 uses block byte 8.
  for (size_t i = 0; i < SIGNER_TEXT_SIZE; ++i)
    text[i] ^= static_cast<uint8_t>(block[i % SIGNER_BLOCK_SIZE] | TEXT_KEY_MASK);
}

EnvelopeDigest signer_text_digest(const uint8_t text[SIGNER_TEXT_SIZE]) {
  EnvelopeDigest digest;
  digest_init(digest);
  for (size_t i = 0; i < SIGNER_TEXT_SIZE && text[i] != 0; ++i) digest_update(digest, text[i]);
  digest_finish(digest);
  return digest;
}

void expected_signer_block(const EnvelopeDigest& file, const EnvelopeDigest& text,
                           uint8_t out[SIGNER_BLOCK_SIZE]) {
  // Finishing again complements S3 back, so the last output word is the unfinished CRC register
  // XOR the text's CRC-32.
  EnvelopeDigest again = file;
  digest_finish(again);
  for (int k = 0; k < 4; ++k) {
    put_le32(out + 4 * k, file.s[k]);
    put_le32(out + DIGEST_SIZE + 4 * k, again.s[k] ^ text.s[k]);
  }
}

}  // namespace roriza
