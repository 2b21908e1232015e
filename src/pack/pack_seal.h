// Sealing the packer's output with a security envelope while it is written: the sealer observes
// every byte in file order, the stub first. The main header names the envelope's position, known
// only when the last entry is written, so the archive is held from the main header on and
// handed to the sealer once that header is final; the 120-byte record then ends the file.
#pragma once

#include <cstdint>
#include <string>

#include "envelope/envelope_sealer.h"
#include "pack/archive_output.h"
#include "pack/archive_writer.h"

namespace roriza {

class OutputSeal {
 public:
  // Observes `out` from now on; call before anything is written. `signer_text` must pass
  // signer_text_refusal.
  OutputSeal(ArchiveOutput& out, std::string signer_text);
  OutputSeal(const OutputSeal&) = delete;
  OutputSeal& operator=(const OutputSeal&) = delete;

  // Marks the main header as secured and holds the output from here; call right before the
  // main header block is written.
  void begin(HeaderFields& main_header);
  // After the end marker: the main header gets the envelope position and the archive's length,
  // the held archive goes to the sealer, and the record is written. False with `error` set.
  bool finish(HeaderFields& main_header, std::string& error);

 private:
  struct Feed : OutputObserver {
    EnvelopeSealer sealer;
    void observe(const uint8_t* data, size_t size) override { sealer.update(data, size); }
  };
  ArchiveOutput& out_;
  std::string signer_text_;
  Feed feed_;
  uint64_t main_header_at_ = 0;
};

}  // namespace roriza
