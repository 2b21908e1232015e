// RunOptions and RunTotals: what the command line asked for, and the counters of one run.
// Flags are set by the command-line parser and never cleared again, except switch '*'; a run
// into a temporary installer's own folder sets m and o as well, since nothing there is asked about.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace roriza {

inline constexpr const char* ACCEPTED_SWITCHES = "ELTVXABCDFGIKMNOPSUWYZ*?H";
inline constexpr size_t TARGET_DIRECTORY_LIMIT = 510;
// The built-in command line is read from at most this many characters behind "))".
inline constexpr size_t BUILTIN_LINE_MAX = 80;

struct RunOptions {
  // One flag per accepted letter, indexed by the upper-cased character ('*' included);
  // '?' and 'H' both set `help`.
  std::array<bool, 128> flags = {};
  bool help = false;
  char switch_char = '\0';  // none until the first switch argument fixes '-' or '/'
  bool switches_ended = false;
  bool arguments_given = false;
  std::string password;
  std::string target_directory;
  std::vector<std::string> file_specs;

  bool on(char upper_letter) const {
    return flags[static_cast<unsigned char>(upper_letter) & 0x7F];
  }
  void set(char upper_letter, bool value = true) {
    flags[static_cast<unsigned char>(upper_letter) & 0x7F] = value;
  }
};

struct RunTotals {
  int32_t files_processed = 0;
  int32_t error_count = 0;
  int32_t total_original = 0;
  int32_t total_compressed = 0;
  int32_t entries_skipped = 0;  // selected entries passed over ("Skipped"), for the setup step
};

}  // namespace roriza
