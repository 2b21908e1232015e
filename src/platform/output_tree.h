// The folders an extraction writes into, reached one component at a time through open folder
// handles (folder_names.h). The leading, trusted part of a path (the target directory the user
// gave) is resolved as the system resolves it, links included; behind it no component is ever
// followed through a symbolic link, so nothing a stored name names can lie outside the target
// directory. Names are matched without regard to case, as every DOS name is: the exact name first,
// then a listing of the folder read once and kept up to date as the run adds names, so that a
// lookup costs the same in a folder of any size. The folders of the last path stay open for the
// next.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_info.h"

namespace roriza {

// How far a walk through a path's folders came.
enum class Reach {
  reached,       // every folder is there and open
  missing,       // a folder is not there (or cannot be looked at): it may be made
  not_a_folder,  // a folder component exists as something else
  link,          // a component behind the trusted part is a symbolic link
};

// The last component of a path, as found in the folder that holds it.
struct Place {
  int folder_fd = -1;  // valid until the next walk
  std::string name;    // the name on disk: the case variant found, or the name as written
  NodeKind kind = NodeKind::missing;
  FileInfo info = {};  // for every kind but missing
};

class OutputTree {
 public:
  OutputTree() = default;
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // Walks the folder components of `dos_path` (every component but the last, or all of them
  // when `whole`), opening each. The first `trusted` characters may pass through links. On a
  // stop, `stop_end` is the position in `dos_path` where the component that stopped it ends.
  Reach walk(const std::string& dos_path, size_t trusted, bool whole, size_t& stop_end);
  // Makes, as written, the missing folder the last walk stopped at; true on success, after
  // which a new walk goes on past it. A folder that another program made there since the walk
  // is taken as made; anything else in its place (a file, a link) is a failure.
  bool make_folder();
  // Looks up the last component of `dos_path`, whose folders the last walk reached. A path that
  // ends in a separator names the folder itself; an empty path names nothing. A name found missing
  // is not looked up again for the same path while the folders stay as they are: the exclusive
  // creation of the file is the check that counts.
  Place find_last(const std::string& dos_path);
  // The last folder the last walk reached (the folder itself after a whole walk), open until
  // the next walk; -1 before any walk.
  int folder_fd() const { return reached_ > 0 ? chain_[reached_ - 1].fd : -1; }
  // The host path of what `dos_path` names on disk, each component spelled as it is found
  // there (a name is matched without regard to case), relative when `dos_path` is; the path as
  // written, made a host path, when its folders cannot be walked. The first `trusted`
  // characters may pass through links. It walks: folder_fd() is then that of this path.
  std::string disk_path(const std::string& dos_path, size_t trusted);
  // Records a name made in the folder of the last walk, for later lookups.
  void note_made(const std::string& name);
  // Closes every folder it holds open (on Windows a folder held cannot be removed, nor any
  // folder above it); the next walk opens them again.
  void close_folders() { cut_chain(0); }

 private:
  struct Folder {
    bool listed = false;
    std::unordered_map<std::string, std::string> by_upper;  // the first name of each spelling
    std::unordered_map<std::string, std::unique_ptr<Folder>> children;
  };
  struct Step {
    std::string written;  // the component as written in the path
    std::string on_disk;  // its name on disk: the case variant found, or as written
    bool trusted = false;
    int fd = -1;
    Folder* folder = nullptr;
  };

  void start_chain(const std::string& root, bool absolute);
  // Adds an open folder behind the last one the walk reached.
  void push_step(const std::string& written, bool trusted, int fd, Folder* folder,
                 const std::string& on_disk);
  void cut_chain(size_t length);
  const std::string* listed_variant(Folder& folder, int fd, const std::string& name);
  Step& current() { return chain_[reached_ - 1]; }

  // The root folders, by the host's name of each.
  std::unordered_map<std::string, std::unique_ptr<Folder>> roots_;
  std::vector<Step> chain_;  // the base, then one open folder per component walked
  size_t reached_ = 0;       // the steps of chain_ that the last walk went through
  std::string chain_root_;   // the root folder the chain begins at
  bool chain_absolute_ = false;
  std::string missing_name_;  // where the last walk stopped on a missing folder
  std::string missing_last_;  // the path whose last component find_last found missing
  bool missing_trusted_ = false;
};

// The upper-cased spelling by which names are matched.
std::string name_key(const std::string& name);

}  // namespace roriza
