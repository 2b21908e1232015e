// The console dialogue: one line of standard input, the Yes/No/Quit answer behind every
// question, the install-directory dialogue, the control-character filters for comments and for
// names, and the small string routines around them. Standard input that ends at a question counts
// as Quit.
#pragma once

#include <cstddef>
#include <string>

namespace roriza {

enum class Answer { no, yes };

// Reads one line into `buffer` (at most size - 1 characters kept, the rest dropped); returns
// the count kept. *ended is set when standard input ended before any character of the line.
size_t read_console_line(char* buffer, size_t size, bool* ended = nullptr);
// Reads answers until one is a prefix of NO, YES or QUIT; Quit (or the end of input) ends the
// run with exit code 1 and no message.
Answer ask_yes_no_quit();
// The dialogue of switch b; may change `target_directory`.
void ask_install_directory(std::string& target_directory);
// Writes text with every control character other than tab, line feed and carriage return
// shown as '?', so no escape sequence reaches the console.
void print_filtered_text(const char* text);
// An entry name (or a path made with one, or the signer's text) as it is shown on the console:
// every control character becomes '?', the C0 controls (0x01 to 0x1F, tab and line feed too),
// DEL and the C1 controls (0x80 to 0x9F, and as UTF-8 C2 80 to C2 9F), so a name can neither
// move the cursor nor send a sequence to the terminal nor start a line of its own. Where the
// terminal takes UTF-8, a byte with bit 7 set that is no part of well-formed UTF-8 is shown as
// the letter of the DOS code page it is; elsewhere those bytes pass as they are, but for the C1
// range. The name used on disk is not changed.
std::string shown_name(const std::string& name);
// The characters a Windows module names the file of a stored name by: those of its UTF-8 where
// the whole name is well-formed UTF-8, else each byte as the letter of the DOS code page it is.
std::u32string name_characters(const std::string& name);
void trim_blanks(std::string& text);
void upper_case(std::string& text);
// a to z become A to Z; every other byte stays.
inline char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace roriza
