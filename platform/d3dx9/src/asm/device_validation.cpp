// device_validation.cpp - the device's shader decoder as the assembler's validator.
#include "device_validation.h"

#include <string>

#include "shader_program.h"

namespace d3dxasm {

// Adds at most one error, and only when the decoder refuses the stream; an empty stream adds
// nothing. The error goes to the refused instruction's recorded line when the reason names a
// usable instruction number, otherwise to wholeShader.
void ValidateForDevice(const std::vector<uint32_t>& tokens,
                       const std::vector<SourceLocation>& instructionLines,
                       SourceLocation wholeShader, Diagnostics& diagnostics) {
  if (tokens.empty()) return;
  // A version token whose upper 16 bits are 0xFFFF is decoded as a pixel shader; any other value
  // is decoded as a vertex shader.
  const bool pixel = (tokens[0] >> 16) == 0xFFFFu;
  std::string reason;
  if (d3d9sw::DecodeShader(pixel ? d3d9sw::ShaderKind::Pixel : d3d9sw::ShaderKind::Vertex,
                           reinterpret_cast<const DWORD*>(tokens.data()), tokens.size(), &reason))
    return;
  // The decoder counts instructions from 1 in stream order ("instruction 3: ..."), as the
  // assembler recorded their lines.
  SourceLocation where = wholeShader;
  constexpr std::string_view kPrefix = "instruction ";
  if (reason.rfind(kPrefix, 0) == 0) {
    size_t end = kPrefix.size();
    size_t number = 0;
    while (end < reason.size() && reason[end] >= '0' && reason[end] <= '9' && number < 1000000)
      number = number * 10 + static_cast<size_t>(reason[end++] - '0');
    // "instruction 3: bad register" gives instructionLines[2] and the reason "bad register". A
    // number of 0, or one past the recorded lines, keeps the whole reason and wholeShader.
    if (number >= 1 && number <= instructionLines.size()) {
      where = instructionLines[number - 1];
      if (reason.compare(end, 2, ": ") == 0) reason.erase(0, end + 2);
    }
  }
  diagnostics.Error(where, kErrDeviceValidation, "shader fails validation: " + reason);
}

}  // namespace d3dxasm
