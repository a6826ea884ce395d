// assembler.h - the shader assembler behind D3DXAssembleShader, callable without COM buffers.
//
// In: assembly text with its display name, macros, an include opener and D3DXSHADER_* flags.
// Out: the token stream (version token ... end token) when the source is free of errors, and the
// message text (every error and warning, one per line) either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preprocessor.h"

namespace d3dxasm {

// D3DXSHADER_SKIPVALIDATION: the finished token stream is not put through the device's
// validation (ValidateForDevice), nor are calls checked for labels the shader defines. The
// assembler's own checks (instructions, registers, modifiers, co-issue, predicates, relative
// addressing for the version) hold whatever the flags say.
constexpr uint32_t kFlagSkipValidation = 1u << 1;

struct AssemblyResult {
  bool succeeded = false;
  std::vector<uint32_t> tokens;  // empty when !succeeded
  std::string messages;
};

AssemblyResult AssembleSource(std::string_view text, const std::string& name,
                              const MacroList& defines, IncludeOpener* includes, uint32_t flags);

// Turns preprocessed lines into tokens, reporting problems to `diagnostics`. `fallback` locates
// messages about the source as a whole (an empty source has no lines to point at).
std::vector<uint32_t> AssembleLines(const PreprocessedSource& source, SourceLocation fallback,
                                    uint32_t flags, Diagnostics& diagnostics);

}  // namespace d3dxasm

// For the fuzz target and tests of the assembler's own work: assembles `size` bytes at `text`
// (not necessarily zero-terminated) as a source named `name` (null means "memory"), with no
// macros, no include files, and the device's validation skipped (kFlagSkipValidation).
d3dxasm::AssemblyResult D3DXAssembleShaderText(const char* text, size_t size, const char* name);
