// A small Windows program for the tests of the Windows module under Wine: a real Windows
// program for the module to start and wait for, as its setup program or its display program.
//
//   windows_test_tool setup MS TEXT CODE    waits MS ms, prints TEXT, writes setup.done, exits CODE
//   windows_test_tool hang FILE             writes a line to FILE and sleeps a minute
//   windows_test_tool codepage FILE         writes the console's output code page to FILE
//   anything else                           the display program: closes its standard output
//                                           and error, waits 50 ms and appends its arguments as one
//                                           line to disp.log; where RORIZA_TOOL_HANG_AT equals its
//                                           fourth argument, it hangs as `hang hang.txt` does
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "windows_test_tool: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

int hang(const char* file) {
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr) return fail("fopen");
  std::fprintf(out, "running\n");
  std::fclose(out);
  Sleep(60000);
  return 0;
}

int setup(const char* milliseconds, const char* text, const char* code) {
  Sleep(static_cast<DWORD>(std::atol(milliseconds)));
  // Lines end in a line feed alone, as the module's own.
  _setmode(_fileno(stdout), _O_BINARY);
  std::printf("%s\n", text);
  std::fflush(stdout);
  FILE* done = std::fopen("setup.done", "wb");
  if (done != nullptr) std::fclose(done);
  return std::atoi(code);
}

int code_page(const char* file) {
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr) return fail("fopen");
  std::fprintf(out, "%u\n", GetConsoleOutputCP());
  std::fclose(out);
  return 0;
}

int display(int argc, char** argv) {
  // The module's wait, not an output pipe held open, is what keeps the run going.
  std::fclose(stdout);
  std::fclose(stderr);
  Sleep(50);
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  FILE* log = std::fopen("disp.log", "ab");
  if (log == nullptr) return fail("fopen");
  std::fprintf(log, "%s\n", line.c_str());
  std::fclose(log);
  const char* hang_at = std::getenv("RORIZA_TOOL_HANG_AT");
  if (hang_at != nullptr && argc > 4 && std::strcmp(argv[4], hang_at) == 0) return hang("hang.txt");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "setup" && argc == 5) return setup(argv[2], argv[3], argv[4]);
  if (mode == "hang" && argc == 3) return hang(argv[2]);
  if (mode == "codepage" && argc == 3) return code_page(argv[2]);
  return display(argc, argv);
}
