/*
 * Tries the globs in order until one matches, testing each against the last component or the whole
 * name.
 */
#include "pack/name_globs.h"

#include <fnmatch.h>

namespace roriza {

bool matches_name_glob(const std::vector<std::string>& globs, const std::string& stored_name,
                       bool folder) {
  size_t slash = stored_name.find_last_of('/');
  std::string base = slash == std::string::npos ? stored_name : stored_name.substr(slash + 1);
  for (const std::string& written : globs) {
    std::string glob = written;
    if (!glob.empty() && glob.back() == '/') {
      // For a folder, "build/" becomes "build", which has no '/' left and so matches a/build too.
      if (!folder) continue;
      while (!glob.empty() && glob.back() == '/') glob.pop_back();
    }
    // A pattern with a folder in it is matched against the whole stored name.
    bool with_path = glob.find('/') != std::string::npos;
    const std::string& subject = with_path ? stored_name : base;
    if (::fnmatch(glob.c_str(), subject.c_str(), with_path ? FNM_PATHNAME : 0) == 0) return true;
  }
  return false;
}

}  // namespace roriza
