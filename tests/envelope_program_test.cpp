// The envelope as the self-extractor shows it: a sealed program checks itself before its first
// entry and names its signer after the summary; switch s does neither. A changed program ends
// with the damaged-archive message after the 5-second pause, before any entry is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "envelope_test_support.h"
#include "extract_test_support.h"

namespace roriza {
namespace {

using envelope_test::sealed_image;
using envelope_test::SealedImage;
using namespace extract_test;

const std::string OPENING = "*** Verifying ZEP-SECURITY envelope ... ";
const std::string DAMAGED = "\n\n*** Damaged ZEP-SECURED archive!\n";

HeaderFields main_fields() {
  HeaderFields main;
  main.entry_type = TYPE_MAIN_HEADER;
  main.name = "TEST.ZEP";
  main.date_time = ARCHIVE_DATE;
  return main;
}

std::vector<ArchiveEntry> two_entries() {
  return {entry("A.TXT", std::string(3000, 'a')), entry("B.TXT", "bee")};
}

std::string signer_line(const std::string& text) {
  return "\n*** Valid ZEP-SECURITY envelope signature:\n*** " + text + "\n";
}

// A self-extractor holding exactly `bytes` (stub included), run in its "run" folder.
struct SealedSfx {
  Sfx sfx;
  explicit SealedSfx(const std::vector<uint8_t>& bytes) : sfx(std::vector<uint8_t>{}) {
    testing::write_file(sfx.path, bytes);
  }
};

SealedImage sealed(const std::string& signer, std::vector<ArchiveEntry> entries = two_entries()) {
  return sealed_image(testing::module_image(), main_fields(), entries, signer);
}

TEST(EnvelopeProgram, SealedProgramChecksItselfAndNamesItsSigner) {
  SealedSfx s(sealed("ACME Software, release 1.0").bytes);
  const std::string entries = "Testing A.TXT\nOK   \nTesting B.TXT\nOK   \n" + summary(2);
  testing::RunResult r = s.sfx.run({"-t", "-i"});
  EXPECT_EQ(r.out, s.sfx.intro() + OPENING + "Valid envelope!\n" + entries +
                       signer_line("ACME Software, release 1.0"));
  EXPECT_EQ(r.exit_code, 0);

  testing::RunResult skipped = s.sfx.run({"-t", "-i", "-s"});
  EXPECT_EQ(skipped.out, s.sfx.intro() + entries);
  EXPECT_EQ(skipped.exit_code, 0);
}

// With no arguments the check follows the opening question and precedes the first entry.
TEST(EnvelopeProgram, CheckComesAfterTheQuestionAndBeforeExtraction) {
  SealedSfx s(sealed("Signer").bytes);
  testing::RunResult r = s.sfx.run({}, "y\n");
  EXPECT_EQ(r.out, s.sfx.intro() + "Continue extraction? " + OPENING + "Valid envelope!\n" +
                       "Extracting A.TXT, " + pct(0) + pct(100) + pct(100) + "OK   \n" +
                       "Extracting B.TXT, " + one_block() + "OK   \n" + summary(2) +
                       signer_line("Signer"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(testing::read_file(s.sfx.at("B.TXT")), "bee");
}

// The signer text is one line with no control in it, with switch a too (which shows comments
// raw): a line feed in it cannot make a second, false signature line, nor a C1 control (raw or
// as UTF-8) drive the terminal.
TEST(EnvelopeProgram, SignerTextIsOneLineWithoutControls) {
  struct Case {
    const char* label;
    std::string text;
    std::string shown;
  } cases[] = {
      {"C0 controls", "Evil\x1b[2J\x07 tab\there", "Evil?[2J? tab?here"},
      {"a false second line", "Me\n*** Valid ZEP-SECURITY envelope signature:\n*** Them\r",
       "Me?*** Valid ZEP-SECURITY envelope signature:?*** Them?"},
      {"C1 controls",
       "A\x9b"
       "2J B\xc2\x9b"
       "2J C\x85",
       "A?2J B\xc2?2J C?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SealedSfx s(sealed(c.text).bytes);
    for (const char* ansi : {"", "-a"}) {
      SCOPED_TRACE(ansi);
      std::vector<std::string> args = {"-l"};
      if (*ansi != '\0') args.push_back(ansi);
      testing::RunResult r = s.sfx.run(args);
      EXPECT_EQ(r.exit_code, 0);
      ASSERT_GE(r.out.size(), signer_line(c.shown).size());
      EXPECT_EQ(r.out.substr(r.out.size() - signer_line(c.shown).size()), signer_line(c.shown));
    }
  }
}

// An archive that is not marked as secured is never checked, whatever follows its end marker.
TEST(EnvelopeProgram, UnsecuredArchiveIsNotChecked) {
  SealedImage image = sealed("Signer");
  std::vector<uint8_t> tail(image.bytes.begin() + static_cast<long>(image.archive_start),
                            image.bytes.end());
  std::vector<uint8_t> plain = archive(two_entries());
  plain.insert(plain.end(), tail.end() - ENVELOPE_SIZE, tail.end());
  Sfx sfx(plain);
  testing::RunResult r = sfx.run({"-t", "-i"});
  EXPECT_EQ(r.out, sfx.intro() + "Testing A.TXT\nOK   \nTesting B.TXT\nOK   \n" + summary(2));
}

void fix_main_header_crc(SealedImage& i) {
  size_t size = get_le16(i.bytes.data() + i.archive_start + 2);
  const uint8_t* basic = i.bytes.data() + i.archive_start + 4;
  put_le32(i.bytes.data() + i.archive_start + 4 + size, crc32_of(basic, size));
}

void refresh_check(SealedImage& i) {
  uint8_t* record = i.bytes.data() + i.envelope_position;
  put_le32(record + ENVELOPE_CHECK_OFFSET, envelope_check_of(record));
}

struct Damage {
  const char* name;
  std::function<void(SealedImage&)> apply;
  bool runs_with_switch_s;  // the damage is one the rest of the program does not notice
};

const Damage DAMAGES[] = {
    // Padding bytes of the executable's identification, which the loader ignores.
    {"StubByte", [](SealedImage& i) { i.bytes[10] ^= 0x5A; }, true},
    // The archive name, which is read but not shown.
    {"MainHeaderByteWithItsCrcMadeAgain",
     [](SealedImage& i) {
       i.bytes[i.archive_start + 4 + STANDARD_FIXED_SIZE] = 'X';
       fix_main_header_crc(i);
     },
     false},
    {"LocalHeaderByte", [](SealedImage& i) { i.bytes[i.first_entry + 4 + 9] ^= 0x01; }, false},
    {"EntryDataByte", [](SealedImage& i) { i.bytes[i.envelope_position - 10] ^= 0x01; }, false},
    {"ReservedByte", [](SealedImage& i) { i.bytes[i.envelope_position + 2] = 0x01; }, true},
    {"SignerBlockWithItsCheckMadeAgain",
     [](SealedImage& i) {
       i.bytes[i.envelope_position + SIGNER_BLOCK_OFFSET] ^= 0x01;
       refresh_check(i);
     },
     true},
    {"SignerTextWithItsCheckMadeAgain",
     [](SealedImage& i) {
       i.bytes[i.envelope_position + SIGNER_TEXT_OFFSET] ^= 0x01;
       refresh_check(i);
     },
     true},
    // Sealed behind a stub of 300 bytes, then put behind this program.
    {"ArchiveMovedBehindAnotherStub",
     [](SealedImage& i) {
       SealedImage elsewhere =
           sealed_image(std::vector<uint8_t>(300, 0x90), main_fields(), two_entries(), "Signer");
       i.bytes.resize(i.archive_start);
       i.bytes.insert(i.bytes.end(), elsewhere.bytes.begin() + 300, elsewhere.bytes.end());
     },
     true},
    {"FileTruncated", [](SealedImage& i) { i.bytes.pop_back(); }, true},
    {"EnvelopePositionBeyondTheEnd",
     [](SealedImage& i) {
       i = sealed_image(testing::module_image(), main_fields(), two_entries(), "Signer", 5000);
     },
     true},
};

void PrintTo(const Damage& damage, std::ostream* os) {
  *os << damage.name;
}

class EnvelopeDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(EnvelopeDamage, EndsAfterThePauseBeforeAnyEntry) {
  SealedImage image = sealed("Signer");
  GetParam().apply(image);
  SealedSfx s(image.bytes);
  auto start = std::chrono::steady_clock::now();
  testing::RunResult r = s.sfx.run({"-y", "-i"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.out, s.sfx.intro() + OPENING + DAMAGED);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_GE(seconds, 4.9);
  EXPECT_TRUE(names_in(s.sfx.run_dir).empty());

  if (GetParam().runs_with_switch_s) {
    testing::RunResult skipped = s.sfx.run({"-t", "-i", "-s"});
    EXPECT_EQ(skipped.out,
              s.sfx.intro() + "Testing A.TXT\nOK   \nTesting B.TXT\nOK   \n" + summary(2));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopeDamage, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace roriza
