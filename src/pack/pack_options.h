// The packer's command line: GNU-style options (long names, --opt=value or --opt value, -- ends
// the options) read with getopt_long into one PackOptions record. Parsing never touches a file;
// a bad command line gives false and a message, which the caller prints with exit code 2.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/licence_text.h"

namespace roriza {

inline constexpr const char* PACK_PROGRAM_NAME = "roriza-pack";
inline constexpr const char* PACK_VERSION = RORIZA_RELEASE;
// The most compressing threads: more would only hold more segments in memory.
inline constexpr unsigned PACK_MAX_THREADS = 1024;

struct PackOptions {
  int method = 1;                          // 0 stores, 1 compresses best, 3 fastest
  unsigned threads = 0;                    // compressing threads; 0: one per online CPU
  bool store_paths = true;                 // false with --no-paths: names without their folders
  bool dereference = false;                // links to folders are followed
  std::string base_folder;                 // -C: relative inputs are read from this folder
  std::vector<std::string> text_globs;     // inputs matching one of these become text entries
  std::vector<std::string> exclude_globs;  // files and folders matching one of these are left out

  // At most one source of the password; every entry is garbled when one is given.
  std::string password_file;
  bool ask_password = false;
  std::string password;  // from --password, or later from the file or the terminal
  bool password_given = false;

  std::string comment;  // the archive comment from --comment
  std::string comment_file;
  bool command_line_given = false;
  std::string command_line;  // the self-extractor's built-in command line, without "))"
  std::vector<std::pair<std::string, std::string>> entry_comments;  // stored name, comment

  // The installer's setup step: the command run after an extraction, and whether the
  // self-extractor extracts into a private temporary folder for it.
  bool setup_given = false;
  std::string setup;
  bool temporary = false;

  bool archive_only = false;
  bool secure = false;      // --secure: the output ends with a security envelope
  std::string signer_text;  // the envelope's text, at most 76 bytes
  std::string stub;         // the self-extracting module; empty means the one of `target`
  std::string target;       // the machine the self-extractor is for; empty means this one
  bool quiet = false;
  bool verbose = false;

  bool help = false;
  bool version = false;

  // -l FILE or -t FILE: list or test an archive instead of packing ('L' or 'T', else 0).
  char examine_mode = 0;
  std::string examine_file;
  bool examine_file_given = false;  // as --list=FILE; else FILE is the operand

  std::string output;
  std::vector<std::string> inputs;

  bool garbled() const { return password_given || ask_password || !password_file.empty(); }
};

// Fills `options` from argv[1..argc). False with `error` set for a bad command line; with --help
// or --version it succeeds without requiring OUTPUT and INPUT. argv may be reordered.
bool parse_pack_options(int argc, char** argv, PackOptions& options, std::string& error);

// The text of --help.
std::string pack_usage_text();

}  // namespace roriza
