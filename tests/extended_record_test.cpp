// The extended record: what the packer writes reads back the same; a record with a bad CRC, an
// unknown tag or version, or cut short anywhere is ignored as if absent, and a field of an
// unknown id is passed over. In an archive, the record's extended header is passed over by a
// reader that knows nothing of it: the same basic headers and the same entry data as the
// archive without records, and the module's reader decodes every header as it did without it.
#include "archive/extended_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/header_reader.h"
#include "pack/archive_writer.h"
#include "pack/extended_record_writer.h"

namespace roriza {
namespace {

using Bytes = std::vector<uint8_t>;

ExtendedRecord setup_record(std::vector<std::string> words, bool temporary) {
  ExtendedRecord record;
  record.setup_command = std::move(words);
  record.temporary_folder = temporary;
  return record;
}

// A record of hand-made fields behind a valid tag and version, with its CRC.
Bytes record_of_fields(const Bytes& fields, uint8_t version = RECORD_VERSION) {
  Bytes out(RECORD_TAG, RECORD_TAG + RECORD_TAG_SIZE);
  out.push_back(version);
  out.insert(out.end(), fields.begin(), fields.end());
  uint8_t crc[4];
  put_le32(crc, crc32_of(out.data(), out.size()));
  out.insert(out.end(), crc, crc + 4);
  return out;
}

TEST(ExtendedRecord, WhatIsWrittenReadsBack) {
  ExtendedRecord permissions;
  permissions.has_permissions = true;
  permissions.permissions = 0750;
  const ExtendedRecord cases[] = {
      permissions,
      setup_record({"myapp/setup.sh", "--quiet"}, false),
      setup_record({"setup", "", "two words", "quote\"d"}, true),
      ExtendedRecord{true, 0644, {"a"}, true},
      ExtendedRecord{},
  };
  for (const ExtendedRecord& written : cases) {
    Bytes bytes = extended_record_bytes(written);
    ExtendedRecord read;
    ASSERT_TRUE(read_extended_record(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.has_permissions, written.has_permissions);
    EXPECT_EQ(read.permissions, written.permissions);
    EXPECT_EQ(read.setup_command, written.setup_command);
    EXPECT_EQ(read.temporary_folder, written.temporary_folder);
  }
}

TEST(ExtendedRecord, TheBytesOfTheFormatNote) {
  // The example of docs/extended-record.md: what another writer follows must not move.
  const Bytes expected = {0x52, 0x4F, 0x52, 0x49, 0x5A, 0x41, 0x01, 0x01,
                          0x02, 0x00, 0xED, 0x01, 0x96, 0x12, 0x8D, 0xC7};
  EXPECT_EQ(permission_record(0755), expected);
  EXPECT_EQ(extended_record_bytes(setup_record({"s", "-q"}, true)),
            record_of_fields({RECORD_SETUP, 5, 0, 's', 0, '-', 'q', 0, RECORD_RUN_FLAGS, 1, 0, 1}));
}

TEST(ExtendedRecord, PermissionsKeepOnlyTheBitsRwx) {
  struct Case {
    mode_t mode;
    uint16_t bits;
  } cases[] = {{0100755, 0755}, {04755, 0755}, {02750, 0750}, {041777, 0777}, {0444, 0444}};
  for (const Case& c : cases) {
    Bytes bytes = permission_record(c.mode);
    ExtendedRecord read;
    ASSERT_TRUE(read_extended_record(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.permissions, c.bits) << std::oct << c.mode;
  }
  // A later writer's bits above rwx are not taken.
  Bytes wide = record_of_fields({RECORD_PERMISSIONS, 2, 0, 0xFF, 0x0F});
  ExtendedRecord read;
  ASSERT_TRUE(read_extended_record(wide.data(), wide.size(), read));
  EXPECT_EQ(read.permissions, 0777);
}

TEST(ExtendedRecord, BadRecordsAreIgnoredAsIfAbsent) {
  const Bytes good = extended_record_bytes(ExtendedRecord{true, 0755, {"setup.sh", "-q"}, true});
  struct Case {
    std::string what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (size_t at = 0; at < good.size(); ++at) {
    Bytes flipped = good;
    flipped[at] ^= 0x10;
    cases.push_back({"bit flipped at " + std::to_string(at), flipped});
  }
  for (size_t length = 0; length < good.size(); ++length)
    cases.push_back(
        {"cut to " + std::to_string(length), Bytes(good.begin(), good.begin() + length)});
  cases.push_back({"unknown version", record_of_fields({RECORD_PERMISSIONS, 2, 0, 0xED, 1}, 2)});
  cases.push_back(
      {"field beyond the record", record_of_fields({RECORD_PERMISSIONS, 3, 0, 0xED, 1})});
  cases.push_back({"field head cut short", record_of_fields({RECORD_PERMISSIONS, 2})});
  cases.push_back({"permissions of 1 byte", record_of_fields({RECORD_PERMISSIONS, 1, 0, 0xED})});
  cases.push_back(
      {"permissions of 3 bytes", record_of_fields({RECORD_PERMISSIONS, 3, 0, 1, 2, 3})});
  cases.push_back({"setup without its last NUL", record_of_fields({RECORD_SETUP, 2, 0, 'a', 'b'})});
  cases.push_back({"setup of no bytes", record_of_fields({RECORD_SETUP, 0, 0})});
  cases.push_back({"run flags of 2 bytes", record_of_fields({RECORD_RUN_FLAGS, 2, 0, 1, 0})});
  for (const Case& c : cases) {
    ExtendedRecord read{true, 0123, {"untouched"}, true};
    EXPECT_FALSE(read_extended_record(c.bytes.data(), c.bytes.size(), read)) << c.what;
    EXPECT_EQ(read.permissions, 0123) << c.what;
    EXPECT_EQ(read.setup_command, std::vector<std::string>{"untouched"}) << c.what;
  }
}

TEST(ExtendedRecord, FieldsOfUnknownIdsArePassedOver) {
  Bytes bytes = record_of_fields(
      {0x7F, 3, 0, 'x', 'y', 'z', RECORD_PERMISSIONS, 2, 0, 0xE4, 0x01, 0x00, 0, 0});
  ExtendedRecord read;
  ASSERT_TRUE(read_extended_record(bytes.data(), bytes.size(), read));
  EXPECT_TRUE(read.has_permissions);
  EXPECT_EQ(read.permissions, 0744);
  EXPECT_TRUE(read.setup_command.empty());
}

// The blocks of an archive as a reader that knows nothing of extended records reads them: each
// basic header and the entry data behind it, every extended header skipped by its size word.
std::vector<std::pair<Bytes, Bytes>> blocks_skipping_extended(const Bytes& archive) {
  std::vector<std::pair<Bytes, Bytes>> blocks;
  size_t at = 0;
  for (bool main = true;; main = false) {
    EXPECT_EQ(get_le16(&archive[at]), HEADER_MARK);
    size_t size = get_le16(&archive[at + 2]);
    if (size == 0) break;
    Bytes basic(archive.begin() + at + 4, archive.begin() + at + 4 + size);
    at += 4 + size + 4;
    for (size_t e; (e = get_le16(&archive[at])) != 0;) at += 2 + e + 4;
    at += 2;
    size_t data = main ? 0 : get_le32(&basic[field::COMPRESSED_SIZE]);
    blocks.emplace_back(basic, Bytes(archive.begin() + at, archive.begin() + at + data));
    at += data;
  }
  EXPECT_EQ(at + 4, archive.size());
  return blocks;
}

struct TwoArchives {
  Bytes plain;
  Bytes recorded;
};

// The same entries without and with records: the main header's setup, each entry's
// permissions, and one extended header of another writer in front of the record.
TwoArchives two_archives(const std::vector<Bytes>& entry_extras = {}) {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "setup";
  main.comment = "comment\n";
  std::vector<ArchiveEntry> entries = {
      stored_entry("myapp/setup.sh", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}),
      stored_entry("myapp/README", {'r', 'e', 'a', 'd'}),
  };
  TwoArchives two;
  two.plain = write_archive(main, entries);
  main.extended_headers = {extended_record_bytes(setup_record({"myapp/setup.sh", "-q"}, true))};
  mode_t modes[] = {0755, 0644};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].fields.extended_headers = {{'o', 't', 'h', 'e', 'r'}, permission_record(modes[i])};
    for (const Bytes& extra : entry_extras) entries[i].fields.extended_headers.push_back(extra);
  }
  two.recorded = write_archive(main, entries);
  return two;
}

TEST(ExtendedRecordInArchive, ReadersThatKnowNothingOfItSkipIt) {
  TwoArchives two = two_archives();
  ASSERT_NE(two.plain, two.recorded);
  EXPECT_EQ(blocks_skipping_extended(two.recorded), blocks_skipping_extended(two.plain));
}

struct Read {
  std::vector<ArchiveHeader> headers;
  ArchiveMarks marks;
  std::vector<uint64_t> data_positions;
};

Read read_all(const Bytes& archive) {
  build_crc_table();
  ArchiveStream stream;
  stream.open_memory(archive.data(), archive.size());
  HeaderBuffer buffer;
  Read read;
  ArchiveHeader header;
  bool main = true;
  for (;;) {
    ReadStatus status = load_header(stream, buffer, header, main, read.marks);
    if (status != ReadStatus::ok) {
      EXPECT_EQ(status, ReadStatus::end_marker);
      break;
    }
    read.headers.push_back(header);
    read.data_positions.push_back(stream.tell());
    if (!main) {
      EXPECT_TRUE(skip_entry_data(stream, header));
    }
    main = false;
  }
  return read;
}

void expect_same_entries(const Read& a, const Read& b) {
  ASSERT_EQ(a.headers.size(), b.headers.size());
  for (size_t i = 0; i < a.headers.size(); ++i) {
    EXPECT_STREQ(a.headers[i].entry_name, b.headers[i].entry_name);
    EXPECT_STREQ(a.headers[i].entry_comment, b.headers[i].entry_comment);
    EXPECT_EQ(a.headers[i].compressed_size, b.headers[i].compressed_size);
    EXPECT_EQ(a.headers[i].entry_crc, b.headers[i].entry_crc);
    EXPECT_EQ(a.headers[i].file_attributes, b.headers[i].file_attributes);
  }
}

TEST(ExtendedRecordInArchive, TheModulesReaderTakesItsFacts) {
  TwoArchives two = two_archives();
  Read plain = read_all(two.plain);
  Read recorded = read_all(two.recorded);
  expect_same_entries(plain, recorded);
  EXPECT_TRUE(plain.marks.setup_command.empty());
  EXPECT_FALSE(plain.marks.temporary_folder);
  EXPECT_EQ(recorded.marks.setup_command, (std::vector<std::string>{"myapp/setup.sh", "-q"}));
  EXPECT_TRUE(recorded.marks.temporary_folder);
  ASSERT_EQ(recorded.headers.size(), 3u);
  EXPECT_FALSE(plain.headers[1].has_permissions);
  EXPECT_TRUE(recorded.headers[1].has_permissions);
  EXPECT_EQ(recorded.headers[1].permission_bits, 0755);
  EXPECT_EQ(recorded.headers[2].permission_bits, 0644);
}

TEST(ExtendedRecordInArchive, OnlyTheFirstGoodRecordCountsAndBadOnesChangeNothing) {
  Bytes bad_crc = permission_record(0700);
  bad_crc.back() ^= 1;
  Bytes later = permission_record(0700);
  Bytes too_large(HEADER_LIMIT + 1, 0);
  std::copy(later.begin(), later.end() - 4, too_large.begin());
  // In front of the good record: it is still found; behind it: it is not taken.
  TwoArchives behind = two_archives({bad_crc, later, too_large});
  Read read = read_all(behind.recorded);
  expect_same_entries(read_all(behind.plain), read);
  EXPECT_EQ(read.headers[1].permission_bits, 0755);

  // A header whose only record is bad reads as one without.
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  ArchiveEntry entry = stored_entry("A", {'a'});
  Bytes plain = write_archive(main, {entry});
  entry.fields.extended_headers = {bad_crc, too_large};
  Read bad = read_all(write_archive(main, {entry}));
  expect_same_entries(read_all(plain), bad);
  EXPECT_FALSE(bad.headers[1].has_permissions);
}

TEST(ExtendedRecordInArchive, AFileThatEndsInsideARecordCannotBeRead) {
  TwoArchives two = two_archives();
  // The main header's record: cut in its data, then in the CRC behind it.
  size_t record_at = 4 + get_le16(&two.recorded[2]) + 4 + 2;
  for (size_t cut : {record_at + 3, record_at + RECORD_MIN_SIZE + 2}) {
    Bytes cut_file(two.recorded.begin(), two.recorded.begin() + cut);
    build_crc_table();
    ArchiveStream stream;
    stream.open_memory(cut_file.data(), cut_file.size());
    HeaderBuffer buffer;
    ArchiveHeader header;
    ArchiveMarks marks;
    EXPECT_EQ(load_header(stream, buffer, header, true, marks), ReadStatus::read_failed) << cut;
  }
}

}  // namespace
}  // namespace roriza
