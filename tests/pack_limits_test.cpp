// The names and header sizes the packer accepts: exactly those the self-extractor reads back
// as written, inside the target folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/entry_limits.h"

namespace roriza {
namespace {

TEST(EntryLimits, StoredNames) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"a.txt", nullptr},
      {"dir/sub/a.txt", nullptr},
      {"d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.txt", nullptr},  // UTF-8 bytes are kept as they are
      {"..hidden/..x", nullptr},
      {std::string(511, 'n'), nullptr},
      {std::string(512, 'n'), "512 bytes"},
      {"", "empty"},
      {"a\\b", "backslash"},
      {"dir/c:x", nullptr},  // a colon is a drive only as the second character of a name
      {"man3/XML::LibXML.3pm", nullptr},
      {"10:30 notes.txt", nullptr},
      {":x", nullptr},
      {"c:x", "colon as its second character"},
      {"c:", "colon as its second character"},
      {"::", "colon as its second character"},
      {"../up", "out of the target"},
      {"dir/../../up", "out of the target"},
      {"dir/..", "out of the target"},
      {"/abs", "out of the target"},
  };
  for (const auto& [name, refusal] : cases) {
    std::string error;
    bool accepted = check_stored_name(name, error);
    EXPECT_EQ(accepted, refusal == nullptr) << name;
    if (refusal != nullptr) {
      EXPECT_NE(error.find(refusal), std::string::npos) << error;
    }
  }
}

TEST(EntryLimits, CommentAndHeaderSizes) {
  struct Case {
    uint8_t fixed_part_size;
    size_t name, comment;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {STANDARD_FIXED_SIZE, 511, 2047, nullptr},  // 2590 bytes: the largest usual header
      {STANDARD_FIXED_SIZE, 1, 2048, "2048 bytes"},
      {255, 296, 2047, nullptr},  // exactly 2600
      {255, 297, 2047, "2601 bytes"},
  };
  for (const Case& c : cases) {
    HeaderFields fields;
    fields.fixed_part_size = c.fixed_part_size;
    fields.name.assign(c.name, 'n');
    fields.comment.assign(c.comment, 'c');
    std::string error;
    EXPECT_EQ(check_header_size(fields, error), c.refusal == nullptr) << c.name << " " << error;
    if (c.refusal != nullptr) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace roriza
