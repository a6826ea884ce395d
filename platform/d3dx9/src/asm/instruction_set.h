// instruction_set.h - the instructions of the assembly language, by name.
//
// In: an instruction's base name (the part before any "_modifier") and the shader version.
// Out: its opcode, its fixed controls, and how many destination and source operands it takes in
// that version. Declarations and constant definitions (dcl, def, defi, defb) and phase are
// listed too, but the assembler reads their operands itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "shader_version.h"
#include "token_format.h"

namespace d3dxasm {

enum class InstructionForm : uint8_t {
  Plain,        // destination and sources as counted
  Declaration,  // dcl
  DefineFloat,  // def
  DefineInt,    // defi
  DefineBool,   // defb
  Phase,        // phase: a token of its own, no parameters
};

struct InstructionInfo {
  const char* name;
  uint32_t opcode;
  uint32_t controls;  // fixed controls (texldp, texldb); comparisons come from a suffix
  uint8_t dstCount;
  uint8_t srcCount;
  InstructionForm form;
  bool takesComparison;  // ifc/breakc/setp: "_gt" and the like are required
  // Levels (see ShaderVersion::Level) at which the instruction exists, inclusive; 0 = never.
  uint8_t vsMin, vsMax, psMin, psMax;
};

enum class LookupResult { Found, NotInVersion, Unknown };

// Finds `name` for `version`. On NotInVersion, *pInfo is still set to some form of the
// instruction, for messages.
LookupResult FindInstruction(std::string_view name, const ShaderVersion& version,
                             const InstructionInfo** pInfo);

}  // namespace d3dxasm
