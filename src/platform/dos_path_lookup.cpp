// What a DOS name names on this system, the same on every system once host_path has found the
// host's name for it.
#include "platform/dos_path.h"
#include "platform/file_info.h"

namespace roriza {

bool file_exists(const std::string& dos_name) {
  FileInfo info;
  return look_at_path(host_path(dos_name), true, info);
}

bool is_directory(const std::string& dos_name) {
  FileInfo info;
  return look_at_path(host_path(dos_name), true, info) && info.kind == NodeKind::directory;
}

}  // namespace roriza
