#include "pack/setup_words.h"

namespace roriza {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash quotes only these, as in a shell.
bool quotable_in_double_quotes(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

}  // namespace

bool split_setup_words(const std::string& text, std::vector<std::string>& words,
                       std::string& error) {
  words.clear();
  std::string word;
  bool in_word = false;  // a word has begun (an empty pair of quotes is a word)
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_blank(c)) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (i + 1 < text.size()) {
        if (text[i + 1] != '\n') word += text[i + 1];  // a backslash and a line feed join lines
        ++i;
      } else {
        word += c;
      }
    } else if (c == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) {
        error = "a single quote is not closed";
        return false;
      }
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < text.size() && quotable_in_double_quotes(text[j + 1])) {
          if (text[j + 1] != '\n') word += text[j + 1];
          ++j;
        } else {
          word += text[j];
        }
      }
      if (j >= text.size()) {
        error = "a double quote is not closed";
        return false;
      }
      i = j;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return true;
}

std::string setup_refusal(const std::vector<std::string>& words,
                          const std::vector<std::string>& stored_names,
                          const std::vector<bool>& is_folder) {
  if (words.empty()) return "no program is named: give its stored name, such as myapp/setup.sh";
  const std::string& program = words[0];
  const std::string hint =
      ": the program is named by its name in the archive, such as myapp/setup.sh";
  if (program.empty()) return "the program's name is empty" + hint;
  bool climbs = program == ".." || program.compare(0, 3, "../") == 0 ||
                program.find("/../") != std::string::npos ||
                (program.size() >= 3 && program.compare(program.size() - 3, 3, "/..") == 0);
  if (program[0] == '/' || climbs) return program + " lies outside the archive" + hint;
  for (size_t i = 0; i < stored_names.size(); ++i) {
    if (stored_names[i] != program) continue;
    if (is_folder[i]) return program + " is a folder, not a file of the archive";
    return "";
  }
  return "no file of the archive is stored as " + program + hint;
}

}  // namespace roriza
