// register_set.cpp - register names, their token types, and the register counts per version
// (from the register tables of the Direct3D 9 vertex and pixel shader references).
#include "register_set.h"

#include <iterator>

namespace d3dxasm {
namespace {

// One row per register name: the exact lower-case letters, the kind and token type they resolve
// to, and whether vertex and pixel shaders accept the name.
struct NameEntry {
  const char* letters;
  RegisterKind kind;
  uint32_t type;
  int fixedNumber;  // the number a name without digits stands for; -1 if digits are required
  bool vertex, pixel;
};

// ResolveRegister compares whole strings, not prefixes, so "o", "oc", "od" and "odepth" never
// shadow each other and the row order only matters for speed.
const NameEntry kNames[] = {
    {"r", RegisterKind::Temp, kRegTemp, -1, true, true},
    {"v", RegisterKind::Input, kRegInput, -1, true, true},
    {"c", RegisterKind::Const, kRegConst, -1, true, true},
    {"a", RegisterKind::Address, kRegAddress, -1, true, false},
    {"t", RegisterKind::Texture, kRegAddress, -1, false, true},
    {"opos", RegisterKind::RastOut, kRegRastOut, 0, true, false},
    {"ofog", RegisterKind::RastOut, kRegRastOut, 1, true, false},
    {"opts", RegisterKind::RastOut, kRegRastOut, 2, true, false},
    {"od", RegisterKind::AttrOut, kRegAttrOut, -1, true, false},
    {"ot", RegisterKind::TexCrdOut, kRegOutput, -1, true, false},
    {"o", RegisterKind::Output, kRegOutput, -1, true, false},
    {"i", RegisterKind::ConstInt, kRegConstInt, -1, true, true},
    {"oc", RegisterKind::ColorOut, kRegColorOut, -1, false, true},
    {"odepth", RegisterKind::DepthOut, kRegDepthOut, 0, false, true},
    {"s", RegisterKind::Sampler, kRegSampler, -1, true, true},
    {"b", RegisterKind::ConstBool, kRegConstBool, -1, true, true},
    {"al", RegisterKind::Loop, kRegLoop, 0, true, true},
    {"vpos", RegisterKind::Misc, kRegMisc, 0, false, true},
    {"vface", RegisterKind::Misc, kRegMisc, 1, false, true},
    {"l", RegisterKind::Label, kRegLabel, -1, true, true},
    {"p", RegisterKind::Predicate, kRegPredicate, -1, true, true},
};

}  // namespace

RegisterLookup ResolveRegister(std::string_view letters, int number, const ShaderVersion& version,
                               RegisterRef* pRef) {
  for (const NameEntry& e : kNames) {
    if (letters != e.letters) continue;
    // A name with a fixed number must have no digits, and any other name needs them: "opos" with
    // number 0 (written "opos0") and "r" with -1 both give Unknown.
    if ((e.fixedNumber >= 0) != (number < 0)) return RegisterLookup::Unknown;
    // The shader type is checked before the version, so "vpos" in any vertex shader reports
    // WrongShaderType, never NotInVersion.
    if (!(version.pixel ? e.pixel : e.vertex)) return RegisterLookup::WrongShaderType;
    *pRef = {e.kind, e.type, e.fixedNumber >= 0 ? e.fixedNumber : number};
    // *pRef is already filled here, so a caller that gets NotInVersion can still name the register
    // in its message.
    if (RegisterCount(e.kind, version) == 0) return RegisterLookup::NotInVersion;
    return RegisterLookup::Found;
  }
  return RegisterLookup::Unknown;
}

// The count depends on the shader type and Level(), so vs_2_x (level 21) gets 32 temps while
// vs_2_0 (level 20) gets 12.
int RegisterCount(RegisterKind kind, const ShaderVersion& v) {
  const int level = v.Level();
  // Level() maps software versions to their hardware level, so among the vertex counts the
  // software flag changes only the constant count.
  const bool software = v.minor == 0xFF;
  if (!v.pixel) {
    switch (kind) {
      case RegisterKind::Temp: return level >= 21 ? 32 : 12;
      case RegisterKind::Input: return 16;
      // Hardware versions address 256 constants; the software versions the 2048 that one
      // register-number field can hold.
      case RegisterKind::Const: return software ? 2048 : 256;
      case RegisterKind::Address: return 1;
      // These are the pre-3_0 output registers; vs_3_0 has none of them and uses the 12 general
      // outputs instead.
      case RegisterKind::RastOut: return level < 30 ? 3 : 0;
      case RegisterKind::AttrOut: return level < 30 ? 2 : 0;
      case RegisterKind::TexCrdOut: return level < 30 ? 8 : 0;
      case RegisterKind::Output: return level == 30 ? 12 : 0;
      case RegisterKind::ConstInt:
      case RegisterKind::ConstBool: return level >= 20 ? 16 : 0;
      case RegisterKind::Sampler: return level == 30 ? 4 : 0;
      case RegisterKind::Loop: return level >= 20 ? 1 : 0;
      // A version's count of labels does not limit their numbers: any fits the number field.
      case RegisterKind::Label: return level >= 20 ? 2048 : 0;
      case RegisterKind::Predicate: return level >= 21 ? 1 : 0;
      default: return 0;
    }
  }
  switch (kind) {
    case RegisterKind::Temp:
      // ps_1_1 to 1_3 give 2, ps_1_4 gives 6, ps_2_0 gives 12, and ps_2_x and ps_3_0 fall through
      // to 32.
      return level <= 13 ? 2 : level == 14 ? 6 : level == 20 ? 12 : 32;
    case RegisterKind::Input: return level == 30 ? 10 : 2;
    case RegisterKind::Const: return level <= 14 ? 8 : level == 30 ? 224 : 32;
    // ps_3_0 has no texture registers (0), so "t" there yields NotInVersion.
    case RegisterKind::Texture: return level <= 13 ? 4 : level == 14 ? 6 : level < 30 ? 8 : 0;
    case RegisterKind::ConstInt:
    case RegisterKind::ConstBool: return level >= 20 ? 16 : 0;
    case RegisterKind::ColorOut: return level >= 20 ? 4 : 0;
    case RegisterKind::DepthOut: return level >= 20 ? 1 : 0;
    case RegisterKind::Sampler: return level >= 20 ? 16 : 0;
    case RegisterKind::Loop: return level == 30 ? 1 : 0;
    case RegisterKind::Misc: return level == 30 ? 2 : 0;
    case RegisterKind::Label: return level >= 21 ? 2048 : 0;
    case RegisterKind::Predicate: return level >= 21 ? 1 : 0;
    default: return 0;
  }
}

}  // namespace d3dxasm
