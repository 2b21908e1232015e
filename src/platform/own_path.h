// The program's own path: the full path of the running executable, which is where the archive
// is read from. The kernel tells it through /proc/self/exe; where /proc is missing (an empty
// chroot, say) it is found from the name the program was started by, as the shell found it.
#pragma once

#include <string>

namespace roriza {

// /proc/self/exe, else program_path_from_name with the command search path (PATH).
std::string find_program_path(const char* argv0);

// The program started by the name `argv0`: a name with a slash is taken as it stands (relative
// names from the current folder); a name without one is the first regular, executable file of
// that name in the folders of `search_path` (colon-separated, an empty folder meaning the
// current one; when it is null, "/bin:/usr/bin", as the C library's execvp searches), or the
// file of that name in the current folder when no folder has one. The result is made absolute
// with symbolic links resolved; a name that leads to no file is returned unchanged (opening it
// then fails), and an empty or missing one is "RORIZA.EXE".
std::string program_path_from_name(const char* argv0, const char* search_path);

}  // namespace roriza
