/*
 * Reopens walked files through descriptors instead of whole paths. open() has open_folder() bring
 * chain_ in line with the source's folder, then opens the name inside the last descriptor and
 * compares device and inode. chain_ outlives the call, so files asked for in walk order reopen few
 * folders. Its descriptors belong to this object, while the returned file descriptor is the
 * caller's to close.
 */
#include "pack/input_opener.h"

#include <cerrno>
#include <cstring>

#include "platform/input_tree.h"

namespace roriza {

InputOpener::~InputOpener() {
  close_from(0);
}

void InputOpener::close_from(size_t depth) {
  while (chain_.size() > depth) {
    close_input(chain_.back().second);
    chain_.pop_back();
  }
}

int InputOpener::open_folder(const std::shared_ptr<const WalkedFolder>& folder, bool& changed) {
  // Runs from the file's folder up to the named one, the reverse of chain_, hence the indexing
  // from its end.
  std::vector<std::shared_ptr<const WalkedFolder>> way;
  for (std::shared_ptr<const WalkedFolder> at = folder; at != nullptr; at = at->parent)
    way.push_back(at);
  // The folders the last file's way shares with this one stay open.
  size_t shared = 0;
  // Going from a/b to a/c keeps a open, closes b and opens c.
  while (shared < chain_.size() && shared < way.size() &&
         chain_[shared].first == way[way.size() - 1 - shared])
    ++shared;
  close_from(shared);
  for (size_t depth = shared; depth < way.size(); ++depth) {
    const std::shared_ptr<const WalkedFolder>& next = way[way.size() - 1 - depth];
    const int parent_fd = depth == 0 ? CURRENT_FOLDER : chain_[depth - 1].second;
    struct stat info;
    int fd = open_input_folder(parent_fd, next->name, next->followed, info);
    if (fd < 0) {
      // Other errors, such as EACCES, leave `changed` false, and open() then takes its message
      // from errno, which must survive until there.
      changed = errno == ELOOP || errno == ENOTDIR || errno == ENOENT;
      return -1;
    }
    if (!same_input(info, next->info)) {
      close_input(fd);
      changed = true;
      return -1;
    }
    // Added only once verified, so after a failure chain_ still holds a sound beginning for the
    // next call.
    chain_.emplace_back(next, fd);
  }
  // Needs a non-null `folder`, which open() checks; otherwise the chain would be empty here.
  return chain_.back().second;
}

int InputOpener::open(const InputSource& source, const std::string& host_path, struct stat& info,
                      std::string& error, bool& changed) {
  changed = false;
  int folder_fd = CURRENT_FOLDER;
  if (source.folder != nullptr) {
    folder_fd = open_folder(source.folder, changed);
    if (folder_fd < 0) {
      error = host_path + (changed ? ": a folder on its way changed since the walk, not packed"
                                   : ": cannot be read: " + std::string(std::strerror(errno)));
      return -1;
    }
  }
  int fd = open_input_file(folder_fd, source.name, source.follow, info);
  if (fd < 0) {
    // A link put in its place (not followed) or the file gone: not what the walk saw.
    changed = errno == ELOOP || errno == ENOENT;
    error = host_path + (changed ? ": changed since the walk, not packed"
                                 : ": cannot be read: " + std::string(std::strerror(errno)));
    return -1;
  }
  if (info.st_dev != source.device || info.st_ino != source.inode) {
    close_input(fd);
    changed = true;
    error = host_path + ": another file in its place since the walk, not packed";
    return -1;
  }
  return fd;
}

}  // namespace roriza
