// Verification of sealed images read from memory and from a file: the valid case with every
// length of signer text, and a table of changes, each of which the check must catch with the
// right failure count, printing nothing after the opening words.
#include "envelope/envelope_verify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/format.h"
#include "envelope_test_support.h"
#include "program_runner.h"

namespace roriza {
namespace {

using envelope_test::sealed_image;
using envelope_test::SealedImage;

// The words verify_envelope prints first, with no line end. Success adds "Valid envelope!\n" and
// failure adds nothing, so the tests compare the whole captured output against this prefix.
const char* const OPENING = "*** Verifying ZEP-SECURITY envelope ... ";

// The step of 7 is odd, so the values modulo 256 do not repeat within the 200 bytes: 1, 8, 15 and
// so on, with index 37 giving 260, stored as 4.
std::vector<uint8_t> small_stub() {
  std::vector<uint8_t> stub(200);
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = static_cast<uint8_t>(i * 7 + 1);
  return stub;
}

HeaderFields main_fields() {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = 0x1F0975F6;
  return main;
}

// Mixing in the high byte of the index keeps the data from repeating every 256 bytes: index 0
// gives 0, but index 256 gives 256 ^ 1 = 257, stored as 1. The second entry holds a single byte.
std::vector<ArchiveEntry> entries(size_t data_size = 500) {
  std::vector<uint8_t> data(data_size);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 8));
  return {stored_entry("A.TXT", data, 0x1F0975F6), stored_entry("B.TXT", {'b'}, 0x1F0975F6)};
}

// What one run of verify leaves behind. The state is filled by verify_envelope through a
// reference, and position_after shows whether the stream was put back where it stood.
struct Outcome {
  int16_t failures;
  std::string out;
  EnvelopeState state;
  uint64_t position_after;
};

// Verifies `bytes` with the stream standing at `start`, from memory or from a file.
Outcome verify(const std::vector<uint8_t>& bytes, uint32_t position, bool from_file,
               uint64_t start = 0) {
  build_crc_table();
  // Declared before the stream, so it is destroyed after it and the folder outlives the open file.
  testing::TempDir dir;
  ArchiveStream stream;
  if (from_file) {
    testing::write_file(dir / "image", bytes);
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns an Outcome.
    EXPECT_TRUE(stream.open(dir / "image"));
  } else {
    stream.open_memory(bytes.data(), bytes.size());
  }
  // The envelope position is passed on its own, so this start need not match it; a caller can
  // choose another offset and expect tell() to give it back.
  stream.seek(start);
  Outcome o;
  ::testing::internal::CaptureStdout();
  o.failures = verify_envelope(stream, position, o.state);
  o.out = ::testing::internal::GetCapturedStdout();
  o.position_after = stream.tell();
  return o;
}

// Makes the check value match the record as it now stands, so that a change made beforehand is
// judged by the signer block and not by the check value. Call it after the last change to the
// record.
void refresh_check(std::vector<uint8_t>& bytes, size_t record_at) {
  put_le32(bytes.data() + record_at + ENVELOPE_CHECK_OFFSET,
           envelope_check_of(bytes.data() + record_at));
}

TEST(EnvelopeVerify, SealedImagePassesAndTheStreamStaysWhereItWas) {
  for (bool from_file : {false, true}) {
    // Over two stream buffers of entry data, so that the file digest refills the buffer.
    SealedImage image = sealed_image(small_stub(), main_fields(), entries(20000), "Signer");
    Outcome o = verify(image.bytes, image.envelope_position, from_file, image.first_entry);
    EXPECT_EQ(o.failures, 0) << from_file;
    EXPECT_EQ(o.out, std::string(OPENING) + "Valid envelope!\n");
    EXPECT_TRUE(o.state.envelope_valid);
    EXPECT_STREQ(o.state.signer_text, "Signer");
    EXPECT_EQ(o.position_after, image.first_entry);
  }
}

TEST(EnvelopeVerify, PositionZeroDigestsNothingAndReadsTheRecordFromTheFirstByte) {
  std::vector<uint8_t> bytes;
  // The vector is still empty, so data() may be null here; the length of 0 means no byte is read
  // through it.
  EnvelopeRecord record = seal_bytes(bytes.data(), 0, "first");
  bytes.assign(record.begin(), record.end());
  bytes.push_back(0x60);  // whatever follows the record is not covered
  // Position 0 is an ordinary position, not a sign that there is no envelope.
  Outcome o = verify(bytes, 0, false);
  EXPECT_EQ(o.failures, 0);
  EXPECT_STREQ(o.state.signer_text, "first");
}

