// instruction_set.cpp - the instruction table: names, opcodes, operand counts and the versions
// in which each instruction exists, from the Direct3D 9 vertex and pixel shader references.
#include "instruction_set.h"

#include <iterator>

namespace d3dxasm {
namespace {

using F = InstructionForm;

// Version ranges as (min level, max level); {0, 0} means "not in this kind of shader".
#define ALL 11, 30
// A minimum of 0 makes FindInstruction skip the row for that kind of shader, whatever the maximum.
#define NONE 0, 0
#define FROM20 20, 30
#define FROM2X 21, 30
#define ONLY30 30, 30
// Each macro supplies one (min, max) pair. A row's last four numbers are vsMin, vsMax, psMin and
// psMax, so a row can also spell a pair out, as dp4's pixel range 12, 30 does.
#define PS1 11, 14
#define PS11_13 11, 13
#define PS12_13 12, 13

// Rows that share a name are alternative forms, and FindInstruction takes the first row whose
// range covers the level. So table order matters. "sincos" at level 20 takes the three-source row;
// at level 30 the first row's 20..21 fails and the one-source row is taken. "texld" at pixel level
// 14 takes the one-source row and at 20 the two-source row. texldp and texldb are separate names
// on opcode 66 that differ only in their fixed control bits.
const InstructionInfo kInstructions[] = {
    // name          opcode ctl dst src form  cmp    vs        ps
    {"nop", 0, 0, 0, 0, F::Plain, false, ALL, ALL},
    {"mov", 1, 0, 1, 1, F::Plain, false, ALL, ALL},
    {"add", 2, 0, 1, 2, F::Plain, false, ALL, ALL},
    {"sub", 3, 0, 1, 2, F::Plain, false, ALL, ALL},
    {"mad", 4, 0, 1, 3, F::Plain, false, ALL, ALL},
    {"mul", 5, 0, 1, 2, F::Plain, false, ALL, ALL},
    {"rcp", 6, 0, 1, 1, F::Plain, false, ALL, FROM20},
    {"rsq", 7, 0, 1, 1, F::Plain, false, ALL, FROM20},
    {"dp3", 8, 0, 1, 2, F::Plain, false, ALL, ALL},
    {"dp4", 9, 0, 1, 2, F::Plain, false, ALL, 12, 30},
    {"min", 10, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"max", 11, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"slt", 12, 0, 1, 2, F::Plain, false, ALL, NONE},
    {"sge", 13, 0, 1, 2, F::Plain, false, ALL, NONE},
    {"exp", 14, 0, 1, 1, F::Plain, false, ALL, FROM20},
    {"log", 15, 0, 1, 1, F::Plain, false, ALL, FROM20},
    {"lit", 16, 0, 1, 1, F::Plain, false, ALL, NONE},
    {"dst", 17, 0, 1, 2, F::Plain, false, ALL, NONE},
    {"lrp", 18, 0, 1, 3, F::Plain, false, FROM20, ALL},
    {"frc", 19, 0, 1, 1, F::Plain, false, ALL, FROM20},
    {"m4x4", 20, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"m4x3", 21, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"m3x4", 22, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"m3x3", 23, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"m3x2", 24, 0, 1, 2, F::Plain, false, ALL, FROM20},
    {"call", 25, 0, 0, 1, F::Plain, false, FROM20, FROM2X},
    {"callnz", 26, 0, 0, 2, F::Plain, false, FROM20, FROM2X},
    {"loop", 27, 0, 0, 2, F::Plain, false, FROM20, ONLY30},
    {"ret", 28, 0, 0, 0, F::Plain, false, FROM20, FROM2X},
    {"endloop", 29, 0, 0, 0, F::Plain, false, FROM20, ONLY30},
    {"label", 30, 0, 0, 1, F::Plain, false, FROM20, FROM2X},
    {"dcl", 31, 0, 1, 0, F::Declaration, false, ALL, FROM20},
    {"pow", 32, 0, 1, 2, F::Plain, false, FROM20, FROM20},
    {"crs", 33, 0, 1, 2, F::Plain, false, FROM20, FROM20},
    {"sgn", 34, 0, 1, 3, F::Plain, false, FROM20, NONE},
    {"abs", 35, 0, 1, 1, F::Plain, false, FROM20, FROM20},
    {"nrm", 36, 0, 1, 1, F::Plain, false, FROM20, FROM20},
    // sincos takes two helper constants before version 3 and none from it.
    {"sincos", 37, 0, 1, 3, F::Plain, false, 20, 21, 20, 21},
    {"sincos", 37, 0, 1, 1, F::Plain, false, ONLY30, ONLY30},
    {"rep", 38, 0, 0, 1, F::Plain, false, FROM20, FROM2X},
    {"endrep", 39, 0, 0, 0, F::Plain, false, FROM20, FROM2X},
    {"if", 40, 0, 0, 1, F::Plain, false, FROM20, FROM2X},
    {"ifc", 41, 0, 0, 2, F::Plain, true, FROM2X, FROM2X},
    {"else", 42, 0, 0, 0, F::Plain, false, FROM20, FROM2X},
    {"endif", 43, 0, 0, 0, F::Plain, false, FROM20, FROM2X},
    {"break", 44, 0, 0, 0, F::Plain, false, FROM2X, FROM2X},
    {"breakc", 45, 0, 0, 2, F::Plain, true, FROM2X, FROM2X},
    {"mova", 46, 0, 1, 1, F::Plain, false, FROM20, NONE},
    {"defb", 47, 0, 1, 0, F::DefineBool, false, FROM20, FROM20},
    {"defi", 48, 0, 1, 0, F::DefineInt, false, FROM20, FROM20},
    {"texcoord", 64, 0, 1, 0, F::Plain, false, NONE, PS11_13},
    {"texcrd", 64, 0, 1, 1, F::Plain, false, NONE, 14, 14},
    {"texkill", 65, 0, 1, 0, F::Plain, false, NONE, ALL},
    {"tex", 66, 0, 1, 0, F::Plain, false, NONE, PS11_13},
    {"texld", 66, 0, 1, 1, F::Plain, false, NONE, 14, 14},
    {"texld", 66, 0, 1, 2, F::Plain, false, NONE, FROM20},
    {"texldp", 66, kTexldProjectControl, 1, 2, F::Plain, false, NONE, FROM20},
    {"texldb", 66, kTexldBiasControl, 1, 2, F::Plain, false, NONE, FROM20},
    {"texbem", 67, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texbeml", 68, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texreg2ar", 69, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texreg2gb", 70, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texm3x2pad", 71, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texm3x2tex", 72, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texm3x3pad", 73, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texm3x3tex", 74, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"texm3x3spec", 76, 0, 1, 2, F::Plain, false, NONE, PS11_13},
    {"texm3x3vspec", 77, 0, 1, 1, F::Plain, false, NONE, PS11_13},
    {"expp", 78, 0, 1, 1, F::Plain, false, ALL, NONE},
    {"logp", 79, 0, 1, 1, F::Plain, false, ALL, NONE},
    {"cnd", 80, 0, 1, 3, F::Plain, false, NONE, PS1},
    {"def", 81, 0, 1, 0, F::DefineFloat, false, ALL, ALL},
    {"texreg2rgb", 82, 0, 1, 1, F::Plain, false, NONE, PS12_13},
    {"texdp3tex", 83, 0, 1, 1, F::Plain, false, NONE, PS12_13},
    {"texm3x2depth", 84, 0, 1, 1, F::Plain, false, NONE, 13, 13},
    {"texdp3", 85, 0, 1, 1, F::Plain, false, NONE, PS12_13},
    {"texm3x3", 86, 0, 1, 1, F::Plain, false, NONE, PS12_13},
    {"texdepth", 87, 0, 1, 0, F::Plain, false, NONE, 14, 14},
    {"cmp", 88, 0, 1, 3, F::Plain, false, NONE, 12, 30},
    {"bem", 89, 0, 1, 2, F::Plain, false, NONE, 14, 14},
    {"dp2add", 90, 0, 1, 3, F::Plain, false, NONE, FROM20},
    {"dsx", 91, 0, 1, 1, F::Plain, false, NONE, FROM2X},
    {"dsy", 92, 0, 1, 1, F::Plain, false, NONE, FROM2X},
    {"texldd", 93, 0, 1, 4, F::Plain, false, NONE, FROM2X},
    {"setp", 94, 0, 1, 2, F::Plain, true, FROM2X, FROM2X},
    {"texldl", 95, 0, 1, 2, F::Plain, false, ONLY30, ONLY30},
    {"breakp", 96, 0, 0, 1, F::Plain, false, FROM2X, FROM2X},
    {"phase", kOpPhase, 0, 0, 0, F::Phase, false, NONE, 14, 14},
};

#undef ALL
#undef NONE
#undef FROM20
#undef FROM2X
#undef ONLY30
#undef PS1
#undef PS11_13
#undef PS12_13

}  // namespace

// Scans every row in table order with no index, so a new row only needs adding to kInstructions in
// the right place. On Unknown, *pInfo is null.
LookupResult FindInstruction(std::string_view name, const ShaderVersion& version,
                             const InstructionInfo** pInfo) {
  const InstructionInfo* any = nullptr;
  int level = version.Level();
  for (const InstructionInfo& info : kInstructions) {
    // The comparison is exact and case-sensitive, so "MOV" is Unknown unless the caller lowers it
    // first.
    if (name != info.name) continue;
    any = &info;
    int lo = version.pixel ? info.psMin : info.vsMin;
    int hi = version.pixel ? info.psMax : info.vsMax;
    // Example: "lrp" in a vertex shader at level 11 has vsMin 20, so no row matches and the result
    // is NotInVersion. "slt" in any pixel shader fails on lo == 0.
    if (lo != 0 && level >= lo && level <= hi) {
      *pInfo = &info;
      return LookupResult::Found;
    }
  }
  *pInfo = any;
  return any ? LookupResult::NotInVersion : LookupResult::Unknown;
}

}  // namespace d3dxasm
