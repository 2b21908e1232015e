/*
 * Finds where an ELF executable ends by taking the largest offset plus size over its file header,
 * its two header tables and the segments and sections they list. The identification bytes are read
 * first because they fix the class and byte order, which ElfReader then carries so that one path
 * decodes 32-bit and 64-bit files.
 */
#include "archive/host_image.h"

#include <cstring>

namespace roriza {

namespace {

struct ElfReader {
  ArchiveStream& stream;
  bool wide;    // 64-bit class
  bool little;  // little-endian data

  bool bytes(uint64_t at, uint8_t* dst, size_t n) {
    return stream.seek(at) && stream.read_block(dst, n) == n;
  }
  // Visits the most significant byte first: little-endian bytes 34 12 are taken as p[1], p[0] and
  // give 0x1234.
  uint64_t number(const uint8_t* p, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      size_t k = little ? n - 1 - i : i;
      v = (v << 8) | p[k];
    }
    return v;
  }
};

constexpr uint32_t SHT_NOBITS = 8;

}  // namespace

bool host_executable_image_end(ArchiveStream& stream, uint64_t& end) {
  uint8_t ident[64];
  if (!stream.seek(0) || stream.read_block(ident, 16) != 16) return false;
  if (std::memcmp(ident,
                  "\x7F"
                  "ELF",
                  4) != 0)
    return false;
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return false;
  ElfReader elf{stream, ident[4] == 2, ident[5] == 1};
  size_t header_size = elf.wide ? 64 : 52;
  if (!elf.bytes(0, ident, header_size)) return false;
  const size_t w = elf.wide ? 8 : 4;
  uint64_t phoff = elf.number(ident + (elf.wide ? 32 : 28), w);
  uint64_t shoff = elf.number(ident + (elf.wide ? 40 : 32), w);
  size_t tail = elf.wide ? 54 : 42;  // e_phentsize, e_phnum, e_shentsize, e_shnum
  uint64_t phentsize = elf.number(ident + tail, 2);
  uint64_t phnum = elf.number(ident + tail + 2, 2);
  uint64_t shentsize = elf.number(ident + tail + 4, 2);
  uint64_t shnum = elf.number(ident + tail + 6, 2);

  // Starting at the header size keeps the result behind the header when both tables are empty.
  uint64_t furthest = header_size;
  auto reach = [&furthest](uint64_t offset, uint64_t size) {
    if (offset + size > furthest) furthest = offset + size;
  };
  if (phnum > 0) reach(phoff, phentsize * phnum);
  if (shnum > 0) reach(shoff, shentsize * shnum);

  uint8_t entry[64];
  // Entries larger than the 64-byte buffer are not read; the table's own extent has already been
  // counted.
  for (uint64_t i = 0; i < phnum && phentsize <= sizeof entry; ++i) {
    if (!elf.bytes(phoff + i * phentsize, entry, static_cast<size_t>(phentsize))) return false;
    uint64_t offset = elf.number(entry + (elf.wide ? 8 : 4), w);
    uint64_t filesz = elf.number(entry + (elf.wide ? 32 : 16), w);
    reach(offset, filesz);
  }
  for (uint64_t i = 0; i < shnum && shentsize <= sizeof entry; ++i) {
    if (!elf.bytes(shoff + i * shentsize, entry, static_cast<size_t>(shentsize))) return false;
    uint64_t type = elf.number(entry + 4, 4);
    // Such a section, .bss for example, occupies no file bytes, so counting its size could put the
    // end too far.
    if (type == SHT_NOBITS) continue;
    uint64_t offset = elf.number(entry + (elf.wide ? 24 : 16), w);
    uint64_t size = elf.number(entry + (elf.wide ? 32 : 20), w);
    reach(offset, size);
  }
  end = furthest;
  return true;
}

}  // namespace roriza
