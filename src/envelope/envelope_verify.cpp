#include "envelope/envelope_verify.h"

#include <cstdio>
#include <cstring>

#include "archive/format.h"

namespace roriza {

EnvelopeDigest file_digest(ArchiveStream& stream, uint64_t count) {
  EnvelopeDigest digest;
  digest_init(digest);
  stream.seek(0);
  // The head with the fields that signing writes blanked, as the sealer took it.
  uint8_t head[SIGNING_HEAD_SIZE];
  size_t head_size = stream.read_block(head, count < SIGNING_HEAD_SIZE ? count : SIGNING_HEAD_SIZE);
  blank_signing_fields(head, head_size);
  digest_update_block(digest, head, head_size);
  count -= head_size;
  if (head_size < SIGNING_HEAD_SIZE) count = 0;  // the file ended first
  while (count > 0) {
    if (stream.cursor() == stream.limit() && !stream.refill()) break;
    size_t available = static_cast<size_t>(stream.limit() - stream.cursor());
    size_t take = available < count ? available : static_cast<size_t>(count);
    digest_update_block(digest, stream.cursor(), take);
    stream.advance(take);
    count -= take;
  }
  digest_finish(digest);
  return digest;
}

int16_t verify_envelope(ArchiveStream& stream, uint32_t envelope_position, EnvelopeState& state) {
  std::printf("*** Verifying ZEP-SECURITY envelope ... ");
  const uint64_t resume_at = stream.tell();

  uint8_t record[ENVELOPE_SIZE];
  if (!stream.seek(envelope_position)) return 1;
  if (stream.read_block(record, ENVELOPE_SIZE) != ENVELOPE_SIZE) return 1;
  if (envelope_check_of(record) != get_le32(record + ENVELOPE_CHECK_OFFSET)) return 1;

  scramble_signer_text(record);
  const uint8_t* text = record + SIGNER_TEXT_OFFSET;
  std::memcpy(state.signer_text, text, SIGNER_TEXT_SIZE);
  state.signer_text[SIGNER_TEXT_SIZE] = '\0';
  uint8_t block[SIGNER_BLOCK_SIZE];
  std::memcpy(block, record + SIGNER_BLOCK_OFFSET, SIGNER_BLOCK_SIZE);

  const EnvelopeDigest text_digest = signer_text_digest(text);
  // This moves the stream back to the start, which is harmless here because the record is already
  // copied.
  const EnvelopeDigest file = file_digest(stream, envelope_position);
  transform_envelope_block(text_digest, block);
  uint8_t expected[SIGNER_BLOCK_SIZE];
  expected_signer_block(file, text_digest, expected);

  int16_t failures = 0;
  if (std::memcmp(block, expected, DIGEST_SIZE) != 0) ++failures;
  if (std::memcmp(block + DIGEST_SIZE, expected + DIGEST_SIZE, DIGEST_SIZE) != 0) ++failures;

  stream.seek(resume_at);
  if (failures == 0) {
    std::printf("Valid envelope!\n");
    state.envelope_valid = true;
  }
  return failures;
}

}  // namespace roriza
