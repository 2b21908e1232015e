// Names reached from an open folder handle, never through a path: the system looks each name up
// in the folder the handle holds, so that neither a rename above it nor a junction put in place
// of a name on the way can lead the call out of that folder. A name is one entry of the folder
// (or several joined by '\'); the empty name is the folder itself. Each call that fails returns
// INVALID_HANDLE_VALUE or false and leaves the Windows error as the last error.
#pragma once

#include <windows.h>

#include <string>

namespace roriza::windows {

// The name that stored bytes `name` stand for (wide_names.h), "." for the folder itself; false
// (errno ENOENT) for an empty name, which names nothing.
bool relative_name(const char* name, std::wstring& wide);

// How a name is opened relative to a folder.
struct RelativeOpen {
  ACCESS_MASK access = FILE_READ_ATTRIBUTES;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // FILE_OPEN, FILE_CREATE (a new name only), FILE_OPEN_IF, FILE_OVERWRITE or FILE_OVERWRITE_IF.
  ULONG disposition = FILE_OPEN;
  // False: a reparse point (a junction or a symbolic link) is opened as itself, not gone through.
  bool follow = false;
  enum class Kind { ANY, FOLDER, NOT_FOLDER } kind = Kind::ANY;
  bool inherit = false;                          // by the programs the run starts
  DWORD new_attributes = FILE_ATTRIBUTE_NORMAL;  // of a file made
};

// Opens `name` in `folder` for synchronous reads and writes.
HANDLE open_relative(HANDLE folder, const std::wstring& name, const RelativeOpen& how);
// Makes the new folder `name` in `folder`; ERROR_ALREADY_EXISTS where the name is taken.
bool make_folder_relative(HANDLE folder, const std::wstring& name);
// Gives the entry `from` of `from_folder` (a link as itself) the name `to` in `to_folder`, in
// place of a file of that name.
bool rename_relative(HANDLE from_folder, const std::wstring& from, HANDLE to_folder,
                     const std::wstring& to);
// Removes the entry `name` of `folder`: an empty folder where `folder_only`, else anything but a
// folder (a junction or a link to a folder is removed as the link it is). A read-only file goes
// as any other, as on POSIX, where only the folder's permissions count.
bool remove_relative(HANDLE folder, const std::wstring& name, bool folder_only);

// The names in an open folder ("." and ".." among them), read through its handle, which must
// have been opened with FILE_LIST_DIRECTORY and stays the caller's.
class FolderListing {
 public:
  explicit FolderListing(HANDLE folder) : folder_(folder) {}
  // The next name; false at the end, or on an error, where failed() is true.
  bool next(std::wstring& name);
  bool failed() const { return failed_; }

 private:
  HANDLE folder_;
  bool started_ = false;
  bool failed_ = false;
  DWORD entry_ = 0;  // offset of the next entry in `buffer_`, or of none
  bool entries_ = false;
  alignas(LONGLONG) unsigned char buffer_[16384];
};

}  // namespace roriza::windows
