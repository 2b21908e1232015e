// Verification of the security envelope of a secured archive: the record at envelope_position,
// its check value, the signer text, and the signer block against the digest of every byte of the
// file before the record. The stream stands where it stood when the check passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive_stream.h"
#include "envelope/envelope_record.h"

namespace roriza {

// The run's side of the envelope: the signer text (76 bytes and a zero that stays) and whether
// the envelope was found valid.
struct EnvelopeState {
  char signer_text[SIGNER_TEXT_SIZE + 1] = {};
  bool envelope_valid = false;
};

// Prints "*** Verifying ZEP-SECURITY envelope ... ", checks the envelope and returns the failure
// count: 0 when valid (then "Valid envelope!\n" follows and envelope_valid is set), 1 when the
// record is missing or fails its check value, 1 or 2 when the signer block does not match.
int16_t verify_envelope(ArchiveStream& stream, uint32_t envelope_position, EnvelopeState& state);

// Digest B: the first `count` bytes of the stream from its start (fewer when the file ends
// first), taken straight from the stream's buffer; finished.
EnvelopeDigest file_digest(ArchiveStream& stream, uint64_t count);

}  // namespace roriza
