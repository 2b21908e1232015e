#include "extract/output_state.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "archive/format.h"
#include "platform/file_handle.h"
#include "platform/file_metadata.h"
#include "platform/folder_names.h"
#include "platform/output_file.h"
#include "platform/unnamed_file.h"

namespace roriza {

namespace {

inline constexpr const char* PARTIAL_FILE_PREFIX = ".roriza-partial-";
inline constexpr int PARTIAL_FILE_ATTEMPTS = 64;

// A unique name for a file beside the output path.
std::string partial_file_name() {
  static unsigned long counter = process_number() * 7919ul;
  counter = counter * 6364136223846793005ul + static_cast<unsigned long>(std::time(nullptr));
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06lx", (counter >> 20) & 0xFFFFFFul);
  return std::string(PARTIAL_FILE_PREFIX) + suffix;
}

// A new file with a unique name in the folder `folder_fd`, made with the usual permissions;
// -1 on failure.
int make_partial_file(int folder_fd, std::string& name) {
  for (int attempt = 0; attempt < PARTIAL_FILE_ATTEMPTS; ++attempt) {
    name = partial_file_name();
    int fd = create_file_in(folder_fd, name.c_str());
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Names the complete unnamed file `fd` in `folder_fd`: as `final_name` itself where it replaces
// nothing (a name that appeared there meanwhile is not replaced), else with a unique name beside
// it, which then takes the final name's place. The name it was given in `name`.
bool name_complete_file(int fd, int folder_fd, bool replaces, const std::string& final_name,
                        std::string& name) {
  if (!replaces) {
    name = final_name;
    return name_unnamed_file(fd, folder_fd, name.c_str());
  }
  for (int attempt = 0; attempt < PARTIAL_FILE_ATTEMPTS; ++attempt) {
    name = partial_file_name();
    if (name_unnamed_file(fd, folder_fd, name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool writable_regular_file(const Place& place) {
  // A read-only file (no write permission for anyone) is not replaced, whoever runs the program.
  return (place.info.permissions & WRITE_PERMISSIONS) != 0 &&
         may_write_name(place.folder_fd, place.name.c_str());
}

// In a folder with the sticky bit (a shared folder such as /tmp), only the owner of a name, the
// folder's owner or the superuser may replace it: a file of one's own cannot take its place.
bool name_held_by_another_user(const Place& place) {
  return name_kept_by_folder(place.folder_fd, place.info);
}

// Opens the file of `place` to be written in place: only when the open reached the very file
// that was looked at, still a regular file of one name, and only then is it emptied. A file put
// in its place since (a hard link to a file elsewhere, another file) is neither truncated nor
// written.
int open_in_place(const Place& place) {
  return reopen_in_place(place.folder_fd, place.name.c_str(), place.info);
}

}  // namespace

void (*output_open_test_hook)(int folder_fd, const std::string& name) = nullptr;

bool open_output_file(OutputState& output, const std::string& dos_path, size_t trusted_length) {
  // A write beyond a file-size limit fails as a short write instead of ending the process.
  static const bool size_signal_ignored = (let_writes_fail_at_size_limit(), true);
  (void)size_signal_ignored;

  size_t stop_end = 0;
  if (output.tree.walk(dos_path, trusted_length, false, stop_end) != Reach::reached) return false;
  Place place = output.tree.find_last(dos_path);
  if (output_open_test_hook != nullptr) output_open_test_hook(place.folder_fd, place.name);
  int fd = -1;
  std::string written = place.name;
  Permissions mode = creation_permissions(false);
  bool unnamed = false;
  switch (place.kind) {
    case NodeKind::missing:
      // Nothing to keep: the output path itself is made (unnamed until complete, where the
      // system allows), so that a name the file system cannot hold fails here, at the open.
      fd = open_unnamed_file(place.folder_fd, place.name.c_str());
      unnamed = fd >= 0;
      if (!unnamed) fd = create_file_in(place.folder_fd, place.name.c_str());
      if (fd >= 0) output.tree.note_made(place.name);
      break;
    case NodeKind::regular:
      if (!writable_regular_file(place)) return false;
      if (!name_held_by_another_user(place)) {
        fd = open_unnamed_file(place.folder_fd, place.name.c_str());
        unnamed = fd >= 0;
        if (!unnamed) fd = make_partial_file(place.folder_fd, written);
      }
      if (fd < 0 && place.info.links == 1) {
        // The folder takes no new file in this name's place, but the file itself may be
        // written; never a file that has other names, which may lie anywhere.
        fd = open_in_place(place);
        written = place.name;
        mode = place.info.permissions;
      }
      break;
    case NodeKind::link:
      // The link itself is replaced; what it points to is never opened.
      if (name_held_by_another_user(place)) return false;
      fd = open_unnamed_file(place.folder_fd, place.name.c_str());
      unnamed = fd >= 0;
      if (!unnamed) fd = make_partial_file(place.folder_fd, written);
      break;
    case NodeKind::directory:
    case NodeKind::other:
      return false;
  }
  if (fd < 0) return false;
  output.output_name = dos_path;
  output.output_folder_fd = place.folder_fd;
  output.final_name = place.name;
  output.unnamed = unnamed;
  output.replaces = place.kind != NodeKind::missing;
  // An unnamed file leaves nothing to delete until it is named.
  output.partial_name = unnamed ? std::string() : written;
  output.output_mode = mode;
  output.output_fd = fd;
  return true;
}

void set_output_file_metadata(OutputState& output, uint32_t date_time, const uint16_t* access_mode,
                              const uint16_t* permission_bits, bool executable) {
  if (output.output_fd < 0) return;
  set_open_file_datetime(output.output_fd, date_time);
  Permissions mode = output.output_mode;
  if (permission_bits != nullptr)
    mode = recorded_permissions(*permission_bits,
                                access_mode != nullptr && (*access_mode & ATTR_READ_ONLY) != 0);
  else if (access_mode != nullptr)
    mode = mode_with_attributes(mode, *access_mode);
  if (executable) mode = executable_mode(mode);
  if (mode != output.output_mode && set_open_file_permissions(output.output_fd, mode))
    output.output_mode = mode;
}

bool complete_output_file(OutputState& output) {
  if (output.output_fd < 0) return true;
  output.writer.abandon();
  int fd = output.output_fd;
  if (output.unnamed) {
    std::string named;
    if (!name_complete_file(fd, output.output_folder_fd, output.replaces, output.final_name,
                            named)) {
      output.name_taken = !output.replaces && errno == EEXIST;
      output.output_fd = -1;
      close_handle(fd);  // the unnamed file goes with its handle
      return false;
    }
    output.unnamed = false;
    output.partial_name = named;  // from now on the clean-up's, until it is in place
  }
  output.output_fd = -1;
  if (!close_handle(fd)) return false;
  if (output.partial_name != output.final_name &&
      !rename_in_folder(output.output_folder_fd, output.partial_name.c_str(),
                        output.final_name.c_str())) {
    // In a folder with the sticky bit, a name that another user put in the file's place
    // meanwhile is theirs to keep (the system refuses the rename): the new file goes.
    output.name_taken =
        errno == EPERM && remove_in_folder(output.output_folder_fd, output.partial_name.c_str());
    return false;
  }
  output.partial_name.clear();  // complete: the clean-up must leave it alone
  return true;
}

namespace {

// Gives the folder `dos_path` names the permissions of `permission_bits`, reached as at its
// extraction; failures are ignored.
void set_folder_permissions(OutputTree& tree, const std::string& dos_path, size_t trusted_length,
                            uint16_t permission_bits) {
  size_t stop_end = 0;
  size_t trusted = dos_path.size() < trusted_length ? dos_path.size() : trusted_length;
  if (tree.walk(dos_path, trusted, true, stop_end) == Reach::reached)
    set_open_folder_permissions(tree.folder_fd(), permission_bits);
}

}  // namespace

void note_folder_permissions(OutputState& output, const std::string& dos_path,
                             size_t trusted_length, uint16_t permission_bits) {
  constexpr uint16_t OWNER_BITS = 0700;
  set_folder_permissions(output.tree, dos_path, trusted_length, permission_bits | OWNER_BITS);
  output.folder_permissions.emplace_back(dos_path, permission_bits);
}

void apply_folder_permissions(OutputState& output, size_t trusted_length) {
  for (auto it = output.folder_permissions.rbegin(); it != output.folder_permissions.rend(); ++it)
    set_folder_permissions(output.tree, it->first, trusted_length, it->second);
  output.folder_permissions.clear();
}

void clear_output_name(OutputState& output) {
  output.unnamed = false;
  output.name_taken = false;
  output.output_name.clear();
  output.partial_name.clear();
  output.final_name.clear();
  output.output_folder_fd = -1;
}

void discard_partial_output(OutputState& output) {
  if (output.output_fd >= 0) {
    output.writer.abandon();
    close_handle(output.output_fd);
    output.output_fd = -1;
  }
  if (!output.partial_name.empty() && output.output_folder_fd >= 0)
    remove_in_folder(output.output_folder_fd, output.partial_name.c_str());
  clear_output_name(output);
}

}  // namespace roriza
