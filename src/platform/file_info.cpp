#include "platform/file_info.h"

namespace roriza {

bool same_file_version(const FileInfo& first, const FileInfo& second) {
  return first.device == second.device && first.index == second.index &&
         first.size == second.size && first.modified == second.modified &&
         first.changed == second.changed;
}

}  // namespace roriza
