// The program's arguments on Windows: the C runtime's split of the wide command line, each
// argument made UTF-8, instead of its narrow arguments in the ANSI code page, where a letter
// that code page lacks is lost and the others are bytes no stored name has.
#include "platform/program_arguments.h"

#include <string>
#include <vector>

#include "platform/windows/wide_names.h"

// The runtime's own split of the wide command line (the one its narrow arguments come from),
// which the library exports; its last argument is the runtime's start-up record, of one int.
extern "C" int __cdecl __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                                      int expand_wildcards, int* startup);

namespace roriza {

void take_utf8_arguments(int& argc, char**& argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startup = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) return;
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count && wide[i] != nullptr; ++i)
    texts.push_back(windows::utf8_name(wide[i]));
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(texts.size());
  argv = pointers.data();
}

}  // namespace roriza
