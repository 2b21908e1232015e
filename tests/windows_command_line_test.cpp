// The command lines the Windows module hands to CreateProcess, built on any system: arguments
// quoted so that the C runtime's splitter gives them back unchanged, and for a batch file quoted
// so that the command interpreter reads no character of them as a command, a redirection or a
// variable (the setup program's arguments come from the archive); and the names that Windows
// gives a meaning of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/reserved_names.h"
#include "platform/windows/command_line.h"

namespace roriza::windows {
namespace {

TEST(WindowsCommandLine, ArgumentsAreQuotedForTheRuntimeSplitter) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\path\\", L"C:\\path\\"},
      {L"C:\\my path\\", L"\"C:\\my path\\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"a&b|c%d", L"a&b|c%d"},  // no shell reads a program's command line
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_argument(c.argument), c.quoted);
  std::wstring line;
  ASSERT_TRUE(command_line(L"C:\\Program Files\\app.exe", {L"-x", L"a b"}, line));
  EXPECT_EQ(line, L"\"C:\\Program Files\\app.exe\" -x \"a b\"");
}

TEST(WindowsCommandLine, BatchArgumentsAreQuotedWhole) {
  EXPECT_TRUE(is_batch_file(L"SETUP.BAT"));
  EXPECT_TRUE(is_batch_file(L"x\\install.Cmd"));
  EXPECT_FALSE(is_batch_file(L"setup.exe"));
  EXPECT_FALSE(is_batch_file(L"bat"));
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  } cases[] = {
      {L"a&b", L"\"a&b\""},
      {L"p|q", L"\"p|q\""},
      {L"c > d", L"\"c > d\""},
      {L"e^r", L"\"e^r\""},
      // A quote doubled keeps the quoting on; a percent sign is followed by the expansion of
      // an empty part of %cd%, so that no variable name can follow it.
      {L"x\"y", L"\"x\"\"y\""},
      {L"%PATH%", L"\"%%cd:~,%PATH%%cd:~,%\""},
      {L"100%", L"\"100%%cd:~,%\""},
      {L"dir\\", L"\"dir\\\\\""},
      {L"", L"\"\""},
  };
  for (const Case& c : cases) {
    std::wstring line;
    ASSERT_TRUE(command_line(L"C:\\t\\install.cmd", {c.argument}, line));
    EXPECT_EQ(line, L"/d /s /c \"\"C:\\t\\install.cmd\" " + c.quoted + L"\"");
  }
  // A line break or a NUL would end the command: such an argument is not passed at all.
  std::wstring line;
  EXPECT_FALSE(command_line(L"install.bat", {L"a\nb"}, line));
  EXPECT_FALSE(command_line(L"install.bat", {L"a\rb"}, line));
  EXPECT_FALSE(command_line(L"install.bat", {std::wstring(L"a\0b", 3)}, line));
  EXPECT_TRUE(command_line(L"install.exe", {L"a\nb"}, line));
}

}  // namespace
}  // namespace roriza::windows

namespace roriza::windows {
namespace {

TEST(WindowsReservedNames, DevicesTrailingDotsAndSpacesAndStreams) {
  const char* special[] = {"CON",         "con",         "Prn",
                           "AUX",         "NUL",         "NUL.TXT",
                           "nul.tar.gz",  "COM1",        "com9.log",
                           "LPT1",        "lpt5.x",      "CON .txt",
                           "name.",       "name ",       "...",
                           "a.b. ",       "a.txt:ads",   ":",
                           "C:",          "COM\xC2\xB9", "lpt\xC2\xB2.txt",
                           "COM\xC2\xB3", "LPT\xFD"};
  const char* ordinary[] = {"CONSOLE",     "CON_",          "COM0",    "COM10",    "LPT",
                            "LPTX",        "AUXILIARY.TXT", ".",       "..",       ".hidden",
                            "a.b",         "NULL",          "x.CON",   "name.txt", " lead",
                            "COM\xC2\xB4", "COM\xC2\xB9X",  "LPT\xC2", "COM\xB9"};
  for (const char* name : special)
    EXPECT_TRUE(is_reserved_windows_name(name, std::strlen(name))) << name;
  for (const char* name : ordinary)
    EXPECT_FALSE(is_reserved_windows_name(name, std::strlen(name))) << name;
  // Only the component given counts.
  EXPECT_FALSE(is_reserved_windows_name("CONX", 4));
  EXPECT_TRUE(is_reserved_windows_name("CONX", 3));
  EXPECT_FALSE(is_reserved_windows_name("", 0));
}

}  // namespace
}  // namespace roriza::windows
