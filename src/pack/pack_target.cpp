#include "pack/pack_target.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace roriza {

namespace {

constexpr MachineDescription MACHINES[] = {{"x86_64", 62, false}, {"aarch64", 183, false}};

// e_type of an executable: ET_EXEC, or ET_DYN for a position-independent one.
constexpr unsigned ELF_EXECUTABLE = 2;
constexpr unsigned ELF_POSITION_INDEPENDENT = 3;

}  // namespace

const MachineDescription* machine_description(const std::string& machine) {
  for (const MachineDescription& m : MACHINES)
    if (machine == m.name) return &m;
  return nullptr;
}

bool name_fits_machine(const std::string& stored_name, const MachineDescription& machine,
                       std::string& error) {
  if (machine.colon_starts_stream && stored_name.find(':') != std::string::npos) {
    error =
        std::string("the name holds a colon, which the file system of the self-extractor for ") +
        machine.name +
        " reads as the start of a data stream: the file would not be written under its name";
    return false;
  }
  return true;
}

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
  return machine_description(machine) != nullptr;
}

std::string module_name_for(const std::string& machine) {
  return machine.empty() || machine == own_machine() ? "roriza" : "roriza-" + machine;
}

bool module_fits_machine(const std::string& path, const std::string& machine, std::string& error) {
  const MachineDescription* wanted = machine_description(machine);
  if (wanted == nullptr) {
    error = "no machine is called " + machine;
    return false;
  }
  uint8_t head[20] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read the self-extracting module " + path;
    return false;
  }
  size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // A little-endian ELF executable, plain or position-independent (both machines are
  // little-endian).
  static const uint8_t ELF_MAGIC[4] = {0x7F, 'E', 'L', 'F'};
  unsigned type = head[16] | head[17] << 8;
  if (got != sizeof head || std::memcmp(head, ELF_MAGIC, 4) != 0 || head[5] != 1 ||
      (type != ELF_EXECUTABLE && type != ELF_POSITION_INDEPENDENT)) {
    error = path + " is no self-extracting module for " + machine + ": not an executable";
    return false;
  }
  unsigned found = head[18] | head[19] << 8;
  if (found != wanted->elf_machine) {
    const char* other = nullptr;
    for (const MachineDescription& m : MACHINES)
      if (m.elf_machine == found) other = m.name;
    error = path + " is no self-extracting module for " + machine + ": it is made for " +
            (other != nullptr ? other : "another machine");
    return false;
  }
  return true;
}

}  // namespace roriza
