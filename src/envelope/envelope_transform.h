// The keyed transform of the 32-byte signer block, and its inverse. A round changes one block
// word by an invertible step whose operands are other words, so the sealer can run the rounds
// backwards and find the block that the verifier's transform turns into a wanted result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "envelope/envelope_digest.h"

namespace roriza {

inline constexpr size_t SIGNER_BLOCK_SIZE = 32;

// Transforms the block (eight little-endian words) in place under the key digest's four words.
void transform_envelope_block(const EnvelopeDigest& key, uint8_t block[SIGNER_BLOCK_SIZE]);

// Undoes transform_envelope_block with the same key: untransform(transform(P)) == P.
void untransform_envelope_block(const EnvelopeDigest& key, uint8_t block[SIGNER_BLOCK_SIZE]);

}  // namespace roriza
