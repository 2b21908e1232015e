// The archive search behind a DOS load image and the header reader, over files held in memory:
// marks, CRC checks, size limits, truncation, and headers whose texts or offsets do not fit.
#include "archive/header_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "pack/archive_writer.h"

namespace roriza {
namespace {

using Bytes = std::vector<uint8_t>;

// A DOS executable header whose page counts put the image end at `image_end`, padded to it.
Bytes dos_image(uint32_t image_end, uint8_t fill = 0x90) {
  Bytes image(image_end, fill);
  image[0] = 'M';
  image[1] = 'Z';
  uint16_t last = static_cast<uint16_t>(image_end % 512);
  uint16_t pages = static_cast<uint16_t>((image_end + 511) / 512);
  put_le16(&image[2], last);
  put_le16(&image[4], pages);
  return image;
}

Bytes main_block(const std::string& comment = "comment") {
  HeaderFields f;
  f.entry_type = TYPE_MAIN_HEADER;
  f.name = "MAIN.ZEP";
  f.comment = comment;
  Bytes out;
  append_header_block(out, basic_header_bytes(f));
  return out;
}

Bytes local_block(const HeaderFields& f, const std::vector<Bytes>& extended = {}) {
  Bytes out;
  append_header_block(out, basic_header_bytes(f), extended);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Reader {
  Bytes file;
  ArchiveStream stream;
  HeaderBuffer buffer;
  ArchiveHeader header;
  ArchiveMarks marks;
  explicit Reader(Bytes bytes) : file(std::move(bytes)) {
    build_crc_table();
    stream.open_memory(file.data(), file.size());
  }
  // Finds the archive as the run does and reads the main header.
  ReadStatus open_archive(uint64_t* found = nullptr) {
    ReadStatus status = seek_to_image_end(stream);
    if (status != ReadStatus::ok) return status;
    uint64_t at = locate_archive(stream, buffer, status);
    if (found != nullptr) *found = at;
    if (status != ReadStatus::ok) return status;
    status = load_header(stream, buffer, header, true, marks);
    return status == ReadStatus::end_marker ? ReadStatus::bad_header : status;
  }
  ReadStatus next() { return load_header(stream, buffer, header, false, marks); }
};

TEST(ArchiveSearch, FindsTheMainHeaderAtOrBehindTheImageEnd) {
  struct Case {
    const char* what;
    Bytes between;
  } cases[] = {
      {"at the image end", {}},
      {"behind stray bytes", Bytes(300, 0x11)},
      {"behind a false mark", {0x60, 0xEA, 0x05, 0x00, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
      // The candidate's block and CRC are read from the real header's first bytes, so a search
      // that went on behind the rejected block would miss the real mark.
      {"behind a false mark whose block reaches into it", {0x60, 0xEA, 0x10, 0x00}},
      {"at the second byte of 60 60 EA", {0x60}},
  };
  for (const Case& c : cases) {
    Bytes image = dos_image(1000);
    Reader r(concat({image, c.between, main_block(), {0x60, 0xEA, 0, 0}}));
    uint64_t found = 0;
    ASSERT_EQ(r.open_archive(&found), ReadStatus::ok) << c.what;
    EXPECT_EQ(found, 1000 + c.between.size()) << c.what;
    EXPECT_STREQ(r.header.entry_comment, "comment") << c.what;
    EXPECT_EQ(r.next(), ReadStatus::end_marker) << c.what;
  }
}

TEST(ArchiveSearch, LastPageCountOfZeroMeansAFullPage) {
  Bytes image = dos_image(1024);
  put_le16(&image[2], 0);
  put_le16(&image[4], 2);
  // A valid block in the last page: an image end taken one page short would find it first.
  Bytes decoy = main_block("decoy");
  std::copy(decoy.begin(), decoy.end(), image.begin() + 600);
  Reader r(concat({image, main_block()}));
  uint64_t found = 0;
  ASSERT_EQ(r.open_archive(&found), ReadStatus::ok);
  EXPECT_EQ(found, 1024u);
  EXPECT_STREQ(r.header.entry_comment, "comment");
}

TEST(ArchiveSearch, WindowEndsBeforePosition30000) {
  for (uint32_t mark_at : {29999u, 30000u}) {
    Bytes image = dos_image(100);
    Bytes file = concat({image, Bytes(mark_at - 100, 0), main_block()});
    Reader r(file);
    EXPECT_EQ(r.open_archive(), mark_at < SCAN_END ? ReadStatus::ok : ReadStatus::bad_header)
        << mark_at;
  }
}

TEST(ArchiveSearch, ImageEndAtOrBeyond30000TurnsTheSearchOff) {
  Reader exact(concat({dos_image(30000), main_block()}));
  EXPECT_EQ(exact.open_archive(), ReadStatus::ok);
  Reader behind(concat({dos_image(30000), Bytes(5, 0), main_block()}));
  EXPECT_EQ(behind.open_archive(), ReadStatus::bad_header);
}

// A 64-bit PE image: a DOS header whose page counts end at 0x80, the PE headers at 0x80, and
// sections whose raw data lies at the given offsets; the file is as long as the furthest of them.
Bytes pe_image(const std::vector<std::pair<uint32_t, uint32_t>>& raw_sections,
               uint32_t headers_size = 0x200) {
  Bytes image = dos_image(0x80);
  image.resize(headers_size, 0);
  put_le32(&image[0x3C], 0x80);
  std::memcpy(&image[0x80], "PE\0\0", 4);
  put_le16(&image[0x84], 0x8664);
  put_le16(&image[0x86], static_cast<uint16_t>(raw_sections.size()));
  put_le16(&image[0x94], 0xF0);  // the size of a 64-bit optional header
  put_le32(&image[0x98 + 60], headers_size);
  uint32_t end = headers_size;
  for (size_t i = 0; i < raw_sections.size(); ++i) {
    uint8_t* entry = &image[0x98 + 0xF0 + 40 * i];
    put_le32(entry + 16, raw_sections[i].second);
    put_le32(entry + 20, raw_sections[i].first);
    if (raw_sections[i].second > 0)
      end = std::max(end, raw_sections[i].first + raw_sections[i].second);
  }
  image.resize(end, 0xCC);
  return image;
}

TEST(ArchiveSearch, PeImageEndsWhereTheFurthestSectionDataEnds) {
  // The raw data of the sections, not in file order; a section without raw data (.bss) lies
  // anywhere. A valid block inside the last section's data is part of the image.
  Bytes image = pe_image({{0x600, 0x200}, {0x200, 0x400}, {0x5000, 0}});
  Bytes decoy = main_block("decoy");
  std::copy(decoy.begin(), decoy.end(), image.begin() + 0x700);
  Reader r(concat({image, main_block(), {0x60, 0xEA, 0, 0}}));
  uint64_t found = 0;
  ASSERT_EQ(r.open_archive(&found), ReadStatus::ok);
  EXPECT_EQ(found, 0x800u);
  EXPECT_STREQ(r.header.entry_comment, "comment");
  // Bytes appended behind the archive (a certificate table, as signing appends one) change
  // nothing.
  Reader signed_file(concat({image, main_block(), {0x60, 0xEA, 0, 0}, Bytes(1500, 0x30)}));
  ASSERT_EQ(signed_file.open_archive(&found), ReadStatus::ok);
  EXPECT_EQ(found, 0x800u);
  // Headers larger than every section's data still end the image.
  Reader headers_only(concat({pe_image({{0x200, 0x100}}, 0x400), main_block()}));
  ASSERT_EQ(headers_only.open_archive(&found), ReadStatus::ok);
  EXPECT_EQ(found, 0x400u);
}

TEST(ArchiveSearch, DamagedPeHeadersFallBackToTheDosPageCounts) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"no PE signature", [](Bytes& b) { b[0x81] = 'X'; }},
      {"e_lfanew beyond the file", [](Bytes& b) { put_le32(&b[0x3C], 0x7FFFFFF0); }},
      {"no sections", [](Bytes& b) { put_le16(&b[0x86], 0); }},
      {"more sections than a loader takes", [](Bytes& b) { put_le16(&b[0x86], 97); }},
      {"an optional header too short", [](Bytes& b) { put_le16(&b[0x94], 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A valid block inside the section data: the search from the DOS image end (0x80) finds
    // it, the one from the PE image end would not.
    Bytes image = pe_image({{0x200, 0x400}});
    Bytes decoy = main_block("decoy");
    std::copy(decoy.begin(), decoy.end(), image.begin() + 0x300);
    c.damage(image);
    Reader r(concat({image, main_block(), {0x60, 0xEA, 0, 0}}));
    uint64_t found = 0;
    ASSERT_EQ(r.open_archive(&found), ReadStatus::ok);
    EXPECT_EQ(found, 0x300u);
    EXPECT_STREQ(r.header.entry_comment, "decoy");
  }
}

TEST(ArchiveSearch, DamagedMainHeaderIsPassedOverForTheNextValidBlock) {
  Bytes damaged = main_block("first");
  damaged[10] ^= 0x01;
  HeaderFields local;
  local.name = "LOCAL.TXT";
  Reader r(concat({dos_image(600), damaged, local_block(local), {0x60, 0xEA, 0, 0}}));
  ASSERT_EQ(r.open_archive(), ReadStatus::ok);
  EXPECT_STREQ(r.header.entry_name, "LOCAL.TXT");
  Reader none(concat({dos_image(600), damaged}));
  EXPECT_EQ(none.open_archive(), ReadStatus::read_failed);  // the file ends inside the window
}

TEST(ArchiveSearch, EndMarkerAsMainHeaderIsABadHeader) {
  Reader r(concat({dos_image(512), {0x60, 0xEA, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(r.open_archive(), ReadStatus::bad_header);
}

TEST(HeaderReader, ReadFailuresAndLimits) {
  HeaderFields big;
  big.name = std::string(2600 - 32, 'N');  // 30 fixed + name + NUL + empty comment NUL = 2600
  Bytes at_limit = local_block(big);
  ASSERT_EQ(get_le16(&at_limit[2]), 2600);
  big.name += 'N';
  Bytes over_limit = local_block(big);
  Bytes flipped = local_block(HeaderFields{});
  flipped[8] ^= 0x40;
  HeaderFields ext;
  ext.name = "EXT";
  Bytes extended_flipped = local_block(ext, {Bytes{1, 2, 3, 4, 5}});
  extended_flipped[extended_flipped.size() - 4] ^= 0xFF;  // inside the extended header's CRC

  struct Case {
    const char* what;
    Bytes block;
    ReadStatus expected;
  } cases[] = {
      {"2600 bytes", at_limit, ReadStatus::ok},
      {"2601 bytes", over_limit, ReadStatus::bad_header},
      {"no mark", {0x61, 0xEA, 0, 0}, ReadStatus::bad_header},
      {"flipped bit", flipped, ReadStatus::header_crc},
      {"flipped extended header", extended_flipped, ReadStatus::ok},
      {"ends in the mark", {0x60}, ReadStatus::read_failed},
      {"ends in the basic header", Bytes(at_limit.begin(), at_limit.begin() + 40),
       ReadStatus::read_failed},
      {"ends before the extended size", Bytes(at_limit.begin(), at_limit.end() - 2),
       ReadStatus::read_failed},
      {"too short for the fixed part",
       {0x60, 0xEA, 4, 0, 1, 2, 3, 4, 0, 0, 0, 0},
       ReadStatus::bad_header},
  };
  for (Case& c : cases) {
    if (c.block.size() == 12) {  // give the short block its true CRC
      put_le32(&c.block[8], crc32_of(&c.block[4], 4));
    }
    // Truncated blocks end the file; the others are followed by the end marker.
    Bytes tail = c.expected == ReadStatus::read_failed ? Bytes{} : Bytes{0x60, 0xEA, 0, 0};
    Reader r(concat({main_block(), c.block, tail}));
    ASSERT_EQ(r.next(), ReadStatus::ok);  // the main header, read as a local one
    EXPECT_EQ(r.next(), c.expected) << c.what;
  }
}

TEST(HeaderReader, NamesCommentsAndConversions) {
  HeaderFields f;
  f.name = std::string(600, 'A');
  f.comment = "the comment";
  Reader longname(local_block(f));
  ASSERT_EQ(longname.next(), ReadStatus::ok);
  EXPECT_EQ(std::strlen(longname.header.entry_name), 511u);
  EXPECT_STREQ(longname.header.entry_comment, "the comment");

  HeaderFields unix_host;
  unix_host.host_system = HOST_UNIX;
  unix_host.name =
      "\xC1"
      "B/C";
  unix_host.comment = "\xE1";
  Reader stripped(local_block(unix_host));
  ASSERT_EQ(stripped.next(), ReadStatus::ok);
  EXPECT_STREQ(stripped.header.entry_name, "AB\\C");
  EXPECT_STREQ(stripped.header.entry_comment, "a");
  unix_host.host_system = HOST_MSDOS;
  unix_host.header_flags = 0;
  Reader kept(local_block(unix_host));
  ASSERT_EQ(kept.next(), ReadStatus::ok);
  EXPECT_STREQ(kept.header.entry_name,
               "\xC1"
               "B/C");

  struct Offset {
    uint16_t offset;
    const char* name_part;
  } offsets[] = {{4, "READ.ME"}, {0, "DOC\\READ.ME"}, {11, ""}, {400, ""}, {512, ""}, {65535, ""}};
  for (const Offset& o : offsets) {
    HeaderFields doc;
    doc.name = "DOC/READ.ME";
    doc.name_part_offset = o.offset;
    Reader r(local_block(doc));
    ASSERT_EQ(r.next(), ReadStatus::ok);
    EXPECT_STREQ(r.header.entry_name, "DOC\\READ.ME");
    EXPECT_STREQ(r.header.name_part(), o.name_part) << o.offset;
  }
}

TEST(HeaderReader, TextsThatDoNotFitTheHeaderStayInsideIt) {
  // Basic header bytes written by hand: a name without its NUL, a comment without its NUL,
  // and a fixed_part_size beyond the header.
  struct Case {
    const char* what;
    uint8_t fixed_size;
    std::string tail;
    const char* name;
    const char* comment;
  } cases[] = {
      {"unterminated name", 30, std::string("NAME"), "NAME", ""},
      {"unterminated comment", 30, std::string("NAME\0COMM", 9), "NAME", "COMM"},
      {"name beyond the header", 200, std::string("NAME", 4), "", ""},
      {"name inside the fixed part", 8, std::string("", 0), "", ""},
  };
  for (const Case& c : cases) {
    Bytes basic(30, 0);
    basic[0] = c.fixed_size;
    for (char ch : c.tail) basic.push_back(static_cast<uint8_t>(ch));
    Bytes block;
    append_header_block(block, basic);
    Reader r(block);
    ASSERT_EQ(r.next(), ReadStatus::ok) << c.what;
    EXPECT_STREQ(r.header.entry_name, c.name) << c.what;
    EXPECT_STREQ(r.header.entry_comment, c.comment) << c.what;
  }
}

TEST(HeaderReader, SecuredBitCountsOnlyInTheMainHeader) {
  HeaderFields secured;
  secured.header_flags = FLAG_SECURED;
  secured.entry_crc = 0x01020304;
  Reader r(concat({local_block(secured), local_block(secured)}));
  ASSERT_EQ(r.next(), ReadStatus::ok);
  EXPECT_FALSE(r.marks.archive_secured);
  ASSERT_EQ(load_header(r.stream, r.buffer, r.header, true, r.marks), ReadStatus::ok);
  EXPECT_TRUE(r.marks.archive_secured);
  EXPECT_EQ(r.marks.envelope_position, 0x01020304u);
}

TEST(HeaderReader, FormatDateTime) {
  char text[20];
  format_date_time(text, 0);
  EXPECT_STREQ(text, "1980-00-00 00:00:00");
  format_date_time(text, 0x1F0975F6);
  EXPECT_STREQ(text, "1995-08-09 14:47:44");
  format_date_time(text, 0xFFFFFFFF);
  EXPECT_STREQ(text, "2107-15-31 31:63:62");
}

}  // namespace
}  // namespace roriza

namespace roriza {
namespace {

// Any bytes at all in a basic header that passes its CRC test: the decoded texts stay inside
// their capacities and the name part inside the name.
TEST(HeaderReader, ArbitraryBasicHeadersDecodeInsideTheirBuffers) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    size_t size = FIXED_PART_BYTES + next() % (HEADER_LIMIT - FIXED_PART_BYTES + 1);
    Bytes basic(size);
    // Mostly printable bytes with few NULs, so long unterminated texts occur often.
    for (uint8_t& b : basic) b = static_cast<uint8_t>(next() % 16 == 0 ? 0 : next() % 256);
    basic[0] = static_cast<uint8_t>(next());
    Bytes block;
    append_header_block(block, basic);
    Reader r(block);
    ASSERT_EQ(r.next(), ReadStatus::ok);
    size_t name_length = std::strlen(r.header.entry_name);
    EXPECT_LT(name_length, NAME_CAPACITY);
    EXPECT_LT(std::strlen(r.header.entry_comment), COMMENT_CAPACITY);
    EXPECT_LE(r.header.name_part_start, name_length);
  }
}

}  // namespace
}  // namespace roriza
