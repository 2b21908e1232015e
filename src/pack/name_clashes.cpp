#include "pack/name_clashes.h"

#include <unordered_map>

namespace roriza {

namespace {

// The name as the self-extractor compares it.
std::string case_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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

bool check_name_clashes(const std::vector<InputFile>& files, size_t first, std::string& error) {
  std::unordered_map<std::string, Seen> seen;
  for (size_t i = first; i < files.size(); ++i) {
    const std::string& name = files[i].stored_name;
    // The folders the name lies in, then the name itself.
    for (size_t end = name.find('/');; end = name.find('/', end + 1)) {
      const bool own = end == std::string::npos;
      const std::string part = own ? name : name.substr(0, end);
      auto [at, added] = seen.try_emplace(case_key(part), Seen{i, part, !own});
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
