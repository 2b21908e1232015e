// What a header may hold so that the self-extractor reads it exactly as written: names it will
// neither refuse nor read otherwise, names and comments within its buffers, and basic headers
// within the header limit. The packer refuses anything else before writing a byte of it.
#pragma once

#include <string>

#include "pack/archive_writer.h"

namespace roriza {

inline constexpr size_t STORED_NAME_LIMIT = NAME_CAPACITY - 1;  // 511 bytes
inline constexpr size_t COMMENT_LIMIT = COMMENT_CAPACITY - 1;   // 2047 bytes

// A stored name ('/' between its parts) that the self-extractor writes where it says: not
// empty, at most 511 bytes, relative, no ".." part, no '\' that it would take for a separator
// and no ':' as its second character, which it would take for a drive. What the target
// machine's own file system adds to these is in pack_target.h.
bool check_stored_name(const std::string& name, std::string& error);
// The comment and the whole basic header of `fields` fit what the reader holds.
bool check_header_size(const HeaderFields& fields, std::string& error);

}  // namespace roriza
