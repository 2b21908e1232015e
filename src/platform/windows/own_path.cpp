// The program's own path on Windows: the module file name the system gives, as UTF-8.
#include "platform/own_path.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

std::string full_path(const std::string& name) {
  std::wstring wide = windows::wide_name(name.c_str());
  // With no buffer the call returns the size needed, terminator included; if either call fails,
  // the name is returned as it was given.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::vector<wchar_t> full(size + 1);
  size = GetFullPathNameW(wide.c_str(), size + 1, full.data(), nullptr);
  return size == 0 ? name : windows::utf8_name(full.data());
}

bool is_file(const std::string& path) {
  DWORD attributes = GetFileAttributesW(windows::wide_name(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string program_path_from_name(const char* argv0, const char* search_path) {
  if (argv0 == nullptr || argv0[0] == '\0') return "RORIZA.EXE";
  std::string name = argv0;
  // A name with a separator or a colon already says where it is and is not searched for. A bare
  // name is tried in the current folder before the search path.
  if (name.find_first_of("\\/:") == std::string::npos && !is_file(name)) {
    // The folders of the search path, separated by semicolons.
    const char* folder = search_path != nullptr ? search_path : "";
    while (*folder != '\0') {
      const char* end = std::strchr(folder, ';');
      size_t length = end != nullptr ? static_cast<size_t>(end - folder) : std::strlen(folder);
      std::string candidate = std::string(folder, length) + "\\" + name;
      // An empty entry is skipped, since it would give a name at the root of the drive:
      // "C:\a;;D:\b" with x.exe tries C:\a\x.exe, then D:\b\x.exe.
      if (length > 0 && is_file(candidate)) return full_path(candidate);
      if (end == nullptr) break;
      folder = end + 1;
    }
  }
  return is_file(name) ? full_path(name) : name;
}

std::string find_program_path(const char* argv0) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    // A length equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call is repeated: 260, 520 and so on up to 33280, where the loop gives up.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      // Only a drive path loses its long-path prefix: "\\?\C:\x" has its colon at index 5 and
      // becomes "C:\x". A "\\?\UNC\" path has an N there and stays whole, as cutting four
      // characters would not leave a usable path.
      if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':')
        path = path.substr(4);
      return windows::utf8_name(path.c_str());
    }
    if (buffer.size() >= 32768) break;
    buffer.resize(buffer.size() * 2);
  }
  return program_path_from_name(argv0, std::getenv("PATH"));
}

}  // namespace roriza
