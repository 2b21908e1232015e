/*
 * Builds two candidate paths from the folder of the running executable, found through
 * /proc/self/exe, and picks the first that is readable.
 */
#include "pack/module_path.h"

#include <unistd.h>

#include <climits>

// The module folder as seen from the folder of the installed programs.
#ifndef RORIZA_MODULE_FOLDER_FROM_BIN
#define RORIZA_MODULE_FOLDER_FROM_BIN "../lib/roriza"
#endif

namespace roriza {

std::vector<std::string> module_candidates(const std::string& packer_path,
                                           const std::string& module_name) {
  size_t slash = packer_path.rfind('/');
  std::string folder =
      slash == std::string::npos ? std::string() : packer_path.substr(0, slash + 1);
  return {folder + module_name, folder + RORIZA_MODULE_FOLDER_FROM_BIN + "/" + module_name};
}

std::string find_module(const std::string& module_name) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminating zero, so its length bounds the string. When it fails, self is
  // empty and both candidates become relative to the current folder.
  std::string self = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
  std::vector<std::string> places = module_candidates(self, module_name);
  for (const std::string& place : places)
    if (::access(place.c_str(), R_OK) == 0) return place;
  return places.front();
}

}  // namespace roriza
