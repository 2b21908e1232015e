/*
 * Packs an entry's name, size and time into a buffer and keeps the low byte of its checksum,
 * unless the archive need not be reproducible and the kernel supplies a random byte first.
 */
#include "pack/garble_modifier.h"

#include <sys/random.h>

#include <chrono>
#include <vector>

#include "pack/archive_writer.h"

namespace roriza {

uint8_t ModifierSource::modifier_for(const std::string& stored_name, uint64_t size,
                                     uint32_t date_time) const {
  std::vector<uint8_t> seed(stored_name.begin(), stored_name.end());
  // Lowest byte first, whatever the host's byte order: size 258 adds 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) seed.push_back(static_cast<uint8_t>(size >> (8 * i)));
  for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(date_time >> (8 * i)));
  if (!reproducible_) {
    uint8_t drawn = 0;
    if (::getrandom(&drawn, 1, GRND_NONBLOCK) == 1) return drawn;
    // Without the kernel's source the clock still makes the byte differ between runs.
    uint64_t now =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    for (int i = 0; i < 8; ++i) seed.push_back(static_cast<uint8_t>(now >> (8 * i)));
  }
  return static_cast<uint8_t>(crc32_of(seed.data(), seed.size()));
}

}  // namespace roriza
