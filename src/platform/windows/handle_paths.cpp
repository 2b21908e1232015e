/*
 * Gets the system handle behind a C runtime descriptor, which keeps ownership.
 */
#include "platform/windows/handle_paths.h"

#include <io.h>

namespace roriza::windows {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace roriza::windows
