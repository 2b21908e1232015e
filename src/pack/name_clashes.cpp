#include "pack/name_clashes.h"

#include <locale.h>
#include <wctype.h>

#include <unordered_map>

#include "services/console_dialogue.h"

namespace roriza {

namespace {

// The name as the self-extractor compares it: a to z as A to Z.
std::string case_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The name as a Windows file system compares it: every letter of the characters the module
// names the file by (UTF-8, else the DOS code page) in its upper case, as Windows keeps one
// upper case for each 16-bit character.
std::string every_letter_key(const std::string& name) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string key;
  for (char32_t c : name_characters(name)) {
    if (c >= 'a' && c <= 'z')
      c = c - 'a' + 'A';
    else if (c >= 0x80 && c < 0x10000 && unicode != locale_t{})
      c = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), unicode));
    for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>(c >> shift));
  }
  return key;
}

// Where a name was first met: as the name of an entry, or as a folder some entry lies in.
struct Seen {
  size_t file;         // the index of the entry
  std::string name;    // the name as it was met
  bool folder_of_one;  // met as the folder of that entry's name, not as its own name
};

std::string clash_message(const InputFile& earlier, const std::string& earlier_name,
                          const InputFile& later, const std::string& later_name) {
  if (earlier_name == later_name)
    return later_name + ": stored twice, from " + earlier.host_path + " and " + later.host_path;
  return earlier_name + " and " + later_name + ": names that differ only in case, from " +
         earlier.host_path + " and " + later.host_path +
         "; the self-extractor matches names without regard to case and would write one over "
         "the other (--exclude leaves one out)";
}

}  // namespace

bool check_name_clashes(const std::vector<InputFile>& files, size_t first, std::string& error,
                        bool every_letter) {
  std::unordered_map<std::string, Seen> seen;
  for (size_t i = first; i < files.size(); ++i) {
    const std::string& name = files[i].stored_name;
    // The folders the name lies in, then the name itself.
    for (size_t end = name.find('/');; end = name.find('/', end + 1)) {
      const bool own = end == std::string::npos;
      const std::string part = own ? name : name.substr(0, end);
      auto [at, added] = seen.try_emplace(every_letter ? every_letter_key(part) : case_key(part),
                                          Seen{i, part, !own});
      if (!added) {
        const Seen& before = at->second;
        // One folder holding several entries, or an entry of a folder and what lies in it, is
        // met again as it was: the same folder. Anything else is two names for one.
        const bool same_folder =
            before.name == part && (own ? before.folder_of_one && files[i].directory
                                        : before.folder_of_one || files[before.file].directory);
        if (!same_folder) {
          error = clash_message(files[before.file], before.name, files[i], part);
          return false;
        }
        if (own && before.folder_of_one) at->second = Seen{i, part, false};
      }
      if (own) break;
    }
  }
  return true;
}

}  // namespace roriza
