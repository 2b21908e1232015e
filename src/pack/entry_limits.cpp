/*
 * Tests a stored name, or a header's comment and total size, against what the self-extractor can
 * read. Each check stops at the first broken rule, puts the reason in error and returns false; on
 * success error is left untouched.
 */
#include "pack/entry_limits.h"

#include "extract/safe_names.h"

namespace roriza {

bool check_stored_name(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "the stored name is empty";
    return false;
  }
  if (name.size() > STORED_NAME_LIMIT) {
    error = "the stored name has " + std::to_string(name.size()) +
            " bytes; the self-extractor reads at most " + std::to_string(STORED_NAME_LIMIT);
    return false;
  }
  if (name.find('\\') != std::string::npos) {
    error = "the name holds a backslash, which the self-extractor reads as a folder separator";
    return false;
  }
  // The self-extractor reads a colon as a drive only there; anywhere else it is a byte like any
  // other.
  if (name.size() >= 2 && name[1] == ':') {
    error =
        "the name holds a colon as its second character, which the self-extractor reads as "
        "a drive";
    return false;
  }
  // The NUL test must come first: c_str() is read only up to the first NUL, so the safety check
  // would judge just the part before it.
  if (name.find('\0') != std::string::npos || !stored_name_is_safe(name.c_str())) {
    error = "the stored name \"" + name + "\" would lead out of the target folder";
    return false;
  }
  return true;
}

bool check_header_size(const HeaderFields& fields, std::string& error) {
  if (fields.comment.size() > COMMENT_LIMIT) {
    error = "the comment has " + std::to_string(fields.comment.size()) +
            " bytes; the self-extractor reads at most " + std::to_string(COMMENT_LIMIT);
    return false;
  }
  // Measures the header by building it, so both NULs count: a 10-byte name without a comment adds
  // 12 bytes to the fixed part.
  size_t size = basic_header_bytes(fields).size();
  if (size > HEADER_LIMIT) {
    error = "name and comment make a header of " + std::to_string(size) +
            " bytes; the self-extractor reads at most " + std::to_string(HEADER_LIMIT);
    return false;
  }
  return true;
}

}  // namespace roriza
