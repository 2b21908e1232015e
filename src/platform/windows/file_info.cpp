/*
 * Fills a FileInfo from a path or an open descriptor; both ways end in the same conversion of
 * handle facts, so the records of one file can be compared.
 */
#include "platform/file_info.h"

#include <cerrno>

#include "platform/windows/file_looks.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/wide_names.h"

namespace roriza {

bool look_at_path(const std::string& host_path, bool follow, FileInfo& info) {
  return windows::look(windows::program_path(host_path), follow, info);
}

bool look_at_open(int handle, FileInfo& info) {
  HANDLE opened = windows::handle_of(handle);
  windows::HandleFacts facts;
  // info is left untouched on failure, and EBADF replaces whatever errno describe set.
  if (opened == INVALID_HANDLE_VALUE || !windows::describe(opened, facts)) {
    errno = EBADF;
    return false;
  }
  info = windows::file_info_of(facts);
  return true;
}

}  // namespace roriza
