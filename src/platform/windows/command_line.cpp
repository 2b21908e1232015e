#include "platform/windows/command_line.h"

#include <cwctype>

namespace roriza::windows {

bool is_batch_file(const std::wstring& program) {
  if (program.size() < 4) return false;
  std::wstring tail = program.substr(program.size() - 4);
  for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(c));
  return tail == L".bat" || tail == L".cmd";
}

std::wstring quoted_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // doubled before the closing quote
  out += L'"';
  return out;
}

namespace {

// An argument for the command interpreter: always inside quotes, where & | < > ^ ( ) are plain
// characters; a quote doubled, so that the quoting never ends inside the argument; a % written
// as a % that no variable name can follow (the expansion of an empty substring of %cd% behind
// it), so that no variable is expanded; backslashes before a quote doubled as for the runtime.
bool batch_argument(const std::wstring& argument, std::wstring& out) {
  out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\r' || c == L'\n' || c == L'\0') return false;
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 : backslashes, L'\\');
    backslashes = 0;
    if (c == L'"')
      out += L"\"\"";
    else if (c == L'%')
      out += L"%%cd:~,%";
    else
      out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return true;
}

}  // namespace

bool command_line(const std::wstring& program, const std::vector<std::wstring>& arguments,
                  std::wstring& line) {
  line.clear();
  if (is_batch_file(program)) {
    // cmd.exe /d /s /c ""program" args": /s takes the outer quotes away and keeps the rest.
    line = L"/d /s /c \"";
    if (!batch_argument(program, line)) return false;
    for (const std::wstring& a : arguments) {
      line += L' ';
      if (!batch_argument(a, line)) return false;
    }
    line += L'"';
    return true;
  }
  line = quoted_argument(program);
  for (const std::wstring& a : arguments) {
    if (a.find(L'\0') != std::wstring::npos) return false;
    line += L' ';
    line += quoted_argument(a);
  }
  return true;
}

}  // namespace roriza::windows
