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

namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t PE_SECTION_ENTRY = 40;
constexpr uint32_t PE_MAX_SECTIONS = 96;  // the most a Windows loader takes

}  // namespace

bool pe_image_end(ArchiveStream& stream, uint64_t& end) {
  uint8_t dos[64];
  if (!stream.seek(0) || stream.read_block(dos, sizeof dos) != sizeof dos) return false;
  if (dos[0] != 'M' || dos[1] != 'Z') return false;
  uint64_t pe = le32(dos + 0x3C);
  // The signature, the file header (20 bytes) and the optional header's first 64 bytes, which
  // hold SizeOfHeaders at offset 60 in both the 32-bit and the 64-bit form.
  uint8_t head[4 + 20 + 64];
  if (!stream.seek(pe) || stream.read_block(head, sizeof head) != sizeof head) return false;
  if (std::memcmp(head, "PE\0\0", 4) != 0) return false;
  uint32_t sections = le16(head + 4 + 2);
  uint32_t optional_size = le16(head + 4 + 16);
  if (sections == 0 || sections > PE_MAX_SECTIONS || optional_size < 64) return false;
  uint64_t furthest = le32(head + 24 + 60);
  uint64_t table = pe + 24 + optional_size;
  uint64_t table_end = table + static_cast<uint64_t>(sections) * PE_SECTION_ENTRY;
  if (table_end > furthest) furthest = table_end;
  for (uint32_t i = 0; i < sections; ++i) {
    uint8_t entry[PE_SECTION_ENTRY];
    if (!stream.seek(table + i * PE_SECTION_ENTRY) ||
        stream.read_block(entry, sizeof entry) != sizeof entry)
      return false;
    uint64_t raw_size = le32(entry + 16);
    uint64_t raw_at = le32(entry + 20);
    if (raw_size > 0 && raw_at + raw_size > furthest) furthest = raw_at + raw_size;
  }
  end = furthest;
  return true;
}

}  // namespace roriza
