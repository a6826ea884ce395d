// register_set.h - register names of the assembly language and how many of each a version has.
//
// In: a register name split into its letters and its number ("r" 3, "opos" none), lower case,
// and the shader version. Out: the register type for the token stream, the register number, and
// the count of such registers in that version (0 when the version has none).
#pragma once

#include <string_view>

#include "shader_version.h"
#include "token_format.h"

namespace d3dxasm {

enum class RegisterKind {
  Temp, Input, Const, Address, Texture, RastOut, AttrOut, TexCrdOut, Output, ConstInt,
  ColorOut, DepthOut, Sampler, ConstBool, Loop, Misc, Label, Predicate,
};

struct RegisterRef {
  RegisterKind kind;
  uint32_t type;  // RegisterType
  int number;
};

// WrongShaderType: a vertex shader register named in a pixel shader or the other way round.
// NotInVersion: the shader type has the register, but not in this version.
enum class RegisterLookup { Found, Unknown, WrongShaderType, NotInVersion };

// Resolves a register name. `number` is -1 when the name had no digits. *pRef is set on Found
// and NotInVersion. Range checks against RegisterCount are left to the caller (relative
// addressing changes what is in range).
RegisterLookup ResolveRegister(std::string_view letters, int number, const ShaderVersion& version,
                               RegisterRef* pRef);

// How many registers of `kind` the version has (register numbers 0 .. count-1).
int RegisterCount(RegisterKind kind, const ShaderVersion& version);

}  // namespace d3dxasm
