/*
 * Splits the line at spaces and walks the arguments once, carrying a LineState from one to the
 * next, since the switch character, the end of the switches and a password all affect how later
 * arguments count. The first problem found ends the check with its message; an empty line passes.
 */
#include "pack/builtin_line_check.h"

#include <cstring>

#include "services/run_options.h"

namespace roriza {

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct LineState {
  char switch_char = '\0';
  bool switches_ended = false;
  bool g_given = false;
  bool password_given = false;  // a g with text behind it; a later lone g keeps that password
};

// One switch argument as the self-extractor reads it.
bool check_switch_argument(const std::string& argument, LineState& state, std::string& error) {
  // The caller passes only arguments that begin with the switch character, so this matches it
  // doubled, as in "--"; everything behind it is then left unchecked.
  if (argument.size() == 2 && argument[0] == argument[1]) {
    state.switches_ended = true;
    return true;
  }
  for (size_t i = 1; i < argument.size(); ++i) {
    char letter = upper(argument[i]);
    if (std::strchr(ACCEPTED_SWITCHES, letter) == nullptr) {
      error = std::string("switch '") + argument[i] + "' in \"" + argument +
              "\" is not one the self-extractor knows";
      return false;
    }
    if (letter == '?' || letter == 'H') {
      error = std::string("switch '") + argument[i] + "' has no effect in a built-in command line";
      return false;
    }
    if (letter == 'G') {
      state.g_given = true;
      // Text behind g is the password, not more switches: "-gh?" passes although h and ? would be
      // refused on their own.
      if (i + 1 < argument.size()) {
        state.password_given = true;
        return true;
      }
    }
  }
  return true;
}

}  // namespace

bool check_builtin_command_line(const std::string& line, std::string& error) {
  if (line.find('\n') != std::string::npos) {
    error = "the built-in command line must be a single line";
    return false;
  }
  if (line.size() > BUILTIN_LINE_MAX) {
    error = "the built-in command line has " + std::to_string(line.size()) +
            " characters; the self-extractor reads at most " + std::to_string(BUILTIN_LINE_MAX);
    return false;
  }
  LineState state;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ') ++end;
    // Only trailing spaces were left.
    if (end == at) break;
    std::string token = line.substr(at, end - at);
    at = end;
    // The first argument that begins with '-' or '/' fixes the switch character.
    if (!state.switches_ended && state.switch_char == '\0' && (token[0] == '-' || token[0] == '/'))
      state.switch_char = token[0];
    // Once '-' is the switch character, "/x" is an ordinary argument and is not checked, and the
    // other way round.
    if (!state.switches_ended && token[0] == state.switch_char &&
        !check_switch_argument(token, state, error))
      return false;
  }
  // Tested after the whole line, because another g may bring the password: "-g -gabc" passes,
  // while "-g abc" fails, the space making abc a separate argument.
  if (state.g_given && !state.password_given) {
    error = "switch g of the built-in command line needs the password right behind it";
    return false;
  }
  return true;
}

}  // namespace roriza
