#include "platform/folder_names.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/file_looks.h"
#include "platform/windows/handle_paths.h"
#include "platform/windows/last_error.h"
#include "platform/windows/open_descriptor.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr int FOLDER_FLAGS = O_RDONLY | windows::OPEN_FOLDER | windows::OPEN_PRIVATE;

}  // namespace

int open_folder(const std::string& host_path) {
  return windows::open_descriptor(windows::program_path(host_path), FOLDER_FLAGS);
}

int open_folder_in(int folder, const char* name, bool follow) {
  return windows::open_descriptor(windows::name_path(folder, name),
                                  FOLDER_FLAGS | (follow ? 0 : windows::OPEN_NO_FOLLOW));
}

bool list_folder(int folder, std::vector<std::string>& names) {
  std::wstring prefix = windows::folder_prefix(folder);
  if (prefix.empty()) {
    errno = ENOENT;
    return false;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((prefix + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;  // nothing to list
  do {
    names.push_back(windows::utf8_name(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

bool look_in_folder(int folder, const char* name, FileInfo& info) {
  return windows::look(windows::name_path(folder, name), false, info);
}

bool make_folder_in(int folder, const char* name, Permissions) {
  std::wstring path = windows::name_path(folder, name);
  if (path.empty() || !CreateDirectoryW(path.c_str(), nullptr)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

bool rename_in_folder(int folder, const char* from, const char* to) {
  std::wstring source = windows::name_path(folder, from);
  std::wstring target = windows::name_path(folder, to);
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

bool remove_in_folder(int folder, const char* name) {
  std::wstring path = windows::name_path(folder, name);
  BOOL done = DeleteFileW(path.c_str());
  if (!done && GetLastError() == ERROR_ACCESS_DENIED) {
    // A read-only file is removed as on POSIX, where only the folder's permissions count.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    done = DeleteFileW(path.c_str());
  }
  if (!done) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

}  // namespace roriza
