/*
 * Asks the user questions and filters text on its way in and out. Each question reads its reply
 * through read_console_line, which flushes standard output first so that a prompt without a line
 * feed is visible. ask_install_directory builds on ask_yes_no_quit, which returns yes or no alone,
 * as Quit ends the process inside it.
 */
#include "services/console_dialogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "services/break_handler.h"
#include "services/fatal_error.h"

namespace roriza {

namespace {
constexpr size_t ANSWER_BUFFER_SIZE = 40;
constexpr size_t TARGET_LINE_SIZE = 510;  // at most 509 typed characters, then a backslash
}  // namespace

size_t read_console_line(char* buffer, size_t size, bool* ended) {
  if (console_input_is_raw()) fatal_error("Can't accept input in RAW mode.  Try /y switch.");
  std::fflush(stdout);
  size_t kept = 0;
  bool any = false;
  for (;;) {
    int c = read_console_byte();
    // An interrupted read is no end of input: after the break check it is tried again.
    if (c == INPUT_INTERRUPTED) {
      poll_break();
      continue;
    }
    if (c == INPUT_END) {
      // Text cut off by the end of input still counts as a line.
      if (ended != nullptr) *ended = !any;
      break;
    }
    any = true;
    if (c == '\n') break;
    // Excess characters are read and dropped, so they cannot answer the next question.
    if (kept + 1 < size) buffer[kept++] = static_cast<char>(c);
  }
  if (size > 0) buffer[kept] = '\0';
  return kept;
}

Answer ask_yes_no_quit() {
  static const char* const WORDS[] = {"NO", "YES", "QUIT"};
  for (;;) {
    char line[ANSWER_BUFFER_SIZE];
    bool ended = false;
    read_console_line(line, sizeof line, &ended);
    // Nothing more will ever be typed: leave as Quit does rather than ask forever.
    if (ended) std::exit(1);
    const char* rest = line;
    while (*rest == ' ') ++rest;
    size_t n = std::strlen(rest);
    if (n > 0) {
      std::string answer(rest);
      upper_case(answer);
      for (int w = 0; w < 3; ++w) {
        // Y, ye and YES all match; "yes " with its trailing space is longer than the word and is
        // asked again.
        if (n <= std::strlen(WORDS[w]) && std::strncmp(answer.c_str(), WORDS[w], n) == 0) {
          if (w == 0) return Answer::no;
          if (w == 1) return Answer::yes;
          std::exit(1);
        }
      }
    }
    std::printf("Yes, No, or Quit? ");
  }
}

void ask_install_directory(std::string& target_directory) {
  Answer answer = Answer::no;
  if (!target_directory.empty()) {
    std::printf("\nOK to install to directory %s ? ", shown_name(target_directory).c_str());
    answer = ask_yes_no_quit();
  }
  // Also taken when no directory was given, as the answer starts out as no.
  if (answer == Answer::no) {
    std::printf("\nEnter the install directory (blank = current): ");
    char line[TARGET_LINE_SIZE];
    bool ended = false;
    read_console_line(line, sizeof line, &ended);
    // No answer will come: leave as Quit does rather than install somewhere unconfirmed.
    if (ended) std::exit(1);
    // A typed " c:/apps " ends up as C:\APPS\, while a blank line stays empty.
    target_directory = line;
    trim_blanks(target_directory);
    to_backslashes(target_directory.data());
    if (!target_directory.empty()) {
      if (target_directory.back() != '\\') target_directory += '\\';
      upper_case(target_directory);
    }
  }
}

void print_filtered_text(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // Unsigned, so bytes from 0x80 up pass the test instead of comparing as negative.
    unsigned char c = *p;
    bool shown = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    std::putchar(shown ? c : '?');
  }
}

std::string shown_name(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

void trim_blanks(std::string& text) {
  size_t end = text.find_last_not_of(" \t");
  if (end == std::string::npos) {
    text.clear();
    return;
  }
  // For "  ab " end is 3 and start is 2, which keeps 2 characters.
  size_t start = text.find_first_not_of(" \t");
  text = text.substr(start, end + 1 - start);
}

void upper_case(std::string& text) {
  for (char& c : text) c = upper_ascii(c);
}

}  // namespace roriza
