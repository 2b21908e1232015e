// Files without a name on Windows: the system makes none, so every file is made under a name of
// its own beside the output path (the caller's way where no unnamed file can be made).
#include "platform/unnamed_file.h"

namespace roriza {

int open_unnamed_file(int, const char*) {
  return -1;
}

bool name_unnamed_file(int, int, const char*) {
  return false;
}

}  // namespace roriza
