#include "platform/windows/open_descriptor.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/file_looks.h"
#include "platform/windows/handle_paths.h"
#include "platform/windows/last_error.h"

namespace roriza::windows {

int open_descriptor(const std::wstring& path, int flags) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int mode = flags & 3;
  DWORD access = mode == O_RDONLY   ? GENERIC_READ
                 : mode == O_WRONLY ? GENERIC_WRITE
                                    : GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0)
    disposition = (flags & O_EXCL) != 0    ? CREATE_NEW
                  : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                           : OPEN_ALWAYS;
  else if ((flags & O_TRUNC) != 0)
    disposition = TRUNCATE_EXISTING;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  bool no_follow = (flags & (OPEN_NO_FOLLOW | O_EXCL)) != 0;
  if (no_follow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  if ((flags & OPEN_FOLDER) != 0) {
    access = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // never renamed or removed while held
  } else {
    share |= FILE_SHARE_DELETE;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, (flags & _O_NOINHERIT) == 0};
  HANDLE handle =
      CreateFileW(path.c_str(), access, share, &inherit, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  HandleFacts facts;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    if (!describe(handle, facts)) {
      CloseHandle(handle);
      return -1;
    }
    bool directory = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (no_follow && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A junction or link is never gone through: refused as a link is.
      CloseHandle(handle);
      errno = ELOOP;
      return -1;
    }
    if ((flags & OPEN_FOLDER) != 0 && !directory) {
      CloseHandle(handle);
      errno = ENOTDIR;
      return -1;
    }
    if ((flags & OPEN_FOLDER) == 0 && directory && mode != O_RDONLY) {
      CloseHandle(handle);
      errno = EISDIR;
      return -1;
    }
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           (flags & (_O_NOINHERIT | O_RDONLY | O_WRONLY | O_RDWR)) | _O_BINARY);
  if (fd < 0)
    CloseHandle(handle);
  else
    remember_path(fd, path);
  return fd;
}

}  // namespace roriza::windows
