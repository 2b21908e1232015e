#include "platform/output_tree.h"

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/file_handle.h"
#include "platform/file_metadata.h"
#include "platform/folder_names.h"

namespace roriza {

namespace {

// Where the components of a DOS name begin: behind a drive prefix and a leading separator.
size_t components_start(const std::string& path, bool& absolute) {
  size_t at = 0;
  components_root(path, at, absolute);
  return at;
}

// The position where the last component begins.
size_t last_component_start(const std::string& path) {
  bool absolute;
  size_t start = components_start(path, absolute);
  size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos && separator + 1 > start) start = separator + 1;
  return start;
}

}  // namespace

// Only ASCII letters change, so "Readme.txt" becomes "README.TXT" while bytes above 0x7F must
// match exactly.
std::string name_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

OutputTree::~OutputTree() {
  cut_chain(0);
}

void OutputTree::cut_chain(size_t length) {
  if (chain_.size() > length) missing_last_.clear();
  while (chain_.size() > length) {
    if (chain_.back().fd >= 0) close_handle(chain_.back().fd);
    chain_.pop_back();
  }
  if (reached_ > chain_.size()) reached_ = chain_.size();
}

void OutputTree::push_step(const std::string& written, bool trusted, int fd, Folder* folder,
                           const std::string& on_disk) {
  Step step;
  step.written = written;
  step.on_disk = on_disk;
  step.trusted = trusted;
  step.fd = fd;
  step.folder = folder;
  chain_.push_back(std::move(step));
  ++reached_;
}

void OutputTree::start_chain(const std::string& root, bool absolute) {
  if (!chain_.empty() && chain_root_ == root) return;
  cut_chain(0);
  Step base;
  base.trusted = true;
  base.fd = open_folder(root);
  std::unique_ptr<Folder>& folder = roots_[root];
  if (!folder) folder = std::make_unique<Folder>();
  base.folder = folder.get();
  chain_.push_back(std::move(base));
  chain_root_ = root;
  chain_absolute_ = absolute;
}

const std::string* OutputTree::listed_variant(Folder& folder, int fd, const std::string& name) {
  if (!folder.listed) {
    std::vector<std::string> names;
    if (!list_folder(fd, names)) return nullptr;
    for (const std::string& found : names) folder.by_upper.emplace(name_key(found), found);
    folder.listed = true;
  }
  auto it = folder.by_upper.find(name_key(name));
  return it == folder.by_upper.end() ? nullptr : &it->second;
}

Reach OutputTree::walk(const std::string& dos_path, size_t trusted, bool whole, size_t& stop_end) {
  bool absolute;
  size_t at = 0;
  std::string root = components_root(dos_path, at, absolute);
  start_chain(root, absolute);
  reached_ = 1;
  size_t folders_end = whole ? dos_path.size() : last_component_start(dos_path);
  while (at < folders_end) {
    size_t end = dos_path.find_first_of("\\/", at);
    if (end == std::string::npos || end > folders_end) end = folders_end;
    if (end == at) {  // an empty component, as between two separators
      ++at;
      continue;
    }
    std::string written = dos_path.substr(at, end - at);
    bool is_trusted = end <= trusted;
    at = end + 1;
    if (reached_ < chain_.size() && chain_[reached_].written == written &&
        chain_[reached_].trusted == is_trusted) {
      ++reached_;
      continue;
    }
    cut_chain(reached_);
    Step& parent = current();
    std::string name = written;
    int fd = open_folder_in(parent.fd, name.c_str(), is_trusted);
    if (fd < 0 && errno == ENOENT) {
      const std::string* variant = listed_variant(*parent.folder, parent.fd, written);
      if (variant != nullptr && *variant != written) {
        name = *variant;
        fd = open_folder_in(parent.fd, name.c_str(), is_trusted);
      }
    }
    if (fd < 0) {
      stop_end = end;
      int error = errno;
      // A link opened without being followed fails as a loop or, asked for a folder, as not
      // one: which of the two it was tells the link apart from a file in the way.
      FileInfo info;
      if (!is_trusted && (error == ELOOP || error == ENOTDIR) &&
          look_in_folder(parent.fd, name.c_str(), info) && info.kind == NodeKind::link)
        return Reach::link;
      if (error == ENOTDIR) return Reach::not_a_folder;
      missing_name_ = written;
      missing_trusted_ = is_trusted;
      return Reach::missing;
    }
    std::unique_ptr<Folder>& child = parent.folder->children[name];
    if (!child) child = std::make_unique<Folder>();
    push_step(written, is_trusted, fd, child.get(), name);
  }
  return Reach::reached;
}

bool OutputTree::make_folder() {
  missing_last_.clear();
  cut_chain(reached_);
  Step& parent = current();
  // A name that appeared since the walk is taken where it is a folder (not through a link).
  bool made = make_folder_in(parent.fd, missing_name_.c_str(), creation_permissions(true));
  if (!made && errno != EEXIST) return false;
  note_made(missing_name_);  // in the parent's listing, where it was read
  int fd = open_folder_in(parent.fd, missing_name_.c_str(), false);
  if (fd < 0) return false;
  // A folder made here holds nothing yet: its listing is known without reading it. One that
  // another program made in the meantime is read when a name is looked for in it.
  std::unique_ptr<Folder>& child = parent.folder->children[missing_name_];
  child = std::make_unique<Folder>();
  child->listed = made;
  push_step(missing_name_, missing_trusted_, fd, child.get(), missing_name_);
  return true;
}

Place OutputTree::find_last(const std::string& dos_path) {
  Place place;
  Step& folder = current();
  place.folder_fd = folder.fd;
  place.name = dos_path.substr(last_component_start(dos_path));
  if (place.name.empty()) {
    // Only a path that ends in a separator names its folder; an empty path names nothing.
    if (dos_path.empty() || !is_path_separator(dos_path.back())) return place;
    place.name.assign(1, '.');
    if (look_at_open(folder.fd, place.info)) place.kind = NodeKind::directory;
    return place;
  }
  if (dos_path == missing_last_) return place;
  if (look_in_folder(folder.fd, place.name.c_str(), place.info)) {
    place.kind = place.info.kind;
  } else if (errno == ENOENT) {
    const std::string* variant = listed_variant(*folder.folder, folder.fd, place.name);
    if (variant != nullptr && *variant != place.name &&
        look_in_folder(folder.fd, variant->c_str(), place.info)) {
      place.name = *variant;
      place.kind = place.info.kind;
    }
  }
  if (place.kind == NodeKind::missing) missing_last_ = dos_path;
  return place;
}

void OutputTree::note_made(const std::string& name) {
  // The path remembered as missing may be the one just made, so the next lookup has to ask the
  // disk again.
  missing_last_.clear();
  Folder& folder = *current().folder;
  if (folder.listed) folder.by_upper.emplace(name_key(name), name);
}

std::string OutputTree::disk_path(const std::string& dos_path, size_t trusted) {
  size_t stop_end = 0;
  if (walk(dos_path, trusted, false, stop_end) != Reach::reached) return host_path(dos_path);
  Place place = find_last(dos_path);
  std::string path;
  for (size_t i = 1; i < reached_; ++i) path += "/" + chain_[i].on_disk;
  if (!place.name.empty() && place.name != ".") path += "/" + place.name;
  if (chain_absolute_) {
    // The root's own separator stands in for the first one of the path.
    if (path.empty()) return chain_root_;
    return is_path_separator(chain_root_.back())
               ? chain_root_.substr(0, chain_root_.size() - 1) + path
               : chain_root_ + path.substr(1);
  }
  return path.empty() ? "." : path.substr(1);
}

}  // namespace roriza
