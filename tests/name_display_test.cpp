// Entry names cannot drive the terminal: wherever a name is printed (listings, announcements,
// verdict lines, skips, refusals, questions), a control byte or DEL in it is shown as '?', also
// one that the bit-7 stripping of another host's names makes, while the file on disk keeps the
// name's bytes. Each run with a control byte must print exactly what the same run prints for
// the name with a '?' in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::path_exists;
using testing::read_file;
using testing::write_file;

std::string with_byte(const std::string& pattern, char byte) {
  std::string name = pattern;
  for (char& c : name)
    if (c == '#') c = byte;
  return name;
}

struct Scenario {
  const char* label;
  const char* pattern;  // the stored name, '#' standing for the byte
  std::vector<std::string> args;
  std::string input;
  // Prepares the run folder for the stored name as it is on disk.
  std::function<void(const Sfx&, const std::string&)> setup;
  bool garbled = false;
};

void existing_file(const Sfx& sfx, const std::string& name) {
  write_file(sfx.at(name), "old");
  set_mtime(sfx.at(name), OLDER_DATE);
}

void newer_file(const Sfx& sfx, const std::string& name) {
  write_file(sfx.at(name), "old");
  set_mtime(sfx.at(name), NEWER_DATE);
}

void folder_in_the_way(const Sfx& sfx, const std::string& name) {
  write_file(sfx.at(name.substr(0, name.find('\\'))), "in the way");
}

void nothing(const Sfx&, const std::string&) {}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"short listing", "A#B.TXT", {"-l"}, "", nothing},
      {"short listing, long name", "LONG#NAME.TEXT", {"-l"}, "", nothing},
      {"verbose listing", "D#\\A#B.TXT", {"-v"}, "", nothing},
      {"testing", "A#B.TXT", {"-t"}, "", nothing},
      {"extracting", "A#B.TXT", {"-y"}, "", nothing},
      {"extracting without the path", "D#\\A#B.TXT", {"-e", "-y"}, "", nothing},
      {"overwrite question", "A#B.TXT", {"-w"}, "n\n", existing_file},
      {"same or newer", "A#B.TXT", {"-u", "-y"}, "", newer_file},
      {"exists under n", "A#B.TXT", {"-n", "-y"}, "", existing_file},
      {"does not exist under f", "A#B.TXT", {"-f", "-y"}, "", nothing},
      {"directory question and open failure", "D#\\A#B.TXT", {"-w"}, "n\n", nothing},
      {"folder that is a file", "D#\\A#B.TXT", {"-y"}, "", folder_in_the_way},
      {"unsafe name", "..\\A#B.TXT", {"-y"}, "", nothing},
      {"encrypted", "A#B.TXT", {"-y"}, "", nothing, true},
  };
  return all;
}

testing::RunResult run_with(const Scenario& s, const std::string& stored, uint8_t host,
                            std::string& intro, std::string& on_disk) {
  ArchiveEntry e = entry(stored, "data");
  e.fields.host_system = host;
  if (s.garbled) garble(e, "pw", 1);
  Sfx sfx(archive({e}));
  // The name as the header reader leaves it: another host's names lose bit 7.
  on_disk = stored;
  if (host != HOST_MSDOS)
    for (char& c : on_disk) c = static_cast<char>(c & 0x7F);
  s.setup(sfx, on_disk);
  intro = sfx.intro();
  auto r = sfx.run(s.args, s.input);
  if (std::string(s.label) == "extracting") {
    EXPECT_EQ(read_file(sfx.at(on_disk)), "data");  // the name on disk keeps its bytes
  }
  return r;
}

TEST(NameDisplay, ControlBytesAreShownAsQuestionMarks) {
  SKIP_UNDER_WINE("Windows takes no control characters in file names");
  struct Byte {
    char byte;
    uint8_t host;
  } bytes[] = {
      {'\x01', HOST_MSDOS}, {'\x07', HOST_MSDOS}, {'\x08', HOST_MSDOS}, {'\t', HOST_MSDOS},
      {'\n', HOST_MSDOS},   {'\r', HOST_MSDOS},   {'\x1b', HOST_MSDOS}, {'\x1f', HOST_MSDOS},
      {'\x7f', HOST_MSDOS}, {'\x9b', HOST_UNIX},  // bit 7 stripped: an escape
      {'\x8d', HOST_UNIX},                        // bit 7 stripped: a carriage return
      {'\x9b', HOST_MSDOS},                       // the C1 control CSI, where it is not a letter
      {'\x80', HOST_MSDOS}, {'\x9f', HOST_MSDOS},
  };
  for (const Scenario& s : scenarios()) {
    std::string clean_intro, clean_disk;
    for (const Byte& b : bytes) {
      SCOPED_TRACE(std::string(s.label) + ", byte " + std::to_string(static_cast<uint8_t>(b.byte)));
      std::string intro, on_disk;
      auto shown = run_with(s, with_byte(s.pattern, '?'), b.host, clean_intro, clean_disk);
      auto r = run_with(s, with_byte(s.pattern, b.byte), b.host, intro, on_disk);
      ASSERT_EQ(r.out.compare(0, intro.size(), intro), 0) << r.out;
      ASSERT_EQ(shown.out.compare(0, clean_intro.size(), clean_intro), 0) << shown.out;
      EXPECT_EQ(r.out.substr(intro.size()), shown.out.substr(clean_intro.size()));
      EXPECT_EQ(r.exit_code, shown.exit_code);
    }
  }
}

