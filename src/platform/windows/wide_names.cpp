/*
 * Converts names between byte strings and UTF-16 and makes paths absolute. Both conversions call
 * the system twice, first to measure, then to fill a string of that size, and return an empty
 * string when measuring fails. program_path chains wide_name and long_path.
 */
#include "platform/windows/wide_names.h"

#include <windows.h>

#include <cstring>

namespace roriza::windows {

std::wstring wide_name(const char* name) {
  int length = static_cast<int>(std::strlen(name));
  if (length == 0) return std::wstring();
  UINT code_page = CP_UTF8;
  // The strict flag makes malformed UTF-8 fail with 0 instead of being replaced, which triggers
  // the fallback below.
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, length, nullptr, 0);
  if (wide <= 0) {
    code_page = 437;
    wide = MultiByteToWideChar(437, 0, name, length, nullptr, 0);
  }
  if (wide <= 0) return std::wstring();
  std::wstring result(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, name, length,
                      result.data(), wide);
  return result;
}

std::string utf8_name(const wchar_t* name) {
  int length = static_cast<int>(std::wcslen(name));
  if (length == 0) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, name, length, result.data(), bytes, nullptr, nullptr);
  return result;
}

std::wstring long_path(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // The measuring call counts the terminating null and the filling call does not: C:\a gives 5,
  // then 4.
  full.resize(size);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device
  // \\server\share becomes \\?\UNC\server\share.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring program_path(const std::string& path) {
  std::wstring wide = wide_name(path.c_str());
  // Tested before long_path, because behind the prefix NUL would name an ordinary file.
  if (_wcsicmp(wide.c_str(), L"NUL") == 0 || _wcsicmp(wide.c_str(), L"CON") == 0 ||
      wide.rfind(L"\\\\.\\", 0) == 0)
    return wide;
  return long_path(wide);
}

}  // namespace roriza::windows
