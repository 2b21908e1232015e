// The 120-byte envelope record at the end of a secured archive: reserved bytes, the signer
// block, the scrambled signer text and a check value of the rest. Shared by the verifier and the
// sealer, with the two digests both sides derive the block from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "envelope/envelope_digest.h"
#include "envelope/envelope_transform.h"

namespace roriza {

inline constexpr size_t ENVELOPE_SIZE = 120;
inline constexpr size_t ENVELOPE_RESERVED_SIZE = 8;
inline constexpr size_t SIGNER_BLOCK_OFFSET = 8;
inline constexpr size_t SIGNER_TEXT_OFFSET = 40;
inline constexpr size_t SIGNER_TEXT_SIZE = 76;
inline constexpr size_t ENVELOPE_CHECK_OFFSET = 116;
static_assert(SIGNER_BLOCK_OFFSET + SIGNER_BLOCK_SIZE == SIGNER_TEXT_OFFSET);
static_assert(SIGNER_TEXT_OFFSET + SIGNER_TEXT_SIZE == ENVELOPE_CHECK_OFFSET);
static_assert(ENVELOPE_CHECK_OFFSET + 4 == ENVELOPE_SIZE);

// The register of a CRC-32 run over bytes 0 to 115, started at all ones and not complemented.
uint32_t envelope_check_of(const uint8_t record[ENVELOPE_SIZE]);

// XORs each text byte with its signer-block byte ORed with TEXT_KEY_MASK; its own inverse.
void scramble_signer_text(uint8_t record[ENVELOPE_SIZE]);

// Digest A: the text up to its first zero byte, at most all 76 bytes, finished.
EnvelopeDigest signer_text_digest(const uint8_t text[SIGNER_TEXT_SIZE]);

// What the transformed signer block must equal for a file whose bytes before the envelope gave
// the finished digest `file`: that digest, then the digest finished once more XOR the text
// digest, 32 bytes in all.
void expected_signer_block(const EnvelopeDigest& file, const EnvelopeDigest& text,
                           uint8_t out[SIGNER_BLOCK_SIZE]);

}  // namespace roriza