// The plain run spelled out once, so that the comparison above stands on a known text.
TEST(NameDisplay, AnnouncementOfANameWithAnEscape) {
  SKIP_UNDER_WINE("Windows takes no control characters in file names");
  Sfx sfx(archive({entry("A\x1b[2JB.TXT", "data")}));
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + "Extracting A?[2JB.TXT, " + one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(read_file(sfx.at("A\x1b[2JB.TXT")), "data");
  auto l = sfx.run({"-l"});
  EXPECT_NE(l.out.find("\nA?[2JB.TXT  "), std::string::npos) << l.out;
  EXPECT_EQ(l.out.find('\x1b'), std::string::npos);
}

// The target directory can come with the archive (its built-in command line); the question
// that names it shows it through the same filter.
TEST(NameDisplay, InstallQuestionShowsTheTargetFiltered) {
  Sfx sfx(archive({entry("A.TXT", "a")}));
  auto r = sfx.run({"-lb", "out\x1b[2J\\", "NONE"}, "y\n");
  EXPECT_EQ(r.out, sfx.intro() + "\nOK to install to directory OUT?[2J\\ ? " + summary(0));
}

// The program's own name is the sender's choice as much as an entry's: the banner and the
// archive line show it through the same filter, on a normal run, a bad switch and a fatal error.
TEST(NameDisplay, ProgramNameWithControlBytes) {
  SKIP_UNDER_WINE("a Windows file name holds no control character");
  testing::TempDir dir;
  const std::vector<uint8_t> good = archive({entry("A.TXT", "a")});
  const std::vector<uint8_t> bad(64, 0x55);
  struct Case {
    const char* label;
    const std::vector<uint8_t>* archive;
    std::vector<std::string> args;
  } cases[] = {
      {"listing", &good, {"-l"}},
      {"bad switch", &good, {"-q"}},
      {"fatal error", &bad, {"-l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = testing::make_self_extractor(dir / "S\x1b[2J\x9b\x07.EXE", *c.archive);
    std::string shown = path.substr(0, path.size() - 11) + "S?[2J??.EXE";
    ASSERT_EQ(path.substr(0, path.size() - 11) + "S\x1b[2J\x9b\x07.EXE", path);
    auto r = testing::run_program_in(path, c.args, dir.path());
    EXPECT_EQ(r.out.compare(0, testing::banner(shown).size(), testing::banner(shown)), 0) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
    if (c.archive == &good && c.args[0] == "-l") {
      const std::string intro = testing::archive_intro(shown, ARCHIVE_DATE_TEXT);
      EXPECT_EQ(r.out.compare(0, intro.size(), intro), 0) << r.out;
    }
  }
}

// Bytes with bit 7 set from MS-DOS are letters of its code page. Where the terminal takes UTF-8
// they are shown as those letters, and well-formed UTF-8 as it is, but for the C1 controls in
// it (U+0080 to U+009F, C2 80 to C2 9F); elsewhere they pass as they are, but for the raw C1
// range, which a terminal of eight-bit characters takes as controls.
TEST(NameDisplay, HighBytesByLocale) {
  SKIP_UNDER_WINE(
      "a stored name that is not UTF-8 is made of its code page 437 letters, so its bytes on disk "
      "differ");
  struct Case {
    const char* label;
    std::string stored;
    const char* locale;  // LC_ALL, or null for none
    std::string shown;
  } cases[] = {
      {"DOS letter, no locale", "CAF\x82.TXT", nullptr, "CAF?.TXT"},
      {"DOS letter, UTF-8", "CAF\x82.TXT", "C.UTF-8", "CAF\xC3\xA9.TXT"},
      {"DOS letters in the upper range, UTF-8", "\xE1\xDB\xFF", "en_US.utf8",
       "\xC3\x9F\xE2\x96\x88\xC2\xA0"},
      {"DOS letter of the C1 range, Latin-1",
       "A\x9B"
       "2JB",
       "de_DE.ISO-8859-1", "A?2JB"},
      {"DOS letter of the C1 range, UTF-8",
       "A\x9B"
       "2JB",
       "C.UTF-8",
       "A\xC2\xA2"
       "2JB"},
      {"C1 control as UTF-8, UTF-8",
       "A\xC2\x9B"
       "2JB",
       "C.UTF-8", "A?2JB"},
      {"C1 control as UTF-8, no locale",
       "A\xC2\x9B"
       "2JB",
       nullptr, "A\xC2?2JB"},
      {"NEL as UTF-8, UTF-8",
       "A\xC2\x85"
       "B",
       "C.UTF-8", "A?B"},
      {"UTF-8 letter, UTF-8", "A\xC3\x9F", "C.UTF-8", "A\xC3\x9F"},
      {"UTF-8 letter, no locale", "A\xC3\x9F", nullptr, "A\xC3?"},
      {"cut UTF-8 at the end, UTF-8", "A\xE2\x96", "C.UTF-8", "A\xCE\x93\xC3\xBB"},
      {"overlong form of CSI, UTF-8", "A\xC0\x9B", "C.UTF-8", "A\xE2\x94\x94\xC2\xA2"},
      {"LANG read without LC_ALL", "CAF\x82.TXT", "", "CAF\xC3\xA9.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({entry(c.stored, "data")}));
    testing::RunSpec request;
    request.args = {"-y"};
    request.cwd = sfx.run_dir;
    if (c.locale != nullptr) request.environment = {std::string("LC_ALL=") + c.locale};
    if (c.locale != nullptr && *c.locale == '\0') request.environment.push_back("LANG=C.UTF-8");
    auto r = testing::run_program(sfx.path, request);
    EXPECT_EQ(r.out,
              sfx.intro() + "Extracting " + c.shown + ", " + one_block() + "OK   \n" + summary(1));
    EXPECT_EQ(read_file(sfx.at(c.stored)), "data");  // the name on disk keeps its bytes
  }
}

}  // namespace
}  // namespace roriza
