/*
 * Carries out POSIX-style file calls through Win32. Names arrive as bytes, are made wide and
 * turned into full long paths, and those relative to a folder are joined to the path of its
 * descriptor. open_wide notes the path of each descriptor it makes in a table that folder_prefix
 * reads, so these descriptors must be closed with roriza_close, which drops the entry. A look at a
 * file goes through describe, which gathers facts from a handle, and fill, which turns them into a
 * stat record.
 */
#include "platform/windows/posix_shim.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/windows/wide_names.h"

namespace roriza::windows {

// Tries strict UTF-8 first and takes the bytes as code page 437 only if that fails: a lone byte
// 0x81 is not valid UTF-8 and becomes "ü". Empty means an empty name or a failed conversion.
std::wstring wide_name(const char* name) {
  int length = static_cast<int>(std::strlen(name));
  // The conversion call rejects a length of zero, so an empty name is answered here.
  if (length == 0) return std::wstring();
  UINT code_page = CP_UTF8;
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, length, nullptr, 0);
  if (wide <= 0) {
    code_page = 437;
    wide = MultiByteToWideChar(437, 0, name, length, nullptr, 0);
  }
  if (wide <= 0) return std::wstring();
  std::wstring result(static_cast<size_t>(wide), L'\0');
  // The flags must be those of the measuring call, so that the result fills exactly the size it
  // gave.
  MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, name, length,
                      result.data(), wide);
  return result;
}

// Measures, then converts. The length leaves out the terminator, so none ends up inside the
// string; a failed conversion gives an empty one.
std::string utf8_name(const wchar_t* name) {
  int length = static_cast<int>(std::wcslen(name));
  if (length == 0) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, name, length, result.data(), bytes, nullptr, nullptr);
  return result;
}

// Makes a path absolute and adds the prefix that lifts the MAX_PATH limit. The system does no
// further parsing behind that prefix, so the path has to be resolved first.
std::wstring long_path(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // The measuring call counts the terminator and the second does not: "C:\a" gives 5, then 4, and
  // the resize drops the spare character.
  full.resize(size);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device
  // A network path swaps its two leading backslashes for the UNC form: "\\server\share" becomes
  // "\\?\UNC\server\share".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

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
  // Assignment replaces an entry left under the same number, since the runtime reuses descriptor
  // numbers.
  opened_paths()[fd] = path;
}

void forget_path(int fd) {
  opened_paths().erase(fd);
}

// Finds the folder's path from the current folder for AT_FDCWD, then from the noted paths, and
// asks the system only for a descriptor not noted here. The result ends in a separator, so a name
// can be appended directly; it is empty when the path cannot be found.
std::wstring folder_prefix(int fd) {
  std::wstring path;
  auto known = opened_paths().find(fd);
  if (fd == AT_FDCWD) {
    path = long_path(L".");
  } else if (known != opened_paths().end()) {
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

void set_errno_from_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
}

}  // namespace roriza::windows

using namespace roriza::windows;