// The text shown and digested ends at its first zero byte, at the latest after 76 bytes.
TEST(EnvelopeVerify, SignerTextsOfEveryLength) {
  struct Case {
    size_t length;
    size_t zero_at;  // SIZE_MAX: no zero byte inside
  };
  const Case cases[] = {{0, SIZE_MAX}, {1, SIZE_MAX}, {75, SIZE_MAX}, {76, SIZE_MAX},
                        {1, 0},        {75, 40},      {76, 75},       {76, 0}};
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
    if (c.zero_at != SIZE_MAX) text[c.zero_at] = '\0';
    // find gives npos when there is no zero byte, and min then keeps the full length. Length 75
    // with a zero at 40 gives 40 shown characters; length 76 with a zero at 0 gives none.
    const std::string shown = text.substr(0, std::min(text.size(), text.find('\0')));
    SCOPED_TRACE(::testing::Message() << "length " << c.length << " zero at " << c.zero_at);
    ASSERT_EQ(signer_text_refusal(text), "");
    SealedImage image = sealed_image(small_stub(), main_fields(), entries(), text);
    Outcome o = verify(image.bytes, image.envelope_position, false);
    EXPECT_EQ(o.failures, 0);
    EXPECT_EQ(std::string(o.state.signer_text), shown);

    // A byte behind the first zero counts only towards the check value; one in front of it
    // counts towards the signer block as well.
    auto verify_with_text_byte_changed = [&](size_t at) {
      std::vector<uint8_t> changed = image.bytes;
      changed[image.envelope_position + SIGNER_TEXT_OFFSET + at] ^= 0x01;
      refresh_check(changed, image.envelope_position);
      return verify(changed, image.envelope_position, false).failures;
    };
    // With no shown text, size() - 1 would wrap round to the largest size_t.
    if (!shown.empty()) {
      EXPECT_NE(verify_with_text_byte_changed(shown.size() - 1), 0);
    }
    // Index shown.size() is the ending zero itself, so the first byte behind it is one further on.
    // For 40 shown characters that is index 41; for 75 or 76 no such byte lies inside the 76-byte
    // field.
    if (shown.size() + 1 < SIGNER_TEXT_SIZE) {
      EXPECT_EQ(verify_with_text_byte_changed(shown.size() + 1), 0);
    }
  }
}

// A Windows module's header: the DOS header's e_lfanew leads to the PE signature at 0x80, whose
// optional header (at 0x98) is of the 64-bit form, or of the 32-bit form with `magic` 0x10B.
std::vector<uint8_t> pe_stub(uint16_t magic) {
  std::vector<uint8_t> stub(0x400, 0x5A);
  stub[0] = 'M';
  stub[1] = 'Z';
  put_le32(&stub[0x3C], 0x80);
  std::memcpy(&stub[0x80], "PE\0\0", 4);
  put_le16(&stub[0x98], magic);
  return stub;
}

