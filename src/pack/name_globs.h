// Patterns of names on the packer's command line (--text, --exclude): a shell glob matched, as
// fnmatch matches it, against the name alone, or against the whole stored name when the glob
// itself holds a '/'.
#pragma once

#include <string>
#include <vector>

namespace roriza {

// True when one of `globs` matches `stored_name` ('/' between its folders): a glob without '/'
// is matched against the part behind the last '/', one with '/' against the whole name, where
// '*' and '?' do not match a '/'. A glob that ends in '/' names folders: it is matched, without
// that '/', only where `folder` is true.
bool matches_name_glob(const std::vector<std::string>& globs, const std::string& stored_name,
                       bool folder = false);

}  // namespace roriza
