// Fuzz target: the headless backend's script parser. Any bytes must give either commands or an
// error with a line number inside the input, never a crash or a read outside it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../../platform/win32/src/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<win32::headless::Command> commands;
  win32::headless::ScriptError error;
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (win32::headless::ParseScript(text, &commands, &error)) {
    for (const auto& c : commands)
      if (c.line < 1 || static_cast<size_t>(c.line) > lines || c.text.empty()) std::abort();
  } else if (error.line < 1 || static_cast<size_t>(error.line) > lines || error.message.empty()) {
    std::abort();
  }
  return 0;
}
