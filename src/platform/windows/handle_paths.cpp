#include "platform/windows/handle_paths.h"

#include <io.h>

#include <cstring>
#include <map>

#include "platform/windows/wide_names.h"

namespace roriza::windows {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

namespace {

// The full path each descriptor opened here was opened by: the system tells it of a handle
// (GetFinalPathNameByHandle) only up to a limit that some versions set at 260 characters.
// Never destroyed: descriptors are still closed by destructors that run at exit.
std::map<int, std::wstring>& opened_paths() {
  static std::map<int, std::wstring>* paths = new std::map<int, std::wstring>;
  return *paths;
}

}  // namespace

void remember_path(int fd, const std::wstring& path) {
  opened_paths()[fd] = path;
}

void forget_path(int fd) {
  opened_paths().erase(fd);
}

std::wstring folder_prefix(int fd) {
  std::wstring path;
  auto known = opened_paths().find(fd);
  if (known != opened_paths().end()) {
    path = known->second;
  } else {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return std::wstring();
    DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) return std::wstring();
    path.assign(size, L'\0');
    size = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
    path.resize(size);
    path = long_path(path);
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

std::wstring name_path(int folder_fd, const char* name) {
  std::wstring prefix = folder_prefix(folder_fd);
  if (prefix.empty()) return std::wstring();
  if (std::strcmp(name, ".") == 0) return prefix;
  return prefix + wide_name(name);
}

}  // namespace roriza::windows
