// The modifier byte of a garbled entry, added to every password byte of its key stream. It is
// drawn at random, or, for a reproducible archive, made from what is known of the entry before
// its data is read (name, size, time), so that the same inputs give the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace roriza {

class ModifierSource {
 public:
  explicit ModifierSource(bool reproducible) : reproducible_(reproducible) {}
  uint8_t modifier_for(const std::string& stored_name, uint64_t size, uint32_t date_time) const;

 private:
  bool reproducible_;
};

}  // namespace roriza
