/*
 * Asks the C runtime for a descriptor's handle; the descriptor keeps it.
 */
#include "platform/windows/os_handles.h"

#include <io.h>

namespace roriza::windows {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace roriza::windows
