#include "platform/windows/relative_files.h"

#include <winternl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/windows/wide_names.h"

namespace roriza::windows {

namespace {

using CreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS);
using ErrorOfStatusCall = ULONG(NTAPI*)(NTSTATUS);

// The calls of the system's native layer that take a folder handle as the root of a name. They
// are looked up when first needed, so that the module imports nothing beyond its two libraries.
struct NativeCalls {
  CreateFileCall create_file = nullptr;
  SetInformationCall set_information = nullptr;
  ErrorOfStatusCall error_of_status = nullptr;
};

template <typename Call>
Call look_up(HMODULE library, const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const NativeCalls* native_calls() {
  static const NativeCalls calls = [] {
    NativeCalls found;
    HMODULE library = GetModuleHandleW(L"ntdll.dll");
    if (library == nullptr) return found;
    found.create_file = look_up<CreateFileCall>(library, "NtCreateFile");
    found.set_information = look_up<SetInformationCall>(library, "NtSetInformationFile");
    found.error_of_status = look_up<ErrorOfStatusCall>(library, "RtlNtStatusToDosError");
    return found;
  }();
  if (calls.create_file == nullptr || calls.set_information == nullptr ||
      calls.error_of_status == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return &calls;
}

// The status of a native call as the last error; true for success.
bool succeeded(const NativeCalls& calls, NTSTATUS status) {
  if (status >= 0) return true;
  SetLastError(calls.error_of_status(status));
  return false;
}

// A counted string of `name`, which must outlive it; false where the name is too long for one.
bool counted_name(const std::wstring& name, UNICODE_STRING& counted) {
  size_t bytes = name.size() * sizeof(wchar_t);
  if (bytes > 0xFFFE) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  counted.Length = static_cast<USHORT>(bytes);
  counted.MaximumLength = static_cast<USHORT>(bytes);
  counted.Buffer = const_cast<wchar_t*>(name.c_str());
  return true;
}

ULONG kind_option(RelativeOpen::Kind kind) {
  switch (kind) {
    case RelativeOpen::Kind::FOLDER:
      return FILE_DIRECTORY_FILE;
    case RelativeOpen::Kind::NOT_FOLDER:
      return FILE_NON_DIRECTORY_FILE;
    case RelativeOpen::Kind::ANY:
      break;
  }
  return 0;
}

}  // namespace

bool relative_name(const char* name, std::wstring& wide) {
  wide.clear();
  if (std::strcmp(name, ".") == 0) return true;
  wide = wide_name(name);
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  return true;
}

HANDLE open_relative(HANDLE folder, const std::wstring& name, const RelativeOpen& how) {
  const NativeCalls* calls = native_calls();
  UNICODE_STRING counted;
  if (calls == nullptr || !counted_name(name, counted)) return INVALID_HANDLE_VALUE;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(
      &object, &counted, OBJ_CASE_INSENSITIVE | (how.inherit ? OBJ_INHERIT : 0), folder, nullptr);
  // As the system's own open of a path does: the handle can always be described and waited on,
  // and reads and writes on it are synchronous.
  ACCESS_MASK access = how.access | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT |
                  (how.follow ? 0 : FILE_OPEN_REPARSE_POINT) | kind_option(how.kind);
  HANDLE handle = nullptr;
  IO_STATUS_BLOCK done = {};
  NTSTATUS status = calls->create_file(&handle, access, &object, &done, nullptr, how.new_attributes,
                                       how.share, how.disposition, options, nullptr, 0);
  if (!succeeded(*calls, status)) return INVALID_HANDLE_VALUE;
  return handle;
}

bool make_folder_relative(HANDLE folder, const std::wstring& name) {
  RelativeOpen how;
  how.access = FILE_LIST_DIRECTORY;
  how.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  how.disposition = FILE_CREATE;
  how.kind = RelativeOpen::Kind::FOLDER;
  HANDLE made = open_relative(folder, name, how);
  if (made == INVALID_HANDLE_VALUE) return false;
  CloseHandle(made);
  return true;
}

bool rename_relative(HANDLE from_folder, const std::wstring& from, HANDLE to_folder,
                     const std::wstring& to) {
  const NativeCalls* calls = native_calls();
  if (calls == nullptr) return false;
  size_t name_bytes = to.size() * sizeof(wchar_t);
  if (name_bytes > 0xFFFE) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  RelativeOpen how;
  how.access = DELETE;
  HANDLE source = open_relative(from_folder, from, how);
  if (source == INVALID_HANDLE_VALUE) return false;
  // The record ends in the new name. It goes to the native call: the system library's own form
  // of it (SetFileInformationByHandle) refuses a name relative to a root folder under Wine.
  size_t record_bytes = offsetof(FILE_RENAME_INFORMATION, FileName) + name_bytes;
  std::vector<LONGLONG> record(record_bytes / sizeof(LONGLONG) + 1);
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(record.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = to_folder;
  info->FileNameLength = static_cast<ULONG>(name_bytes);
  std::memcpy(info->FileName, to.data(), name_bytes);
  IO_STATUS_BLOCK done = {};
  NTSTATUS status = calls->set_information(source, &done, info, static_cast<ULONG>(record_bytes),
                                           FileRenameInformation);
  bool renamed = succeeded(*calls, status);
  DWORD error = GetLastError();
  CloseHandle(source);
  SetLastError(error);
  return renamed;
}

bool remove_relative(HANDLE folder, const std::wstring& name, bool folder_only) {
  RelativeOpen how;
  how.access = DELETE | FILE_WRITE_ATTRIBUTES;
  how.kind = folder_only ? RelativeOpen::Kind::FOLDER : RelativeOpen::Kind::ANY;
  HANDLE entry = open_relative(folder, name, how);
  if (entry == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // Allowed to remove it but not to change its attributes: it goes unless it is read-only.
    how.access = DELETE;
    entry = open_relative(folder, name, how);
  }
  if (entry == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO basic = {};
  bool removed = false;
  if (GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
    DWORD attributes = basic.FileAttributes;
    bool real_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!folder_only && real_folder) {
      SetLastError(ERROR_ACCESS_DENIED);  // as the removal of a file that is a folder
    } else {
      bool cleared = false;
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FILE_BASIC_INFO writable = {};
        writable.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        cleared = SetFileInformationByHandle(entry, FileBasicInfo, &writable, sizeof writable);
      }
      FILE_DISPOSITION_INFO disposition = {TRUE};
      removed =
          SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
      if (!removed && cleared) {
        DWORD error = GetLastError();
        FILE_BASIC_INFO again = {};
        again.FileAttributes = attributes;
        SetFileInformationByHandle(entry, FileBasicInfo, &again, sizeof again);
        SetLastError(error);
      }
    }
  }
  DWORD error = GetLastError();
  CloseHandle(entry);  // the entry goes with its last handle
  if (!removed) SetLastError(error);
  return removed;
}

bool FolderListing::next(std::wstring& name) {
  if (failed_) return false;
  if (!entries_) {
    FILE_INFO_BY_HANDLE_CLASS kind =
        started_ ? FileFullDirectoryInfo : FileFullDirectoryRestartInfo;
    bool first = !started_;
    started_ = true;
    if (!GetFileInformationByHandleEx(folder_, kind, buffer_, sizeof buffer_)) {
      DWORD error = GetLastError();
      // A folder without entries (a volume's root has no "." nor "..") tells so at once.
      failed_ = error != ERROR_NO_MORE_FILES && !(first && error == ERROR_FILE_NOT_FOUND);
      return false;
    }
    entries_ = true;
    entry_ = 0;
  }
  const auto* item = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer_ + entry_);
  name.assign(item->FileName, item->FileNameLength / sizeof(wchar_t));
  if (item->NextEntryOffset == 0)
    entries_ = false;
  else
    entry_ += item->NextEntryOffset;
  return true;
}

}  // namespace roriza::windows