// Signing writes the CheckSum and the certificate table entry of a PE header, which the digest
// leaves out; every other byte of the header counts, and in any other file those bytes count.
TEST(EnvelopeVerify, FieldsThatSigningWritesAreLeftOutOfAWindowsHeader) {
  constexpr size_t OPTIONAL = 0x98;
  struct Case {
    const char* what;
    std::vector<uint8_t> stub;
    size_t changed;
    bool still_valid;
  } cases[] = {
      {"64-bit CheckSum", pe_stub(0x20B), OPTIONAL + 64, true},
      {"64-bit CheckSum, last byte", pe_stub(0x20B), OPTIONAL + 67, true},
      {"64-bit certificate offset", pe_stub(0x20B), OPTIONAL + 144, true},
      {"64-bit certificate size, last byte", pe_stub(0x20B), OPTIONAL + 151, true},
      {"64-bit byte before the CheckSum", pe_stub(0x20B), OPTIONAL + 63, false},
      {"64-bit byte behind the CheckSum", pe_stub(0x20B), OPTIONAL + 68, false},
      {"64-bit byte behind the certificate entry", pe_stub(0x20B), OPTIONAL + 152, false},
      {"64-bit byte before the certificate entry", pe_stub(0x20B), OPTIONAL + 143, false},
      {"32-bit certificate offset", pe_stub(0x10B), OPTIONAL + 128, true},
      {"32-bit byte where the 64-bit entry lies", pe_stub(0x10B), OPTIONAL + 144, false},
      {"unknown optional header", pe_stub(0x30B), OPTIONAL + 64, false},
      {"no PE signature", small_stub(), OPTIONAL + 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealedImage image = sealed_image(c.stub, main_fields(), entries(6000), "Signer");
    ASSERT_EQ(verify(image.bytes, image.envelope_position, false).failures, 0);
    std::vector<uint8_t> changed = image.bytes;
    changed[c.changed] ^= 0x40;
    EXPECT_EQ(verify(changed, image.envelope_position, true).failures == 0, c.still_valid);
  }
}

// The sealer takes the head whole whatever pieces it is fed in, and a file shorter than the head
// as the verifier reads it.
TEST(EnvelopeVerify, SealerFedInPiecesSealsAsAWhole) {
  for (size_t size : {size_t{0x90}, size_t{5000}}) {
    std::vector<uint8_t> bytes = pe_stub(0x20B);
    bytes.resize(size, 0x11);
    EnvelopeSealer sealer;
    for (size_t at = 0; at < bytes.size(); at += 7)
      sealer.update(bytes.data() + at, std::min<size_t>(7, bytes.size() - at));
    EXPECT_EQ(sealer.finish("Signer"), seal_bytes(bytes.data(), bytes.size(), "Signer")) << size;
  }
}

TEST(EnvelopeVerify, SignerTextLimit) {
  EXPECT_EQ(signer_text_refusal(std::string(76, 'x')), "");
  EXPECT_EQ(signer_text_refusal(std::string(77, 'x')),
            "the signer text has 77 bytes; the envelope holds at most 76");
}

// The image serves only as input data here, its own record included. Each piece size gets a new
// sealer, and min shortens the last piece where the size does not divide the length.
TEST(EnvelopeVerify, SealerFedInPiecesGivesTheSameRecord) {
  std::vector<uint8_t> bytes = sealed_image(small_stub(), main_fields(), entries(3000), "x").bytes;
  EnvelopeRecord whole = seal_bytes(bytes.data(), bytes.size(), "pieces");
  for (size_t piece : {1u, 3u, 64u, 1000u}) {
    EnvelopeSealer sealer;
    for (size_t at = 0; at < bytes.size(); at += piece)
      sealer.update(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(sealer.bytes_fed(), bytes.size());
    EXPECT_EQ(sealer.finish("pieces"), whole) << piece;
  }
}

// One row of the table. The function receives the whole SealedImage, so it can move the envelope
// position as well as alter bytes.
struct Change {
  const char* name;
  std::function<void(SealedImage&)> apply;
  // An exact 1 is expected where the check value no longer fits, even if the signer block or text
  // is wrong too. A row with 0 describes a change that still passes.
  int16_t failures;  // -1: any count other than 0
};

// Every change to a sealed image that the check must catch.
const std::vector<Change>& changes() {
  // Built once and shared by all runs; the lambdas capture nothing, so each can be applied again
  // to a new image.
  static const std::vector<Change> list = {
      {"stub byte", [](SealedImage& i) { i.bytes[10] ^= 0x20; }, -1},
      {"last stub byte", [](SealedImage& i) { i.bytes[i.archive_start - 1] ^= 0x01; }, -1},
      {"main header byte",
       [](SealedImage& i) { i.bytes[i.archive_start + 4 + field::DATE_TIME] ^= 0x01; }, -1},
      {"local header byte", [](SealedImage& i) { i.bytes[i.first_entry + 9] ^= 0x80; }, -1},
      {"entry data byte", [](SealedImage& i) { i.bytes[i.first_entry + 100] ^= 0x04; }, -1},
      {"last byte before the record",
       [](SealedImage& i) { i.bytes[i.envelope_position - 1] ^= 0x01; }, -1},
      {"reserved byte", [](SealedImage& i) { i.bytes[i.envelope_position] ^= 0x01; }, 1},
      {"signer block byte",
       [](SealedImage& i) { i.bytes[i.envelope_position + SIGNER_BLOCK_OFFSET + 5] ^= 0x10; }, 1},
      {"signer text byte",
       [](SealedImage& i) { i.bytes[i.envelope_position + SIGNER_TEXT_OFFSET] ^= 0x02; }, 1},
      {"check value byte",
       [](SealedImage& i) { i.bytes[i.envelope_position + ENVELOPE_CHECK_OFFSET] ^= 0x01; }, 1},
      {"signer block byte with its check value made again",
       [](SealedImage& i) {
         i.bytes[i.envelope_position + SIGNER_BLOCK_OFFSET + 31] ^= 0x01;
         refresh_check(i.bytes, i.envelope_position);
       },
       -1},
      {"signer text byte with its check value made again",
       [](SealedImage& i) {
         // Offset 2 lies within the six letters of "Signer", so this byte is part of the digested
         // text and not behind its first zero.
         i.bytes[i.envelope_position + SIGNER_TEXT_OFFSET + 2] = 'Z';
         refresh_check(i.bytes, i.envelope_position);
       },
       -1},
      {"reserved byte with its check value made again",
       [](SealedImage& i) {
         // Not interpreted and not digested: only the check value covers it.
         i.bytes[i.envelope_position + 3] = 0x55;
         // Without this the row would count 1, as the plain "reserved byte" row does.
         refresh_check(i.bytes, i.envelope_position);
       },
       0},
      {"archive moved behind a longer stub",
       [](SealedImage& i) {
         // The envelope position is left as it was, so it now points 512 bytes before the record.
         i.bytes.insert(i.bytes.begin() + static_cast<long>(i.archive_start), 512, 0x00);
       },
       -1},
      {"record moved one byte on",
       [](SealedImage& i) {
         // The bytes in front of the position are unchanged, but the record is read one byte too
         // early, starting with the inserted zero.
         i.bytes.insert(i.bytes.begin() + static_cast<long>(i.envelope_position), 0x00);
       },
       1},
      {"last byte cut off", [](SealedImage& i) { i.bytes.pop_back(); }, 1},
      {"record cut off", [](SealedImage& i) { i.bytes.resize(i.envelope_position); }, 1},
      {"envelope position beyond the end",
       [](SealedImage& i) { i.envelope_position = static_cast<uint32_t>(i.bytes.size() + 1); }, 1},
      {"envelope position too near the end",
       [](SealedImage& i) { i.envelope_position = static_cast<uint32_t>(i.bytes.size() - 119); },
       1},
      {"envelope position at the largest value", [](SealedImage& i) { i.envelope_position = ~0u; },
       1},
  };
  return list;
}

TEST(EnvelopeVerify, EveryChangeIsCaught) {
  for (const Change& change : changes()) {
    for (bool from_file : {false, true}) {
      // Made anew for each run, because apply alters it in place.
      SealedImage image = sealed_image(small_stub(), main_fields(), entries(), "Signer");
      change.apply(image);
      Outcome o = verify(image.bytes, image.envelope_position, from_file, image.first_entry);
      SCOPED_TRACE(::testing::Message() << change.name << (from_file ? " (file)" : ""));
      if (change.failures < 0)
        EXPECT_NE(o.failures, 0);
      else
        EXPECT_EQ(o.failures, change.failures);
      EXPECT_EQ(o.state.envelope_valid, change.failures == 0);
      EXPECT_EQ(o.out, std::string(OPENING) + (change.failures == 0 ? "Valid envelope!\n" : ""));
    }
  }
}

// A record made by hand for the right file and text, with either half of the transformed block
// made wrong: each half counts once.
TEST(EnvelopeVerify, EachHalfOfTheSignerBlockCountsOnce) {
  // Needed before the check value is computed below; verify builds the table too, but only later.
  build_crc_table();
  std::vector<uint8_t> file = small_stub();
  const std::string text = "halves";
  struct Case {
    bool first_wrong;
    bool second_wrong;
    int16_t failures;
  };
  for (const Case& c :
       {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 2}}) {
    // Zero-filled, so the text copied in next is already ended by a zero byte.
    EnvelopeRecord record{};
    std::memcpy(record.data() + SIGNER_TEXT_OFFSET, text.data(), text.size());
    // Taken from the plain text, so it has to come before scramble_signer_text.
    const EnvelopeDigest text_digest = signer_text_digest(record.data() + SIGNER_TEXT_OFFSET);
    EnvelopeDigest file_digest;
    digest_init(file_digest);
    digest_update_block(file_digest, file.data(), file.size());
    digest_finish(file_digest);
    uint8_t* block = record.data() + SIGNER_BLOCK_OFFSET;
    expected_signer_block(file_digest, text_digest, block);
    // The damage is done to the plain block, before untransform_envelope_block, so that it is
    // confined to the chosen half when the verifier transforms the block back.
    if (c.first_wrong) block[3] ^= 0x40;
    if (c.second_wrong) block[DIGEST_SIZE + 9] ^= 0x02;
    untransform_envelope_block(text_digest, block);
    scramble_signer_text(record.data());
    // Comes last, over the finished record; a later change would be counted as a wrong check value
    // and hide the count of the halves.
    put_le32(record.data() + ENVELOPE_CHECK_OFFSET, envelope_check_of(record.data()));

    std::vector<uint8_t> bytes = file;
    bytes.insert(bytes.end(), record.begin(), record.end());
    // The record follows the 200 stub bytes directly, so the file digest covers just those and the
    // position is 200.
    Outcome o = verify(bytes, static_cast<uint32_t>(file.size()), false);
    EXPECT_EQ(o.failures, c.failures) << c.first_wrong << c.second_wrong;
    // The signer text is filled in even when the block is wrong.
    EXPECT_STREQ(o.state.signer_text, "halves");
  }
}

}  // namespace
}  // namespace roriza
