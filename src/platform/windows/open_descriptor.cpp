#include "platform/windows/open_descriptor.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/windows/file_looks.h"
#include "platform/windows/last_error.h"
#include "platform/windows/relative_files.h"

namespace roriza::windows {

namespace {

// What the open flags ask of the system.
struct Request {
  int mode = O_RDONLY;  // O_RDONLY, O_WRONLY or O_RDWR
  ACCESS_MASK access = GENERIC_READ;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  ULONG disposition = FILE_OPEN;  // as the native open takes it
  bool no_follow = false;
  bool folder = false;
  bool inherit = false;
};

Request request_of(int flags) {
  Request request;
  request.mode = flags & 3;
  request.access = request.mode == O_RDONLY   ? GENERIC_READ
                   : request.mode == O_WRONLY ? GENERIC_WRITE
                                              : GENERIC_READ | GENERIC_WRITE;
  if ((flags & O_CREAT) != 0)
    request.disposition = (flags & O_EXCL) != 0    ? FILE_CREATE
                          : (flags & O_TRUNC) != 0 ? FILE_OVERWRITE_IF
                                                   : FILE_OPEN_IF;
  else if ((flags & O_TRUNC) != 0)
    request.disposition = FILE_OVERWRITE;
  request.no_follow = (flags & (OPEN_NO_FOLLOW | O_EXCL)) != 0;
  request.folder = (flags & OPEN_FOLDER) != 0;
  if (request.folder) {
    request.access = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
    // Without delete sharing: never renamed or removed while held.
  } else {
    request.share |= FILE_SHARE_DELETE;
  }
  request.inherit = (flags & _O_NOINHERIT) == 0;
  return request;
}

DWORD path_disposition(ULONG disposition) {
  switch (disposition) {
    case FILE_CREATE:
      return CREATE_NEW;
    case FILE_OVERWRITE_IF:
      return CREATE_ALWAYS;
    case FILE_OPEN_IF:
      return OPEN_ALWAYS;
    case FILE_OVERWRITE:
      return TRUNCATE_EXISTING;
    default:
      return OPEN_EXISTING;
  }
}

// The descriptor of a handle just opened as `request` asked, once it is what was asked for: -1
// (errno set, the handle closed) for a reparse point where none may be followed, for a file
// that is not a folder where one was asked for, and for a folder to be written.
int descriptor_of(HANDLE handle, const Request& request, int flags) {
  HandleFacts facts;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    if (!describe(handle, facts)) {
      CloseHandle(handle);
      return -1;
    }
    bool directory = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    int refusal = 0;
    if (request.no_follow && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      refusal = ELOOP;  // a junction or link is never gone through: refused as a link is
    else if (request.folder && !directory)
      refusal = ENOTDIR;
    else if (!request.folder && directory && request.mode != O_RDONLY)
      refusal = EISDIR;
    if (refusal != 0) {
      CloseHandle(handle);
      errno = refusal;
      return -1;
    }
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           (flags & (_O_NOINHERIT | O_RDONLY | O_WRONLY | O_RDWR)) | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

}  // namespace

int open_descriptor(const std::wstring& path, int flags) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  Request request = request_of(flags);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (request.no_follow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, request.inherit};
  HANDLE handle = CreateFileW(path.c_str(), request.access, request.share, &inherit,
                              path_disposition(request.disposition), attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  return descriptor_of(handle, request, flags);
}

int open_descriptor_in(HANDLE folder, const char* name, int flags) {
  std::wstring wide;
  if (!relative_name(name, wide)) return -1;
  Request request = request_of(flags);
  RelativeOpen how;
  how.access = request.access;
  how.share = request.share;
  how.disposition = request.disposition;
  how.follow = !request.no_follow;
  how.inherit = request.inherit;
  HANDLE handle = open_relative(folder, wide, how);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  return descriptor_of(handle, request, flags);
}

}  // namespace roriza::windows
