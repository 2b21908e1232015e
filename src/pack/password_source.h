// Where the garbling password comes from: the first line of a file, or two readings from the
// terminal without echo that must agree. An empty password is never accepted.
#pragma once

#include <string>

namespace roriza {

// The first line of `path` (without its line end); false with `error` when the file cannot be
// read or the line is empty.
bool read_password_file(const std::string& path, std::string& password, std::string& error);
// Asks on the controlling terminal twice, without echo; false with `error` when there is no
// terminal, the answers differ or the password is empty.
bool ask_password_twice(std::string& password, std::string& error);

}  // namespace roriza
