#include "services/console_dialogue.h"

#include <cstdint>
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

namespace {

// The upper half of the DOS code page (437), as the characters a UTF-8 terminal shows for it.
constexpr uint16_t DOS_UPPER_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Writes `code` (below 0x10000) as UTF-8 at `out`; the position behind it.
char* put_utf8(char* out, uint32_t code) {
  if (code >= 0x800) {
    *out++ = static_cast<char>(0xE0 | code >> 12);
    *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  } else {
    *out++ = static_cast<char>(0xC0 | code >> 6);
  }
  *out++ = static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `p` (of `left` bytes),
// with its character in `code`; 0 where there is none.
size_t utf8_sequence(const unsigned char* p, size_t left, uint32_t& code) {
  static constexpr uint32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (p[0] < 0xC2 || p[0] > 0xF4) return 0;
  size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
  if (length > left) return 0;
  code = p[0] & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = code << 6 | (p[i] & 0x3Fu);
  }
  if (code < LEAST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string shown_name(const std::string& name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t size = name.size();
  const bool utf8 = console_takes_utf8();
  std::string shown(size * 3, '\0');  // a DOS letter takes at most three bytes of UTF-8
  char* out = shown.data();
  for (size_t at = 0; at < size;) {
    uint32_t code = p[at];
    // Well-formed UTF-8 (a target folder typed on this system, say) is shown as it is; any
    // other byte with bit 7 set is a letter of the DOS code page, shown as that letter.
    size_t length = code >= 0x80 && utf8 ? utf8_sequence(p + at, size - at, code) : 1;
    if (length == 0) {
      out = put_utf8(out, DOS_UPPER_HALF[p[at] - 0x80]);
      length = 1;
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      *out++ = '?';
    } else {
      std::memcpy(out, p + at, length);
      out += length;
    }
    at += length;
  }
  shown.resize(static_cast<size_t>(out - shown.data()));
  return shown;
}

std::u32string name_characters(const std::string& name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t size = name.size();
  std::u32string characters;
  for (size_t at = 0; at < size;) {
    uint32_t code = p[at];
    size_t length = code >= 0x80 ? utf8_sequence(p + at, size - at, code) : 1;
    if (length == 0) {
      // Not UTF-8: every byte is a letter of the DOS code page.
      characters.clear();
      for (size_t i = 0; i < size; ++i)
        characters.push_back(p[i] < 0x80 ? p[i] : DOS_UPPER_HALF[p[i] - 0x80]);
      return characters;
    }
    characters.push_back(code);
    at += length;
  }
  return characters;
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
