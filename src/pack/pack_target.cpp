#include "pack/pack_target.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace roriza {

namespace {

struct Machine {
  const char* name;
  uint16_t elf_machine;  // e_machine of its executables
};

constexpr Machine MACHINES[] = {{"x86_64", 62}, {"aarch64", 183}};

const Machine* machine_named(const std::string& name) {
  for (const Machine& m : MACHINES)
    if (name == m.name) return &m;
  return nullptr;
}

}  // namespace

std::string own_machine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "";
#endif
}

bool known_machine(const std::string& machine) {
  return machine_named(machine) != nullptr;
}

std::string module_name_for(const std::string& machine) {
  return machine.empty() || machine == own_machine() ? "roriza" : "roriza-" + machine;
}

bool module_fits_machine(const std::string& path, const std::string& machine, std::string& error) {
  const Machine* wanted = machine_named(machine);
  if (wanted == nullptr) {
    error = "no machine is called " + machine;
    return false;
  }
  uint8_t head[20];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  size_t got = file != nullptr ? std::fread(head, 1, sizeof head, file) : 0;
  if (file != nullptr) std::fclose(file);
  if (file == nullptr) {
    error = "cannot read the self-extracting module " + path;
    return false;
  }
  // A little-endian ELF executable (both machines are little-endian).
  if (got != sizeof head ||
      std::memcmp(head,
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      head[5] != 1 || (head[16] | head[17] << 8) != 2) {
    error = path + " is no self-extracting module for " + machine + ": not an executable";
    return false;
  }
  unsigned found = head[18] | head[19] << 8;
  if (found != wanted->elf_machine) {
    const char* other = nullptr;
    for (const Machine& m : MACHINES)
      if (m.elf_machine == found) other = m.name;
    error = path + " is no self-extracting module for " + machine + ": it is made for " +
            (other != nullptr ? other : "another machine");
    return false;
  }
  return true;
}

}  // namespace roriza
