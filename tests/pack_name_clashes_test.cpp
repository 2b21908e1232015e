// Names the self-extractor would take for one another, since it matches names without regard to
// case: entries whose names differ only in case, a file against a folder, a file named as a
// folder another entry lies in; refused naming both inputs, as a name stored twice is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/name_clashes.h"

namespace roriza {
namespace {

// Entries from their stored names, a trailing '/' marking a folder; each is read from "h/" and
// its name.
std::vector<InputFile> entries(const std::vector<std::string>& names) {
  std::vector<InputFile> files;
  for (std::string name : names) {
    const bool folder = name.back() == '/';
    if (folder) name.pop_back();
    files.push_back({"h/" + name, name, folder, {}});
  }
  return files;
}

TEST(NameClashes, NamesEqualButForCaseAreRefusedNamingBoth) {
  const std::string why =
      ": names that differ only in case, from h/%1 and h/%2; the self-extractor matches names "
      "without regard to case and would write one over the other (--exclude leaves one out)";
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string error;  // empty when the names are accepted
  };
  // Names a and b, read from h/ and the names of the entries they come from.
  auto clash = [&why](const std::string& a, const std::string& b, const std::string& from_a = "",
                      const std::string& from_b = "") {
    std::string text = a + " and " + b + why;
    text.replace(text.find("%1"), 2, from_a.empty() ? a : from_a);
    text.replace(text.find("%2"), 2, from_b.empty() ? b : from_b);
    return text;
  };
  const std::vector<Case> cases = {
      {"a tree", {"t/", "t/a", "t/b/", "t/b/c", "t/B.txt", "u"}, ""},
      {"a file pair", {"t/", "t/README", "t/readme"}, clash("t/README", "t/readme")},
      {"a folder pair", {"t/", "t/Doc/", "t/Doc/a", "t/doc/", "t/doc/b"}, clash("t/Doc", "t/doc")},
      {"a file against a folder",
       {"t/", "t/README/", "t/README/x", "t/readme"},
       clash("t/README", "t/readme")},
      {"a folder against a file",
       {"t/", "t/readme", "t/README/", "t/README/x"},
       clash("t/readme", "t/README")},
      {"the folders of names given without their folder entries",
       {"t/Doc/a", "t/doc/b"},
       clash("t/Doc", "t/doc", "t/Doc/a", "t/doc/b")},
      {"a file named as the folder of another", {"x", "X/y"}, clash("x", "X", "x", "X/y")},
      {"only a to z fold", {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "[", "{"}, ""},
      {"a name twice", {"a", "b", "a"}, "a: stored twice, from h/a and h/a"},
      {"a folder entry after a name in it", {"d/x", "d/", "e"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_EQ(check_name_clashes(entries(c.names), 0, error), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

// A Windows file system matches every letter without regard to case: the names of the module's
// characters (UTF-8, else the DOS code page) clash there, and only there, where they differ in
// the case of any letter.
TEST(NameClashes, ForWindowsEveryLetterIsMatchedWithoutRegardToCase) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    bool on_windows;  // accepted for a Windows self-extractor; every one is accepted elsewhere
  };
  const std::vector<Case> cases = {
      {"UTF-8 letters", {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"}, false},
      {"a UTF-8 folder against a file", {"\xC3\x84/", "\xC3\x84/x", "\xC3\xA4"}, false},
      {"Greek and Cyrillic", {"\xCE\xB1\xD0\xB6", "\xCE\x91\xD0\x96"}, false},
      {"the DOS code page's letters (not UTF-8)", {"\x8E", "\x84"}, false},
      // As Latin-1 these would be one letter; as the DOS code page they are a line and a sigma.
      {"bytes that are other signs in the DOS code page", {"\xC4", "\xE4"}, true},
      {"letters without a case", {"\xE6\x97\xA5", "\xE6\x9C\xAC", "1", "_"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_TRUE(check_name_clashes(entries(c.names), 0, error)) << error;
    EXPECT_EQ(check_name_clashes(entries(c.names), 0, error, true), c.on_windows) << error;
    if (!c.on_windows) {
      EXPECT_NE(error.find(": names that differ only in case, from h/"), std::string::npos)
          << error;
    }
  }
}

TEST(NameClashes, OnlyTheEntriesFromTheFirstGivenAreCompared) {
  std::string error;
  EXPECT_TRUE(check_name_clashes(entries({"README", "readme", "other"}), 1, error)) << error;
  EXPECT_FALSE(check_name_clashes(entries({"README", "readme", "other"}), 0, error));
}

}  // namespace
}  // namespace roriza
