/*
 * Creates, reopens and sets permissions on output files, reaching names through the descriptor of
 * an open folder. A new file has to be new, while an existing one is emptied only after its handle
 * shows it to be the file looked at earlier.
 */
#include "platform/output_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_handle.h"
#include "platform/windows/file_looks.h"
#include "platform/windows/last_error.h"
#include "platform/windows/mode_attributes.h"
#include "platform/windows/open_descriptor.h"
#include "platform/windows/os_handles.h"

namespace roriza {

int create_file_in(int folder, const char* name) {
  return windows::open_descriptor_in(
      windows::handle_of(folder), name,
      O_WRONLY | O_CREAT | O_EXCL | windows::OPEN_NO_FOLLOW | windows::OPEN_PRIVATE);
}

// The open does not truncate: `looked` has to match first.
int reopen_in_place(int folder, const char* name, const FileInfo& looked) {
  int fd = windows::open_descriptor_in(windows::handle_of(folder), name,
                                       O_WRONLY | windows::OPEN_NO_FOLLOW | windows::OPEN_PRIVATE);
  if (fd < 0) return -1;
  FileInfo opened;
  // The order matters: _chsize comes last, so a file of another kind, with a second link or with
  // another identity is closed with its contents untouched.
  if (!look_at_open(fd, opened) || opened.kind != NodeKind::regular || opened.links != 1 ||
      opened.device != looked.device || opened.index != looked.index || _chsize(fd, 0) != 0) {
    close_handle(fd);
    return -1;
  }
  return fd;
}

bool may_write_name(int folder, const char* name) {
  FileInfo info;
  if (!windows::look_in(windows::handle_of(folder), name, false, info)) return false;
  if ((info.permissions & 0200) == 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

bool name_kept_by_folder(int, const FileInfo&) {
  return false;  // no folder here keeps a name for its owner
}

bool set_open_file_permissions(int handle, Permissions permissions) {
  // Zero times in this record leave the file's times as they are. Zero attributes would likewise
  // change nothing, which is why a plain file gets FILE_ATTRIBUTE_NORMAL.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = windows::attributes_of_permissions(permissions);
  if (!SetFileInformationByHandle(windows::handle_of(handle), FileBasicInfo, &basic,
                                  sizeof basic)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

unsigned long process_number() {
  return GetCurrentProcessId();
}

void let_writes_fail_at_size_limit() {
  // No signal tells of a file-size limit here: a write beyond one fails as it is.
}

}  // namespace roriza
