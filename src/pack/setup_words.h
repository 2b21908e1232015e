// The setup command of --setup: its text split into words as a shell splits a simple command
// (blanks between words, single and double quotes, backslashes), with nothing expanded and no
// shell ever run; then checked against the entries of the archive, whose first word must name
// a regular file entry by its stored name.
#pragma once

#include <string>
#include <vector>

namespace roriza {

// False with `error` for a quote left open.
bool split_setup_words(const std::string& text, std::vector<std::string>& words,
                       std::string& error);
// Why `words` cannot be the setup command of an archive whose entries are `stored_names`, the
// folders marked in `is_folder`; empty when they can.
std::string setup_refusal(const std::vector<std::string>& words,
                          const std::vector<std::string>& stored_names,
                          const std::vector<bool>& is_folder);

}  // namespace roriza
