// The POSIX calls the program's files use, on Windows: the build puts this header in front of
// every file of the Windows module. Names go to the wide-character calls (stored bytes that are
// valid UTF-8 as those characters, other bytes as code page 437), paths of any length. A folder
// descriptor is a handle held open without delete sharing, so that neither it nor a folder above
// it can be renamed or removed while it is held; the `*at` calls reach names through the path of
// that handle. O_NOFOLLOW refuses a name that is a reparse point (a junction or a symbolic link),
// which is never followed, and lstat/fstatat with AT_SYMLINK_NOFOLLOW report one as a link.
#pragma once

#define _POSIX_THREAD_SAFE_FUNCTIONS 1  // localtime_r

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

// Open flags of the C runtime that have a POSIX meaning, and those the runtime lacks. Every
// descriptor is binary: the runtime would otherwise translate line ends.
#undef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#define O_NOFOLLOW 0x100000
#define O_DIRECTORY 0x200000
#define O_NONBLOCK 0x400000

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200

#define S_IFLNK 0120000
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#define S_ISVTX 01000
#undef S_ISCHR
#define S_ISCHR(m) (((m)&S_IFMT) == _S_IFCHR)

// No signal tells of a file-size limit here; ignoring SIGTERM, which Windows never raises, is the
// harmless stand-in.
#define SIGXFSZ SIGTERM

typedef int uid_t_shim;
#define uid_t uid_t_shim

struct roriza_stat {
  uint64_t st_dev;  // the volume's serial number
  uint64_t st_ino;  // the file's index on it
  unsigned st_mode;
  unsigned st_nlink;
  uid_t st_uid;
  int64_t st_size;
  time_t st_mtime;
};
struct roriza_dirent {
  char d_name[1024];
};
struct roriza_dir;

#undef stat
#undef fstat
#undef lstat
#define stat roriza_stat
#define fstat roriza_fstat
#define lstat roriza_lstat
#define dirent roriza_dirent
#define DIR roriza_dir
#define opendir roriza_opendir
#define fdopendir roriza_fdopendir
#define readdir roriza_readdir
#define closedir roriza_closedir
#define isatty roriza_isatty
#define access roriza_access
#define chmod roriza_chmod
#define mkdir roriza_mkdir

// A function named as its record, as POSIX has it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int roriza_open_path(const char* path, int flags, int mode = 0);
#define open(...) roriza_open_path(__VA_ARGS__)
// Closes a descriptor and forgets the path it was opened by.
int roriza_close(int fd);
#define close(...) roriza_close(__VA_ARGS__)

int roriza_stat(const char* path, struct roriza_stat* info);
#pragma GCC diagnostic pop
int roriza_lstat(const char* path, struct roriza_stat* info);
int roriza_fstat(int fd, struct roriza_stat* info);
int fstatat(int folder_fd, const char* name, struct roriza_stat* info, int flags);
int openat(int folder_fd, const char* name, int flags, int mode = 0);
int mkdirat(int folder_fd, const char* name, unsigned mode);
int unlinkat(int folder_fd, const char* name, int flags);
int renameat(int from_fd, const char* from, int to_fd, const char* to);
int faccessat(int folder_fd, const char* name, int mode, int flags);
int fchmod(int fd, unsigned mode);
int roriza_chmod(const char* path, unsigned mode);
int roriza_access(const char* path, int mode);
int roriza_isatty(int fd);
int roriza_mkdir(const char* path, unsigned mode);
uid_t geteuid();
roriza_dir* roriza_opendir(const char* path);
roriza_dir* roriza_fdopendir(int fd);
roriza_dirent* roriza_readdir(roriza_dir* dir);
int roriza_closedir(roriza_dir* dir);
