// The private temporary folder on Windows: made new under the user's temporary folder (whose
// access list, inherited by the new folder, admits the user alone), removed with everything in
// it. The removal goes through no junction, link or mount point: each is removed as the name it
// is, never gone into; and the name must still lead to the folder the run made.
#include "platform/private_folder.h"

#include <windows.h>

#include <ctime>

#include "platform/windows/wide_names.h"

namespace roriza {

namespace {

inline constexpr const wchar_t* FOLDER_PREFIX = L"roriza-";
inline constexpr int NAME_ATTEMPTS = 64;

// The identity of the folder at `path` (volume serial number and file index), or false.
bool folder_identity(const std::wstring& path, uint64_t& device, uint64_t& inode) {
  HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION data;
  bool ok = GetFileInformationByHandle(handle, &data) != 0 &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  CloseHandle(handle);
  if (!ok) return false;
  device = data.dwVolumeSerialNumber;
  inode = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  return true;
}

// Removes everything in the folder `path` (ending in a separator); true when all of it went.
bool empty_folder(const std::wstring& path) {
  WIN32_FIND_DATAW item;
  HANDLE find = FindFirstFileW((path + L"*").c_str(), &item);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool all = true;
  do {
    std::wstring name = item.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring full = path + name;
    DWORD attributes = item.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
      SetFileAttributesW(full.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      all = (folder ? RemoveDirectoryW(full.c_str()) : DeleteFileW(full.c_str())) && all;
    else if (folder)
      all = empty_folder(full + L"\\") && RemoveDirectoryW(full.c_str()) && all;
    else
      all = DeleteFileW(full.c_str()) && all;
  } while (FindNextFileW(find, &item));
  FindClose(find);
  return all;
}

}  // namespace

bool make_private_folder(PrivateFolder& folder) {
  folder = PrivateFolder{};
  wchar_t base[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return false;
  std::wstring under(base, length);
  if (under.back() != L'\\') under += L'\\';
  unsigned long counter = GetCurrentProcessId() * 7919ul;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    counter = counter * 6364136223846793005ul + static_cast<unsigned long>(std::time(nullptr));
    std::wstring path = under + FOLDER_PREFIX;
    for (unsigned long bits = counter >> 16, i = 0; i < 8; ++i, bits >>= 4)
      path += L"0123456789abcdef"[bits & 0xF];
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
      continue;
    }
    if (!folder_identity(path, folder.device, folder.inode)) {
      RemoveDirectoryW(path.c_str());
      return false;
    }
    folder.path = windows::utf8_name(path.c_str());
    return true;
  }
  return false;
}

bool remove_private_folder(PrivateFolder& folder) {
  if (folder.path.empty()) return true;
  std::wstring path = windows::wide_name(folder.path.c_str());
  PrivateFolder made = folder;
  folder = PrivateFolder{};
  uint64_t device;
  uint64_t inode;
  // The name must still lead to the folder the run made, not to one put in its place.
  if (!folder_identity(path, device, inode) || device != made.device || inode != made.inode)
    return false;
  return empty_folder(path + L"\\") && RemoveDirectoryW(path.c_str());
}

}  // namespace roriza
