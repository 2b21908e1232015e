// Where the packer finds the self-extracting module that goes in front of an archive: beside
// the packer's own executable (the build tree, or bin/ of an installation), else in the module
// folder of the installation the packer belongs to (lib/roriza/ unless configured otherwise),
// where modules for other machines are kept too.
#pragma once

#include <string>
#include <vector>

namespace roriza {

// The places looked at for `module_name`, in order, for a packer at `packer_path`.
std::vector<std::string> module_candidates(const std::string& packer_path,
                                           const std::string& module_name);

// The first of those places that holds a readable file, for the running packer; the first
// place when none does, so that the message about it names where it was expected.
std::string find_module(const std::string& module_name);

}  // namespace roriza
