// device_validation.h - the assembler's last step: the finished token stream put through the
// validation the device applies when a shader is created, so that a shader that assembles is one
// the device accepts.
//
// In: the tokens, the source line of each instruction in stream order, and a line for problems
// that belong to no one instruction. Out: at most one error, "file(line): error X5023: reason",
// at the line of the instruction the device refuses.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnostics.h"

namespace d3dxasm {

void ValidateForDevice(const std::vector<uint32_t>& tokens,
                       const std::vector<SourceLocation>& instructionLines,
                       SourceLocation wholeShader, Diagnostics& diagnostics);

}  // namespace d3dxasm
