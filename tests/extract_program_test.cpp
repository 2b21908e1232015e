// Whole-program runs of extraction and testing: the announcements, verdicts and counted errors,
// the rules for existing and missing output paths with their questions, the skips, the k
// switch's long messages, and the refusal of names that would lead out of the target folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract_test_support.h"

namespace roriza {
namespace {

using namespace extract_test;
using testing::path_exists;
using testing::read_file;
using testing::write_file;

// The three runs share one folder, so their order matters: SUB must be seen missing after the run
// without folders, before -x creates it. The announcement adds "to ..." just when the output path
// differs from the stored name, which is why the plain -x run has no such part.
TEST(ExtractProgram, PathsWithAndWithoutTheStoredFolder) {
  Sfx sfx(archive({entry("SUB\\FILE.TXT", "abc")}));
  auto e = sfx.run({"-e", "-y"});
  EXPECT_EQ(e.out, sfx.intro() + "Extracting SUB\\FILE.TXT to FILE.TXT, " + one_block() +
                       "OK   \n" + summary(1));
  EXPECT_EQ(e.exit_code, 0);
  EXPECT_EQ(read_file(sfx.at("FILE.TXT")), "abc");
  EXPECT_FALSE(path_exists(sfx.at("SUB")));

  auto x = sfx.run({"-x", "-y"});
  EXPECT_EQ(x.out,
            sfx.intro() + "Extracting SUB\\FILE.TXT, " + one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(read_file(sfx.at("SUB/FILE.TXT")), "abc");

  // The target is typed in lower case but appears as OUT both in the announcement and on disk. Its
  // trailing backslash marks it as a folder, and the stored folder SUB is placed beneath it.
  auto into = sfx.run({"-x", "-y", "out\\"});
  EXPECT_EQ(into.out, sfx.intro() + "Extracting SUB\\FILE.TXT to OUT\\SUB\\FILE.TXT, " +
                          one_block() + "OK   \n" + summary(1));
  EXPECT_EQ(read_file(sfx.at("OUT/SUB/FILE.TXT")), "abc");
}

TEST(ExtractProgram, PercentageOfAStoredEntryInBlocks) {
  std::string data(100000, 'z');
  Sfx sfx(archive({entry("BIG.DAT", data), entry("EMPTY.DAT", "")}));
  auto r = sfx.run({"-y"});
  // Four blocks carry the 100000 bytes. Each full one adds a little over 26 percent, giving 26, 53
  // and 79, and the shorter fourth reaches 100. The second 100 is the report after the data. An
  // empty entry has no block, so it gets the first and last reports alone, both 0 percent, and
  // one_block() would not fit here.
  EXPECT_EQ(r.out, sfx.intro() + "Extracting BIG.DAT, " + pct(0) + pct(26) + pct(53) + pct(79) +
                       pct(100) + pct(100) + "OK   \n" + "Extracting EMPTY.DAT, " + pct(0) +
                       pct(0) + "OK   \n" + summary(2));
  EXPECT_EQ(read_file(sfx.at("BIG.DAT")), data);
  EXPECT_EQ(read_file(sfx.at("EMPTY.DAT")), "");
  // Switch i turns the percentage off; the verdicts stay.
  auto quiet = sfx.run({"-t", "-i"});
  EXPECT_EQ(quiet.out,
            sfx.intro() + "Testing BIG.DAT\nOK   \nTesting EMPTY.DAT\nOK   \n" + summary(2));
}

TEST(ExtractProgram, CrcMismatchIsCountedAndTheFileStays) {
  ArchiveEntry bad = entry("BAD.TXT", "payload", OLDER_DATE);
  // Flipping one bit of the stored CRC guarantees a mismatch while the data stays intact, so the
  // extracted file can still be compared with "payload" below.
  bad.fields.entry_crc ^= 1;
  bad.fields.file_attributes = ATTR_ARCHIVE | ATTR_READ_ONLY;
  Sfx sfx(archive({bad, entry("GOOD.TXT", "fine")}));
  const std::string verdicts = "Data error!\n";
  auto t = sfx.run({"-t"});
  // The verdict follows the full percentage because the CRC is known only once all the data has
  // been read. A bad entry still counts in the summary, so two files and one error appear
  // together, and the exit code becomes 1.
  EXPECT_EQ(t.out, sfx.intro() + "Testing BAD.TXT\n" + one_block() + verdicts +
                       "Testing GOOD.TXT\n" + one_block() + "OK   \n" + summary(2) + errors(1));
  EXPECT_EQ(t.exit_code, 1);
  // Testing writes nothing. This check has to come before the extracting run, which leaves BAD.TXT
  // behind in the same folder.
  EXPECT_FALSE(path_exists(sfx.at("BAD.TXT")));

  auto x = sfx.run({"-y"});
  EXPECT_EQ(x.out, sfx.intro() + "Extracting BAD.TXT, " + one_block() + verdicts +
                       "Extracting GOOD.TXT, " + one_block() + "OK   \n" + summary(2) + errors(1));
  EXPECT_EQ(x.exit_code, 1);
  // Complete, with its date-time and then its read-only flag.
  EXPECT_EQ(read_file(sfx.at("BAD.TXT")), "payload");
  // The older date differs from the default entry date and from the time of the run, so a match
  // shows that it came from this entry's header, even though its data failed the check.
  EXPECT_EQ(mtime_of(sfx.at("BAD.TXT")), static_cast<long>(host_time_from_dos(OLDER_DATE)));
  EXPECT_FALSE(writable_by_anyone(sfx.at("BAD.TXT")));
}

// The rules for an output path that exists or not, with the answers given.
TEST(ExtractProgram, ExistingAndMissingPathRules) {
  // Age of the A.TXT already on disk, relative to the archived entry; none means that no such file
  // is made.
  enum Existing { none, older, same, newer };
  // One row sets up A.TXT, the switches and the typed answers, and states what becomes of A.TXT.
  // The expected output is then built from the row: the intro, the row's own text, and lines for
  // both entries worked out from written, exit_code and the presence of -f.
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    Existing existing;
    std::string input;
    std::string said;  // between the intro and the rest
    bool written;
    int exit_code;
  } cases[] = {
      {"missing, f", {"-f"}, none, "", "A.TXT        does not exist, Skipped A.TXT\n", false, 0},
      {"missing, f c",
       {"-f", "-c"},
       none,
       "",
       "A.TXT        does not exist, Skipped A.TXT\n",
       false,
       0},
      {"missing", {}, none, "", "", true, 0},
      {"missing, u", {"-u"}, none, "", "", true, 0},
      {"exists, n", {"-n", "-o"}, older, "", "A.TXT        exists, Skipped A.TXT\n", false, 0},
      {"same, u",
       {"-u", "-o"},
       same,
       "",
       "A.TXT        is same or newer, Skipped A.TXT\n",
       false,
       0},
      {"newer, f",
       {"-f", "-y"},
       newer,
       "",
       "A.TXT        is same or newer, Skipped A.TXT\n",
       false,
       0},
      {"older, f o", {"-f", "-o"}, older, "", "", true, 0},
      {"older, u asks", {"-u"}, older, "yes\n", "A.TXT        exists, Overwrite? ", true, 0},
      {"newer, u c asks",
       {"-u", "-c"},
       newer,
       "n\n",
       "A.TXT        is same or newer, Overwrite? Skipped A.TXT\n",
       false,
       0},
      {"newer, f c o", {"-f", "-c", "-o"}, newer, "", "", true, 0},
      {"exists, o", {"-o"}, newer, "", "", true, 0},
      {"exists, y", {"-y"}, newer, "", "", true, 0},
      {"older, asked Yes", {}, older, "Y\n", "A.TXT        exists, Overwrite? ", true, 0},
      {"same, asked No",
       {},
       same,
       "no\n",
       "A.TXT        is same or newer, Overwrite? Skipped A.TXT\n",
       false,
       0},
      {"again until an answer",
       {},
       older,
       "maybe\ny\n",
       "A.TXT        exists, Overwrite? Yes, No, or Quit? ",
       true,
       0},
      {"asked Quit", {}, older, "q\n", "A.TXT        exists, Overwrite? ", false, 1},
  };
  // Every row gets a new archive and folder, so a file left by one row cannot decide the result of
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({entry("A.TXT", "new"), entry("B.TXT", "bee")}));
    if (c.existing != none) {
      write_file(sfx.at("A.TXT"), "old");
      // The date must be set after the write, since writing refreshes the modification time and
      // would turn the older and same rows into newer ones.
      set_mtime(sfx.at("A.TXT"), c.existing == older  ? OLDER_DATE
                                 : c.existing == same ? ENTRY_DATE
                                                      : NEWER_DATE);
    }
    std::vector<std::string> args = {"-w"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    auto r = sfx.run(args, c.input);
    std::string expected = sfx.intro() + c.said;
    // Quit stops the run at the question. With exit code 1 nothing is expected after it: no line
    // for B.TXT, no summary and no error count.
    if (c.exit_code == 0) {
      // Switch f also governs B.TXT, which is absent in all rows, so the expected tail depends on
      // it as well as on A.TXT.
      bool f = std::find(c.switches.begin(), c.switches.end(), "-f") != c.switches.end();
      if (c.written) expected += "Extracting A.TXT, " + one_block() + "OK   \n";
      // B.TXT never exists: written unless f.
      if (f)
        expected += "B.TXT        does not exist, Skipped B.TXT\n";
      else
        expected += "Extracting B.TXT, " + one_block() + "OK   \n";
      // Skipped entries are left out of the count. "missing" gives 1 + 1 = 2, "older, f o" gives 1
      // + 0 = 1 because B.TXT is skipped, and "newer, f" gives 0 + 0 = 0.
      expected += summary((c.written ? 1 : 0) + (f ? 0 : 1));
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (c.written) {
      EXPECT_EQ(read_file(sfx.at("A.TXT")), "new");
      // A replaced file takes the date stored in the entry, not the time of extraction.
      EXPECT_EQ(mtime_of(sfx.at("A.TXT")), static_cast<long>(host_time_from_dos(ENTRY_DATE)));
    } else if (c.existing != none) {
      EXPECT_EQ(read_file(sfx.at("A.TXT")), "old");
    } else {
      EXPECT_FALSE(path_exists(sfx.at("A.TXT")));
    }
  }
}

TEST(ExtractProgram, OneDirectoryQuestionPerEntry) {
  struct Case {
    const char* label;
    std::vector<std::string> switches;
    std::string input;
    std::string said;
    bool made;
    int exit_code;
  } cases[] = {
      {"yes makes every missing folder",
       {},
       "y\n",
       "A\\B\\C\\F.TXT, Create this directory? ",
       true,
       0},
      {"m asks nothing", {"-m"}, "", "", true, 0},
      {"no leaves the open to fail",
       {},
       "n\n",
       "A\\B\\C\\F.TXT, Create this directory? Can't open A\\B\\C\\F.TXT\nSkipped A\\B\\C\\F.TXT\n",
       false,
       1},
      {"quit ends the run", {}, "q\n", "A\\B\\C\\F.TXT, Create this directory? ", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sfx sfx(archive({entry("A\\B\\C\\F.TXT", "deep")}));
    // This leaves B and C missing, two levels for a single question. The stored name says A, so
    // the checks on a/B below hold only if the existing lower-case folder is used instead of a
    // second one named A.
    mkdir(sfx.at("a").c_str(), 0755);  // found whatever its case
    std::vector<std::string> args = {"-x", "-w"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    auto r = sfx.run(args, c.input);
    std::string expected = sfx.intro() + c.said;
    if (c.made) expected += "Extracting A\\B\\C\\F.TXT, " + one_block() + "OK   \n" + summary(1);
    // Both "no" and "quit" end with exit code 1, so the typed answer tells them apart. After "no"
    // the run continues to its summary with one counted error; after "quit" nothing more is
    // printed.
    if (!c.made && c.exit_code == 1 && c.input == "n\n") expected += summary(0) + errors(1);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(path_exists(sfx.at("a/B/C/F.TXT")), c.made);
    // Checking the first missing level shows that a refusal leaves no partly built path behind.
    EXPECT_EQ(path_exists(sfx.at("a/B")), c.made);
  }
}

TEST(ExtractProgram, ComponentThatIsAFile) {
  Sfx sfx(archive({entry("A\\F.TXT", "x"), directory_entry("A\\D")}));
  write_file(sfx.at("A"), "in the way");
  auto r = sfx.run({"-x", "-y"});
  EXPECT_EQ(r.out, sfx.intro() +
                       "Can't make directory A\\F.TXT\nCan't open A\\F.TXT\nSkipped A\\F.TXT\n" +
                       "Can't make directory A\\D\nSkipped A\\D\n" + summary(0) + errors(2));
  EXPECT_EQ(read_file(sfx.at("A")), "in the way");
}

// A directory the file system refuses to make (here a name longer than a component may be, as a
// full or read-only file system would refuse it) is an error: its entry is skipped, never
// announced as extracted, and a file entry in it cannot be opened.
TEST(ExtractProgram, DirectoryThatCannotBeMade) {
  const std::string name(300, 'L');
  Sfx sfx(archive({directory_entry(name), entry(name + "\\F.TXT", "x"), entry("NEXT.TXT", "n")}));
  auto r = sfx.run({"-x", "-y"});
  EXPECT_EQ(r.out, sfx.intro() + "Can't make directory " + name + "\nSkipped " + name + "\n" +
                       "Can't make directory " + name + "\nCan't open " + name +
                       "\\F.TXT\nSkipped " + name + "\\F.TXT\n" + "Extracting NEXT.TXT, " +
                       one_block() + "OK   \n" + summary(1) + errors(2));
  EXPECT_EQ(r.exit_code, 1);
}

TEST(ExtractProgram, DirectoryEntries) {
  ArchiveEntry with_data = directory_entry("DATA");
  with_data.data = bytes_of("junk!");  // a directory with bytes behind it: passed over
  Sfx sfx(archive({directory_entry("TOP\\INNER"), with_data, entry("AFTER.TXT", "next")}));
  auto r = sfx.run({"-x", "-y"});
  // Directory entries show no percentage but do count as files in the summary. AFTER.TXT can be
  // read correctly only if the five bytes behind DATA are skipped exactly.
  EXPECT_EQ(r.out, sfx.intro() + "Extracting TOP\\INNER, OK   \nExtracting DATA, OK   \n" +
                       "Extracting AFTER.TXT, " + one_block() + "OK   \n" + summary(3));
  EXPECT_TRUE(path_exists(sfx.at("TOP/INNER")));
  EXPECT_EQ(read_file(sfx.at("AFTER.TXT")), "next");
  // An existing directory goes through the rules like a file.
  auto again = sfx.run({"-x", "-w"}, "n\nn\ny\n");
  // Names are padded to 12 columns before the message. The directories get a plain "exists"
  // although they cannot be older than their entries, so their dates play no part, while AFTER.TXT
  // carries its entry's date from the first run and is reported as same or newer.
  EXPECT_EQ(again.out, sfx.intro() + "TOP\\INNER    exists, Overwrite? Skipped TOP\\INNER\n" +
                           "DATA         exists, Overwrite? Skipped DATA\n" +
                           "AFTER.TXT    is same or newer, Overwrite? Extracting AFTER.TXT, " +
                           one_block() + "OK   \n" + summary(1));
}

TEST(ExtractProgram, LongMessages) {
  ArchiveEntry foreign = entry("UNIX.BIN", "\x80\x81");
  foreign.fields.host_system = HOST_UNIX;
  Sfx sfx(archive({entry("DOS.TXT", "abc"), foreign, directory_entry("DIR")}));
  auto x = sfx.run({"-x", "-y", "-k"});
  // The byte count is right-aligned in ten columns after the method word. The notice about another
  // OS brings its own leading comma, hence the ", , " after UNIX.BIN.
  EXPECT_EQ(x.out, sfx.intro() + "Extracting DOS.TXT, \nUnstoring              3 bytes, " +
                       one_block() + "OK   \n" +
                       "Extracting UNIX.BIN, , Binary file from another OS!\nUnstoring     " +
                       "         2 bytes, " + one_block() + "OK   \n" +
                       "Extracting DIR, \nUnstoring              0 bytes, OK   \n" + summary(3));
  // Bytes with the top bit set survive in a binary entry even from another host; only text entries
  // are changed.
  EXPECT_EQ(read_file(sfx.at("UNIX.BIN")), "\x80\x81");
  auto t = sfx.run({"-t", "-k"});
  // In a test run the long form shows just the byte count: neither the method word nor the notice
  // about another OS appears.
  EXPECT_EQ(t.out, sfx.intro() + "Testing DOS.TXT\n         3 bytes, " + one_block() + "OK   \n" +
                       "Testing UNIX.BIN\n         2 bytes, " + one_block() + "OK   \n" +
                       "Testing DIR\n         0 bytes, OK   \n" + summary(3));
}

TEST(ExtractProgram, TextEntriesClearBitSevenOnlyFromOtherHosts) {
  const std::string stored = "caf\xe9\nna\xefve\r\n";
  ArchiveEntry dos = entry("DOS.TXT", stored);
  dos.fields.entry_type = TYPE_TEXT;
  ArchiveEntry unix_text = entry("UNIX.TXT", stored);
  unix_text.fields.entry_type = TYPE_TEXT;
  unix_text.fields.host_system = HOST_UNIX;
  Sfx sfx(archive({dos, unix_text}));
  auto r = sfx.run({"-y"});
  // The CRC is over the bytes as stored, so both verdicts are OK.
  EXPECT_EQ(r.out, sfx.intro() + "Extracting DOS.TXT, " + one_block() + "OK   \n" +
                       "Extracting UNIX.TXT, " + one_block() + "OK   \n" + summary(2));
  EXPECT_EQ(read_file(sfx.at("DOS.TXT")), stored);
  // Clearing bit 7 turns 0xE9 into 0x69, 'i', and 0xEF into 0x6F, 'o'. Line ends are not
  // converted: the bare \n and the \r\n both stay as stored.
  EXPECT_EQ(read_file(sfx.at("UNIX.TXT")), "cafi\nnaove\r\n");
}

TEST(ExtractProgram, GarbledEntries) {
  const std::string text = "the secret text, longer than the password";
  ArchiveEntry secret = entry("SECRET.TXT", text);
  // Garbling comes after entry() has built the header from the plain text, so the CRC describes
  // the readable data. The first key byte is 0x5A + 'K' (0x4B) = 0xA5, which turns 't' (0x74) into
  // 0xD1. With "key" the first key byte is 0xC5 and gives 0x14 instead, so the CRC fails.
  garble(secret, "Key", 0x5A);
  Sfx sfx(archive({secret, entry("PLAIN.TXT", "open")}));
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string said;
    // Files in the summary, PLAIN.TXT included. An entry skipped for want of a password is in
    // neither count, while one extracted with the wrong password is in both.
    int files;
    int errors;
    bool written;
  } cases[] = {
      {"no password: skipped, not counted",
       {"-y"},
       "File is encrypted, Skipped SECRET.TXT\n",
       1,
       0,
       false},
      {"testing without password", {"-t"}, "File is encrypted, Skipped SECRET.TXT\n", 1, 0, false},
      {"right password",
       {"-y", "-gKey"},
       "Extracting SECRET.TXT, " + one_block() + "OK   \n",
       2,
       0,
       true},
      {"wrong password",
       {"-y", "-gkey"},
       "Extracting SECRET.TXT, " + one_block() + "Data error!\n",
       2,
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rows share one folder, so a SECRET.TXT from an earlier row has to go first; otherwise
    // the existence check below could pass or fail on an old file. When there is none, the call
    // merely fails and its result is ignored.
    unlink(sfx.at("SECRET.TXT").c_str());
    auto r = sfx.run(c.args);
    bool testing = c.args[0] == "-t";
    std::string plain = testing ? "Testing PLAIN.TXT\n" : "Extracting PLAIN.TXT, ";
    std::string expected =
        sfx.intro() + c.said + plain + one_block() + "OK   \n" + summary(c.files);
    if (c.errors > 0) expected += errors(c.errors);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.exit_code, c.errors > 0 ? 1 : 0);
    EXPECT_EQ(path_exists(sfx.at("SECRET.TXT")), c.written);
    // After a wrong password the file exists but holds wrongly decoded bytes, so its content is
    // compared only when no error is expected.
    if (c.written && c.errors == 0) {
      EXPECT_EQ(read_file(sfx.at("SECRET.TXT")), text);
    }
  }
}

// A stored name that would lead out of the target folder is refused and counted; the folder
// above the run folder shows that nothing was made there.
TEST(ExtractProgram, UnsafeNamesAreNeverWritten) {
  struct Case {
    std::string name;
    uint8_t flags;
    std::vector<std::string> args;
  } cases[] = {
      {"..\\EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"../EVIL.TXT", 0, {"-x"}},  // no '/' conversion: '/' still counts
      {"SUB\\..\\..\\EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"SUB/../..\\EVIL.TXT", 0, {"-x"}},
      {"\\EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"/EVIL.TXT", 0, {"-x"}},
      {"C:EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"C:\\EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"..", FLAG_SLASH_SEPARATOR, {"-x"}},
      {"..\\EVIL.TXT", FLAG_SLASH_SEPARATOR, {"-x", "out\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveEntry evil = entry(c.name, "owned");
    evil.fields.header_flags = c.flags;
    // Replaces the offset that entry() placed after the last separator, so the whole stored name,
    // folders included, counts as the name part.
    evil.fields.name_part_offset = 0;
    Sfx sfx(archive({evil, entry("OK.TXT", "fine")}));
    std::vector<std::string> args = c.args;
    args.push_back("-y");
    auto r = sfx.run(args);
    // Messages show the name after separator conversion. Without FLAG_SLASH_SEPARATOR it is
    // printed as stored, so "../EVIL.TXT" keeps its '/'.
    std::string shown = c.name;
    for (char& ch : shown)
      if (ch == '/' && (c.flags & FLAG_SLASH_SEPARATOR)) ch = '\\';
    // With -y already appended, more than two arguments means that the row names a target folder.
    // OK.TXT is then padded to 12 columns before "to".
    std::string ok_line =
        args.size() > 2 ? "Extracting OK.TXT       to OUT\\OK.TXT, " : "Extracting OK.TXT, ";
    EXPECT_EQ(r.out, sfx.intro() + shown + " leads outside the target directory, Skipped " + shown +
                         "\n" + ok_line + one_block() + "OK   \n" + summary(1) + errors(1));
    EXPECT_EQ(r.exit_code, 1);
    // A file written one level up would show here as a third name beside the program and the run
    // folder.
    EXPECT_EQ(sfx.outside(), (std::vector<std::string>{"run", "setup"}));
  }
}

TEST(ExtractProgram, UnsafeNamePartUnderE) {
  // Without paths only the name part counts: a climbing folder part is dropped, not followed.
  ArchiveEntry climbing = entry("..\\..\\UP.TXT", "up");
  ArchiveEntry odd = entry("SUB\\..\\ODD.TXT", "odd");
  odd.fields.name_part_offset = 4;  // the name part itself climbs
  Sfx sfx(archive({climbing, odd}));
  auto r = sfx.run({"-e", "-y"});
  EXPECT_EQ(r.out,
            sfx.intro() + "Extracting ..\\..\\UP.TXT to UP.TXT, " + one_block() + "OK   \n" +
                "..\\ODD.TXT leads outside the target directory, Skipped SUB\\..\\ODD.TXT\n" +
                summary(1) + errors(1));
  EXPECT_EQ(read_file(sfx.at("UP.TXT")), "up");
  EXPECT_EQ(sfx.outside(), (std::vector<std::string>{"run", "setup"}));
}

TEST(ExtractProgram, OutputPathsBeyondTheLimitAreRefused) {
  // Two components of 150 and 149 characters keep each one within the usual limit of 255, so only
  // the length of the whole path is put to the test.
  std::string name = std::string(150, 'N') + "\\" + std::string(149, 'M');  // 300 characters
  std::string target = std::string(211, 'T') + "\\";  // 212 + 300 = 512 characters: one too many
  Sfx sfx(archive({entry(name, "long"), entry("SHORT.TXT", "s")}));
  auto r = sfx.run({"-x", "-y", target});
  std::string upper_target = target;
  EXPECT_EQ(r.out, sfx.intro() + "Output path longer than 511 characters, Skipped " + name + "\n" +
                       "Extracting SHORT.TXT    to " + upper_target + "SHORT.TXT, " + one_block() +
                       "OK   \n" + summary(1) + errors(1));
  EXPECT_EQ(r.exit_code, 1);
  // Dropping one T leaves 210 letters and the backslash, so 211 + 300 = 511, exactly the longest
  // path accepted.
  auto fits = sfx.run({"-x", "-y", target.substr(1)});  // 511: written
  EXPECT_EQ(fits.exit_code, 0) << fits.out;
  // Takes the 210 letters without the backslash, since the host path needs '/' between its parts.
  EXPECT_EQ(read_file(sfx.at(target.substr(1, 210) + "/" + std::string(150, 'N') + "/" +
                             std::string(149, 'M'))),
            "long");
}

// A name the file system cannot hold (a component of 300 characters) fails at the open like
// any other path that cannot be made, and the run goes on.
TEST(ExtractProgram, NameTheFileSystemCannotHold) {
  // At 300 characters the path stays below the program's own limit of 511, so it passes that check
  // and gets as far as the open.
  std::string name = std::string(300, 'N');
  Sfx sfx(archive({entry(name, "x"), entry("NEXT.TXT", "next")}));
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + "Can't open " + name + "\nSkipped " + name + "\n" +
                       "Extracting NEXT.TXT, " + one_block() + "OK   \n" + summary(1) + errors(1));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(sfx.at("NEXT.TXT")), "next");
}

// An empty output path (a stored name ending in a separator, extracted without its folder)
// names nothing that exists: no question is asked, switch n has nothing to skip, switch f skips
// it as missing, and otherwise the open fails.
TEST(ExtractProgram, EmptyOutputPathDoesNotExist) {
  struct Case {
    std::vector<std::string> switches;
    std::string said;
    bool counted;
  } cases[] = {
      {{}, "Can't open \nSkipped SUB\\\n", true},
      {{"-n"}, "Can't open \nSkipped SUB\\\n", true},
      {{"-u"}, "Can't open \nSkipped SUB\\\n", true},
      {{"-f"}, "             does not exist, Skipped SUB\\\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // For "SUB\" the name part starts at offset 4, the end of the name, so -e is left with an
    // empty output path. NEXT.TXT shows that the run goes on past it.
    Sfx sfx(archive({entry("SUB\\", "data"), entry("NEXT.TXT", "next")}));
    std::vector<std::string> args = {"-e", "-w"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    auto r = sfx.run(args);
    // As in the path rules above, f also skips NEXT.TXT because it is missing. Such skips are not
    // errors, so that row ends with no files, no error count and exit code 0.
    bool f = c.switches == std::vector<std::string>{"-f"};
    std::string next = f ? "NEXT.TXT     does not exist, Skipped NEXT.TXT\n"
                         : "Extracting NEXT.TXT, " + one_block() + "OK   \n";
    EXPECT_EQ(r.out,
              sfx.intro() + c.said + next + summary(f ? 0 : 1) + (c.counted ? errors(1) : ""));
    EXPECT_EQ(r.exit_code, c.counted ? 1 : 0);
  }
}

// A read-only file is not replaced, also when root runs the program.
TEST(ExtractProgram, ReadOnlyExistingFileIsNotReplaced) {
  Sfx sfx(archive({entry("RO.TXT", "new")}));
  testing::write_file(sfx.at("RO.TXT"), "old");
  // Permission bits do not stop root from opening a file for writing, so the refusal cannot rest
  // on the open alone. Switch y agrees to overwriting but does not lift this rule.
  chmod(sfx.at("RO.TXT").c_str(), 0444);
  auto r = sfx.run({"-y"});
  EXPECT_EQ(r.out, sfx.intro() + "Can't open RO.TXT\nSkipped RO.TXT\n" + summary(0) + errors(1));
  EXPECT_EQ(read_file(sfx.at("RO.TXT")), "old");
}

// The display program may be one of the archive's own entries: it is not run while it is being
// written, and runs for every report after it. It writes into the folder it runs in.
TEST(ExtractProgram, DisplayProgramFromTheArchive) {
  SKIP_UNDER_WINE(
      "the display programs of these cases are shell scripts, which Wine starts but does not wait "
      "for");
  std::string script = "#!/bin/sh\necho \"$2 $4 $6\" >> calls.txt\n";
  Sfx sfx(archive({entry("SUB\\ZEP$DISP.EXE", script), entry("ZEP$DISP.EXE", script),
                   entry("NEXT.TXT", "next")}));
  auto r = sfx.run({"-yd"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(sfx.at("calls.txt")),
            "NEXT.TXT 0 E\nNEXT.TXT 4 E\nNEXT.TXT 4 E\nNEXT.TXT 0 -\n");
}

// A DOS date-time is local time of the receiver's zone, with that zone's daylight saving on the
// entry's date: the file's time is the moment it names there, fields out of range counted on
// into the next month or year; switch u compares an existing file by the same local time.
TEST(ExtractProgram, DatesAreLocalTimeOfTheReceiversZone) {
  struct Date {
    const char* name;
    uint32_t dos;
    long utc_noon;  // the moment the fields name at noon UTC (seconds since 1970)
    bool summer;    // daylight saving on the northern half's schedule
  };
  auto dos = [](unsigned year, unsigned month, unsigned day) {
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (12u << 11);
  };
  const std::vector<Date> dates = {
      {"JAN.TXT", dos(2020, 1, 15), 1579089600, false},
      {"JUL.TXT", dos(2020, 7, 15), 1594814400, true},
      {"MONTH13.TXT", dos(2019, 13, 15), 1579089600, false},  // 2020-01-15
      {"DAY0.TXT", dos(2020, 8, 0), 1596196800, true},        // 2020-07-31
  };
  struct Zone {
    const char* tz;
    long winter_offset;  // seconds east of UTC in January
    long summer_offset;  // and in July
  };
  const std::vector<Zone> zones = {
      {"UTC", 0, 0},
      {"Europe/Berlin", 3600, 7200},
      {"America/New_York", -5 * 3600, -4 * 3600},
      {"Asia/Kolkata", 19800, 19800},
      {"Australia/Sydney", 11 * 3600, 10 * 3600},
  };
  std::vector<ArchiveEntry> entries;
  for (const Date& d : dates) entries.push_back(entry(d.name, d.name, d.dos));
  Sfx sfx(archive(entries));
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    testing::RunSpec request;
    request.args = {"-y"};
    request.cwd = sfx.run_dir;
    request.environment = {std::string("TZ=") + z.tz};
    for (const Date& d : dates) std::remove(sfx.at(d.name).c_str());
    testing::RunResult r = testing::run_program(sfx.path, request);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    for (const Date& d : dates)
      EXPECT_EQ(mtime_of(sfx.at(d.name)),
                d.utc_noon - (d.summer ? z.summer_offset : z.winter_offset))
          << d.name;
    // The files of fields in range are the entries' own times again (the others read as a
    // later date-time than the file's normalised one, and are extracted once more).
    request.args = {"-y", "-u", "-i"};
    testing::RunResult again = testing::run_program(sfx.path, request);
    EXPECT_NE(again.out.find("Skipped JAN.TXT\nJUL.TXT      is same or newer, Skipped JUL.TXT\n"),
              std::string::npos)
        << again.out;
  }
}

}  // namespace
}  // namespace roriza
