// The command line of a program started on Windows, where the started program splits it again:
// each argument quoted as the C runtime's splitter reads it back, and for a batch file (.bat,
// .cmd), which the command interpreter runs, quoted so that no character of an argument is read
// as a command, a redirection or a variable.
#pragma once

#include <string>
#include <vector>

namespace roriza::windows {

// True when the program name ends in .bat or .cmd (in any case).
bool is_batch_file(const std::wstring& program);
// One argument as the splitter of the C runtime reads it back unchanged.
std::wstring quoted_argument(const std::wstring& argument);
// The whole command line: the program, then its arguments; for a batch file the line the
// command interpreter is given after "/d /s /c". False when an argument cannot be passed safely
// (a line break or a NUL, which the command interpreter would end the command at).
bool command_line(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  std::wstring& line);

}  // namespace roriza::windows
