// assembler_fuzzer.cpp - feeds arbitrary text to the shader assembler.
//
// Besides not crashing, every run must keep the assembler's promises: success means a token
// stream that starts with a version token and ends with the end token, and no error messages;
// failure means no tokens and at least one "error X" message. Each input is assembled twice: with
// the device's validation skipped, and with it (the whole path D3DXAssembleShader takes).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assembler.h"

namespace {

void CheckPromises(const d3dxasm::AssemblyResult& r) {
  if (r.succeeded) {
    if (r.tokens.size() < 2) std::abort();
    if ((r.tokens.front() & 0xFFFE0000u) != 0xFFFE0000u) std::abort();
    if (r.tokens.back() != 0x0000FFFFu) std::abort();
    if (r.messages.find(": error X") != std::string::npos) std::abort();
  } else {
    if (!r.tokens.empty()) std::abort();
    if (r.messages.find(": error X") == std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CheckPromises(D3DXAssembleShaderText(text, size, "fuzz.asm"));
  CheckPromises(d3dxasm::AssembleSource(std::string_view(text, size), "fuzz.asm", {}, nullptr, 0));
  return 0;
}
