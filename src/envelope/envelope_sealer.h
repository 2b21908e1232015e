// EnvelopeSealer: makes the 120-byte envelope record for the bytes that precede it. The bytes
// are fed in pieces while they are written, so a writer seals a file in the same pass; the
// record goes right behind the last byte fed, at the envelope position the main header names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "envelope/envelope_digest.h"
#include "envelope/envelope_record.h"

namespace roriza {

using EnvelopeRecord = std::array<uint8_t, ENVELOPE_SIZE>;

// Why a signer text cannot be sealed; empty when it can. The text is at most 76 bytes; a zero
// byte ends what the self-extractor shows and digests.
std::string signer_text_refusal(std::string_view signer_text);

class EnvelopeSealer {
 public:
  EnvelopeSealer();
  // Feeds the next bytes of the file.
  void update(const uint8_t* data, size_t count);
  // Bytes fed so far: the envelope position when the record follows them.
  uint64_t bytes_fed() const { return fed_; }
  // The record for the bytes fed and `signer_text`, which signer_text_refusal must accept.
  EnvelopeRecord finish(std::string_view signer_text) const;

 private:
  EnvelopeDigest digest_;
  uint64_t fed_ = 0;
  // The file's head, digested once it is whole (or at the end) with its signing fields blanked.
  std::array<uint8_t, SIGNING_HEAD_SIZE> head_{};
};

// Seals a whole file image in memory: the record for `bytes`.
EnvelopeRecord seal_bytes(const uint8_t* data, size_t count, std::string_view signer_text);

}  // namespace roriza
