/*
 * Sorts the words of a command line, typed or built into the archive's comment, into switches, one
 * target directory and file specifications, all stored in the RunOptions passed in. Both sources
 * go through parse_argument, which hands switch words on to parse_switch_argument. The options
 * carry state from one argument to the next, so the order of the words matters.
 */
#include "run/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extract/selection.h"
#include "services/console_dialogue.h"
#include "services/fatal_error.h"

namespace roriza {

void parse_argument(RunOptions& options, const std::string& argument) {
  // An empty argument has no first or last character: it is neither a switch nor a directory,
  // and selecting nothing by itself, it is not kept as a file specification.
  if (argument.empty()) return;
  char first = argument.front();
  if (!options.switches_ended) {
    // The first argument that begins with '-' or '/' settles the switch character for the run:
    // after -x, the word /o is a file specification.
    if (options.switch_char == '\0' && (first == '-' || first == '/')) {
      options.switch_char = first;
      parse_switch_argument(options, argument);
      return;
    }
    if (options.switch_char != '\0' && first == options.switch_char) {
      parse_switch_argument(options, argument);
      return;
    }
  }
  char last = argument.back();
  // A '/' typed by the user is a separator as well as '\'.
  if (options.file_specs.empty() && options.target_directory.empty() &&
      (last == '\\' || last == ':' || last == '/')) {
    options.target_directory = argument;
    return;
  }
  if (options.file_specs.size() >= MAX_FILE_SPECS) fatal_error("Too many arguments");
  options.file_specs.push_back(argument);
}

void parse_switch_argument(RunOptions& options, const std::string& argument) {
  // A doubled switch character such as -- ends the switches, so later names may begin with it.
  if (argument.size() == 2 && argument[0] == argument[1]) {
    options.switches_ended = true;
    return;
  }
  for (size_t i = 1; i < argument.size(); ++i) {
    char letter = upper_ascii(argument[i]);
    // strchr would also find the terminating zero of the list, hence the separate test for it.
    if (letter == '\0' || std::strchr(ACCEPTED_SWITCHES, letter) == nullptr) {
      print_banner(program_identity().program_name);
      std::printf("Bad switch or command: %c\n\n", letter);
      print_usage();
      std::exit(1);
    }
    if (letter == '?' || letter == 'H')
      options.help = true;
    else
      options.set(letter);
    // The password is the rest of the argument in its typed case: -xgAb sets X and G and the
    // password Ab, so g has to come last.
    if (letter == 'G' && i + 1 < argument.size()) {
      options.password = argument.substr(i + 1);
      break;
    }
  }
  // Checked after each switch argument: -*d and -d -* keep '*', while -* followed by -d loses it.
  if (options.on('*') && !options.on('D')) options.set('*', false);
}

size_t parse_builtin_command_line(RunOptions& options, const char* comment) {
  if (comment[0] != ')' || comment[1] != ')') return 0;
  const char* line = comment + 2;
  size_t length = 0;
  while (length < BUILTIN_LINE_MAX && line[length] != '\0' && line[length] != '\n') ++length;
  // Tokens are the runs of characters between spaces; tabs belong to a token.
  std::string copy(line, length);
  size_t at = 0;
  while (at < copy.size()) {
    while (at < copy.size() && copy[at] == ' ') ++at;
    size_t end = at;
    while (end < copy.size() && copy[end] != ' ') ++end;
    if (end > at) parse_argument(options, copy.substr(at, end - at));
    at = end;
  }
  // For "))-x -o\nHello" the line is 5 characters long, so the comment to show starts at 2 + 5 + 1
  // = 8, at the H.
  size_t shown = 2 + length;
  if (line[length] == '\n') ++shown;
  return shown;
}

// Returns to the caller, which picks the exit code.
void print_usage() {
  static const char* const USAGE_LINE =
      "Usage: RORIZA [-command] [-switch(s)] [directory\\] [file(s)]\n";
  static const char* const HELP_TEXT =
      "\n"
      "Commands:\n"
      "e: Extract files            v: Verbosely list contents\n"
      "l: List contents            x: eXtract files with pathname (default)\n"
      "t: Test contents\n"
      "\n"
      "Switches:\n"
      "a: show ANSI comments       m: Make directories\n"
      "b: prompt for directory     n: only New files\n"
      "c: skip time stamp Check    o: Overwrite files\n"
      "d: display program option   p: match with Pathname\n"
      "f: Freshen existing files   s: skip Security check\n"
      "g: unGarble with password   u: Update files\n"
      "i: no progress Indicator    w: skip extract prompt\n"
      "k: long extract messages    y: assume Yes on queries\n"
      "*: suppress all messages\n"
      "\n"
      "For information about the self-extracting portion of this software, contact:\n"
      "The RORIZA self-extractor team, 12 Harbour Lane, Nowhere Bay\n"
      "DO NOT contact ZEP Software concerning the software that you are installing.\n";
  std::printf("%s%s", USAGE_LINE, HELP_TEXT);
}

}  // namespace roriza
