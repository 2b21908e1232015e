// The private temporary folder on Windows: made new under the user's temporary folder (whose
// access list, inherited by the new folder, admits the user alone), removed with everything in
// it. The removal goes through no junction, link or mount point: each is removed as the name it
// is, never gone into; the name must still lead to the folder the run made, and every name in it
// is reached through the handle of the folder that holds it.
#include "platform/private_folder.h"

#include <windows.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/windows/relative_files.h"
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

// Whether the open `handle` is a folder itself, not a junction, link or mount point.
bool is_real_folder(HANDLE handle) {
  FILE_BASIC_INFO basic = {};
  return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
         (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes everything in the open folder `folder`, each name reached through the folder's
// handle; true when all of it went.
bool empty_folder(HANDLE folder) {
  std::vector<std::wstring> names;
  windows::FolderListing listing(folder);
  std::wstring name;
  while (listing.next(name))
    if (name != L"." && name != L"..") names.push_back(name);
  bool all = !listing.failed();
  for (const std::wstring& entry : names) {
    windows::RelativeOpen how;
    how.access = FILE_LIST_DIRECTORY;
    how.share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // not moved away while it is emptied
    how.kind = windows::RelativeOpen::Kind::FOLDER;
    HANDLE child = windows::open_relative(folder, entry, how);
    if (child != INVALID_HANDLE_VALUE && is_real_folder(child)) {
      bool emptied = empty_folder(child);
      CloseHandle(child);
      all = emptied && windows::remove_relative(folder, entry, true) && all;
      continue;
    }
    if (child != INVALID_HANDLE_VALUE) CloseHandle(child);
    // A file, or a junction or link removed as the name it is.
    all = windows::remove_relative(folder, entry, false) && all;
  }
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
  // Held without delete sharing while it is emptied, so that it cannot be moved away; the name
  // must lead to the folder the run made, not to one put in its place.
  HANDLE held = CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION data;
  bool same =
      GetFileInformationByHandle(held, &data) != 0 && is_real_folder(held) &&
      data.dwVolumeSerialNumber == made.device &&
      ((static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow) == made.inode;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  bool removed =
      same && empty_folder(held) &&
      SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  CloseHandle(held);  // the folder goes with its last handle
  return removed;
}

}  // namespace roriza