namespace {

// What is learned from a handle before it becomes a stat record. For a device only `device` is
// set, so the defaults supply its size of 0 and its one link.
struct Found {
  uint64_t volume = 0;
  uint64_t index = 0;
  DWORD attributes = 0;
  DWORD links = 1;
  int64_t size = 0;
  FILETIME written = {};
  bool device = false;
};

time_t unix_time(const FILETIME& time) {
  // A FILETIME counts 100-nanosecond ticks from 1601. Dividing gives seconds, and the subtraction
  // moves the start to 1970: 116444736010000000 ticks are 11644473601 seconds, which gives 1.
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<time_t>(ticks / 10000000ull) - static_cast<time_t>(11644473600ll);
}

void fill(const Found& found, struct roriza_stat* info) {
  unsigned mode;
  // The order decides the kind: a junction has both the reparse and the directory attribute and
  // must come out as a link, so that test precedes the one for folders. Read-only affects the mode
  // of regular files alone, giving 0444 instead of 0666.
  if (found.device)
    mode = _S_IFCHR | 0666;
  else if ((found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    mode = S_IFLNK | 0777;
  else if ((found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    mode = _S_IFDIR | 0777;
  else
    mode = _S_IFREG | ((found.attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666);
  info->st_dev = found.volume;
  info->st_ino = found.index;
  info->st_mode = mode;
  info->st_nlink = found.links;
  info->st_uid = 0;
  info->st_size = found.size;
  info->st_mtime = unix_time(found.written);
}

bool describe(HANDLE handle, Found& found) {
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    found.device = true;
    // An unknown type is an error only if the last error says so; otherwise the handle is valid
    // and passes as a device.
    return type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) {
    set_errno_from_last_error();
    return false;
  }
  found.volume = data.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves; together with the volume number it identifies the file.
  found.index = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  found.attributes = data.dwFileAttributes;
  found.links = data.nNumberOfLinks;
  found.size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  found.written = data.ftLastWriteTime;
  return true;
}

// Opens a path for looking at it only; the reparse point itself where `follow` is false.
HANDLE open_to_look(const std::wstring& path, bool follow) {
  // Backup semantics are needed to open a folder at all. Asking for attributes alone, with full
  // sharing, lets a file be looked at while others have it open.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

int look(const std::wstring& path, struct roriza_stat* info, bool follow) {
  HANDLE handle = open_to_look(path, follow);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  Found found;
  bool ok = describe(handle, found);
  // The handle is closed before the result is tested, so both outcomes release it.
  CloseHandle(handle);
  if (!ok) return -1;
  fill(found, info);
  return 0;
}

// A path given by the program: a device name (NUL, CON) as it stands, anything else made long.
std::wstring program_path(const char* path) {
  std::wstring wide = wide_name(path);
  if (_wcsicmp(wide.c_str(), L"NUL") == 0 || _wcsicmp(wide.c_str(), L"CON") == 0 ||
      wide.rfind(L"\\\\.\\", 0) == 0)
    return wide;
  return long_path(wide);
}

std::wstring at_path(int folder_fd, const char* name) {
  std::wstring prefix = folder_prefix(folder_fd);
  if (prefix.empty()) return std::wstring();
  // Behind the long-path prefix "." would be taken as a literal name, so the folder itself is
  // given by its prefix alone.
  if (std::strcmp(name, ".") == 0) return prefix;
  return prefix + wide_name(name);
}

int open_wide(const std::wstring& path, int flags) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // The access mode is a value in the two low bits, not a set of flags: O_RDONLY is 0 and cannot
  // be tested as a bit.
  int mode = flags & 3;
  DWORD access = mode == O_RDONLY   ? GENERIC_READ
                 : mode == O_WRONLY ? GENERIC_WRITE
                                    : GENERIC_READ | GENERIC_WRITE;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0)
    disposition = (flags & O_EXCL) != 0    ? CREATE_NEW
                  : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                           : OPEN_ALWAYS;
  else if ((flags & O_TRUNC) != 0)
    disposition = TRUNCATE_EXISTING;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  // O_EXCL implies not following, so an existing link counts as the name being taken.
  bool no_follow = (flags & (O_NOFOLLOW | O_EXCL)) != 0;
  if (no_follow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  if ((flags & O_DIRECTORY) != 0) {
    access = FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // never renamed or removed while held
  } else {
    share |= FILE_SHARE_DELETE;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, (flags & _O_NOINHERIT) == 0};
  HANDLE handle =
      CreateFileW(path.c_str(), access, share, &inherit, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return -1;
  }
  Found found;
  // The checks are made on the open handle, so they describe the file that was really opened,
  // whatever its name refers to by then. Devices skip them.
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    if (!describe(handle, found)) {
      CloseHandle(handle);
      return -1;
    }
    bool directory = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (no_follow && (found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A junction or link is never gone through: refused as a link is.
      CloseHandle(handle);
      errno = ELOOP;
      return -1;
    }
    if ((flags & O_DIRECTORY) != 0 && !directory) {
      CloseHandle(handle);
      errno = ENOTDIR;
      return -1;
    }
    if ((flags & O_DIRECTORY) == 0 && directory && mode != O_RDONLY) {
      CloseHandle(handle);
      errno = EISDIR;
      return -1;
    }
  }
  // On success the descriptor owns the handle and closing it closes both; on failure the handle is
  // still ours to close. Binary mode keeps line ends from being translated.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           (flags & (_O_NOINHERIT | O_RDONLY | O_WRONLY | O_RDWR)) | _O_BINARY);
  if (fd < 0)
    CloseHandle(handle);
  else
    remember_path(fd, path);
  return fd;
}

}  // namespace

int roriza_open_path(const char* path, int flags, int) {
  return open_wide(program_path(path), flags);
}

int roriza_close(int fd) {
  // The entry goes before the number is released, as the runtime may give that number to the next
  // file opened.
  forget_path(fd);
  return _close(fd);
}

int openat(int folder_fd, const char* name, int flags, int) {
  return open_wide(at_path(folder_fd, name), flags);
}

int roriza_stat(const char* path, struct roriza_stat* info) {
  return look(program_path(path), info, true);
}

int roriza_lstat(const char* path, struct roriza_stat* info) {
  return look(program_path(path), info, false);
}

int roriza_fstat(int fd, struct roriza_stat* info) {
  HANDLE handle = handle_of(fd);
  Found found;
  if (handle == INVALID_HANDLE_VALUE || !describe(handle, found)) {
    // A failure here is reported as a bad descriptor, replacing any errno that describe set.
    errno = EBADF;
    return -1;
  }
  fill(found, info);
  return 0;
}

int fstatat(int folder_fd, const char* name, struct roriza_stat* info, int flags) {
  std::wstring path = at_path(folder_fd, name);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return look(path, info, (flags & AT_SYMLINK_NOFOLLOW) == 0);
}

int mkdirat(int folder_fd, const char* name, unsigned) {
  std::wstring path = at_path(folder_fd, name);
  if (path.empty() || !CreateDirectoryW(path.c_str(), nullptr)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int roriza_mkdir(const char* path, unsigned) {
  if (!CreateDirectoryW(program_path(path).c_str(), nullptr)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int unlinkat(int folder_fd, const char* name, int flags) {
  std::wstring path = at_path(folder_fd, name);
  // Files and folders need different calls, so the caller has to say which it expects.
  BOOL done =
      (flags & AT_REMOVEDIR) != 0 ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!done && (flags & AT_REMOVEDIR) == 0 && GetLastError() == ERROR_ACCESS_DENIED) {
    // A read-only file is removed as on POSIX, where only the folder's permissions count.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    done = DeleteFileW(path.c_str());
  }
  if (!done) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int renameat(int from_fd, const char* from, int to_fd, const char* to) {
  std::wstring source = at_path(from_fd, from);
  std::wstring target = at_path(to_fd, to);
  // An existing target file is replaced. Copying is not allowed for, so a move to another volume
  // fails.
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int faccessat(int folder_fd, const char* name, int mode, int) {
  struct roriza_stat info;
  // Looks at the name itself, not at what a link leads to. Only writing is checked: a read-only
  // file has mode 0444 and fails W_OK with EACCES.
  if (fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if ((mode & W_OK) != 0 && (info.st_mode & 0200) == 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int roriza_access(const char* path, int mode) {
  struct roriza_stat info;
  if (roriza_stat(path, &info) != 0) return -1;
  // There is no execute bit to test, so X_OK asks for a regular file and refuses a folder. Links
  // are followed here, unlike in faccessat.
  if (((mode & W_OK) != 0 && (info.st_mode & 0200) == 0) ||
      ((mode & X_OK) != 0 && !S_ISREG(info.st_mode))) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

// The attribute bits a mode carries here: the write bits stand for read-only, and the bits of
// set-user, set-group and sticky (which have no meaning here) for hidden, system and archive.
static DWORD attributes_of_mode(unsigned mode) {
  DWORD attributes = 0;
  if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if ((mode & 04000) != 0) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((mode & 02000) != 0) attributes |= FILE_ATTRIBUTE_SYSTEM;
  if ((mode & 01000) != 0) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  // Zero would mean "leave unchanged" in fchmod, so a mode with nothing to carry becomes NORMAL:
  // 0644 gives NORMAL, 0444 READONLY, and 04444 READONLY with HIDDEN.
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

int fchmod(int fd, unsigned mode) {
  // The zeroed times tell the system to keep the file's own.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes_of_mode(mode);
  if (!SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic)) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int roriza_chmod(const char* path, unsigned mode) {
  if (!SetFileAttributesW(program_path(path).c_str(), attributes_of_mode(mode))) {
    set_errno_from_last_error();
    return -1;
  }
  return 0;
}

int roriza_isatty(int fd) {
  DWORD mode;
  // The call succeeds only for a console, so a file, a pipe or NUL gives 0.
  return GetConsoleMode(handle_of(fd), &mode) ? 1 : 0;
}

uid_t geteuid() {
  // Matches the st_uid of 0 that fill reports, so files appear to belong to the user running the
  // program.
  return 0;
}

// A listing in progress. `pending` says that `data` holds an entry not yet handed out, because the
// search fetches the first one as it opens.
struct roriza_dir {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data;
  bool pending = false;
  roriza_dirent entry;
};

static roriza_dir* open_listing(const std::wstring& prefix) {
  if (prefix.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  roriza_dir* dir = new roriza_dir;
  dir->find = FindFirstFileW((prefix + L"*").c_str(), &dir->data);
  dir->pending = dir->find != INVALID_HANDLE_VALUE;
  return dir;
}

roriza_dir* roriza_opendir(const char* path) {
  std::wstring prefix = program_path(path);
  if (!prefix.empty() && prefix.back() != L'\\') prefix += L'\\';
  return open_listing(prefix);
}

roriza_dir* roriza_fdopendir(int fd) {
  // The path must be read before the descriptor is closed, which forgets it. The listing has its
  // own search handle, so on success fd is closed here; on null it stays open and with the caller.
  roriza_dir* dir = open_listing(folder_prefix(fd));
  if (dir != nullptr) roriza_close(fd);
  return dir;
}

roriza_dirent* roriza_readdir(roriza_dir* dir) {
  if (!dir->pending) return nullptr;
  std::string name = utf8_name(dir->data.cFileName);
  // The name is copied out before FindNextFileW overwrites `data`. The returned entry belongs to
  // the listing and lasts until the next read or the close; a name too long for d_name is cut off.
  std::snprintf(dir->entry.d_name, sizeof dir->entry.d_name, "%s", name.c_str());
  dir->pending = FindNextFileW(dir->find, &dir->data) != 0;
  return &dir->entry;
}

int roriza_closedir(roriza_dir* dir) {
  if (dir->find != INVALID_HANDLE_VALUE) FindClose(dir->find);
  delete dir;
  return 0;
}
