#include "platform/folder_names.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/windows/file_looks.h"
#include "platform/windows/last_error.h"
#include "platform/windows/open_descriptor.h"
#include "platform/windows/os_handles.h"
#include "platform/windows/relative_files.h"
#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr int FOLDER_FLAGS = O_RDONLY | windows::OPEN_FOLDER | windows::OPEN_PRIVATE;

// The handle of the open folder `folder`; null (errno EBADF) for none.
HANDLE folder_handle(int folder) {
  HANDLE handle = windows::handle_of(folder);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  errno = EBADF;
  return nullptr;
}

// The wide form of a name of an entry in a folder (not the folder itself); false (errno set)
// for none.
bool entry_name(const char* name, std::wstring& wide) {
  if (!windows::relative_name(name, wide)) return false;
  if (!wide.empty()) return true;
  errno = EINVAL;  // "." is the folder, not an entry of it
  return false;
}

// The folder above the open folder `held`, for a ".." of a trusted path, which the system's own
// resolution of a path takes as that: a name relative to a folder cannot be "..". A volume's root
// is its own parent, as it is in a path.
int open_parent_folder(HANDLE held) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    length = GetFinalPathNameByHandleW(held, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length < path.size()) break;
    path.resize(length + 1);
  }
  if (length == 0 || length >= path.size()) {
    windows::set_errno_from_last_error();
    return -1;
  }
  path.resize(length);
  size_t cut = path.find_last_of(L'\\');
  // A root's parent ("\\?\C:\" behind a folder of it) keeps the separator behind the drive.
  if (cut != std::wstring::npos && cut + 1 < path.size())
    path.resize(cut > 0 && path[cut - 1] == L':' ? cut + 1 : cut);
  return windows::open_descriptor(path, FOLDER_FLAGS);
}

}  // namespace

int open_folder(const std::string& host_path) {
  return windows::open_descriptor(windows::program_path(host_path), FOLDER_FLAGS);
}

int open_folder_in(int folder, const char* name, bool follow) {
  HANDLE held = folder_handle(folder);
  if (held == nullptr) return -1;
  if (follow && std::strcmp(name, "..") == 0) return open_parent_folder(held);
  return windows::open_descriptor_in(held, name,
                                     FOLDER_FLAGS | (follow ? 0 : windows::OPEN_NO_FOLLOW));
}

bool list_folder(int folder, std::vector<std::string>& names) {
  HANDLE held = folder_handle(folder);
  if (held == nullptr) return false;
  windows::FolderListing listing(held);
  std::wstring name;
  while (listing.next(name)) names.push_back(windows::utf8_name(name.c_str()));
  if (listing.failed()) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

bool look_in_folder(int folder, const char* name, FileInfo& info) {
  HANDLE held = folder_handle(folder);
  return held != nullptr && windows::look_in(held, name, false, info);
}

bool make_folder_in(int folder, const char* name, Permissions) {
  HANDLE held = folder_handle(folder);
  std::wstring wide;
  if (held == nullptr || !entry_name(name, wide)) return false;
  if (!windows::make_folder_relative(held, wide)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

bool rename_in_folder(int folder, const char* from, const char* to) {
  HANDLE held = folder_handle(folder);
  std::wstring source;
  std::wstring target;
  if (held == nullptr || !entry_name(from, source) || !entry_name(to, target)) return false;
  if (!windows::rename_relative(held, source, held, target)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

bool remove_in_folder(int folder, const char* name) {
  HANDLE held = folder_handle(folder);
  std::wstring wide;
  if (held == nullptr || !entry_name(name, wide)) return false;
  if (!windows::remove_relative(held, wide, false)) {
    windows::set_errno_from_last_error();
    return false;
  }
  return true;
}

}  // namespace roriza
