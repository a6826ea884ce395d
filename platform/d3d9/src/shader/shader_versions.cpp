// shader_versions.cpp - the opcode and register tables of the shader versions.
//
// In: an opcode or a register type and a version. Out: operand counts, or the number of
// registers the version offers; see shader_versions.h.
#include "shader_versions.h"

#include "shader_tokens.h"

namespace d3d9sw::versions {

using namespace tok;

namespace {

// Operand counts of the ordinary instructions. dcl, def*, tex, texcoord and sincos, whose form
// depends on the version, are handled where they are parsed.
constexpr OpInfo kOps[] = {
    {NOP, 0, 0, ALL},          {MOV, 1, 1, ALL},          {ADD, 1, 2, ALL},
    {SUB, 1, 2, ALL},          {MAD, 1, 3, ALL},          {MUL, 1, 2, ALL},
    {RCP, 1, 1, VS_ALL | PS2UP}, {RSQ, 1, 1, VS_ALL | PS2UP}, {DP3, 1, 2, ALL},
    {DP4, 1, 2, VS_ALL | PS12 | PS13 | PS14 | PS2UP},
    {MIN, 1, 2, VS_ALL | PS2UP}, {MAX, 1, 2, VS_ALL | PS2UP}, {SLT, 1, 2, VS_ALL},
    {SGE, 1, 2, VS_ALL},       {EXP, 1, 1, VS_ALL | PS2UP}, {LOG, 1, 1, VS_ALL | PS2UP},
    {LIT, 1, 1, VS_ALL},       {DST, 1, 2, VS_ALL},       {LRP, 1, 3, VS2UP | PS_ALL},
    {FRC, 1, 1, VS_ALL | PS2UP}, {M4x4, 1, 2, VS_ALL | PS2UP}, {M4x3, 1, 2, VS_ALL | PS2UP},
    {M3x4, 1, 2, VS_ALL | PS2UP}, {M3x3, 1, 2, VS_ALL | PS2UP}, {M3x2, 1, 2, VS_ALL | PS2UP},
    {CALL, 0, 1, VS2UP | PS2XUP}, {CALLNZ, 0, 2, VS2UP | PS2XUP}, {LOOP, 0, 2, VS2UP | PS30},
    {RET, 0, 0, VS2UP | PS2XUP}, {ENDLOOP, 0, 0, VS2UP | PS30}, {LABEL, 0, 1, VS2UP | PS2XUP},
    {POW, 1, 2, VS2UP | PS2UP}, {CRS, 1, 2, VS2UP | PS2UP}, {SGN, 1, 3, VS2UP},
    {ABS, 1, 1, VS2UP | PS2UP}, {NRM, 1, 1, VS2UP | PS2UP}, {REP, 0, 1, VS2UP | PS2XUP},
    {ENDREP, 0, 0, VS2UP | PS2XUP}, {IF, 0, 1, VS2UP | PS2XUP}, {IFC, 0, 2, VS2XUP | PS2XUP},
    {ELSE, 0, 0, VS2UP | PS2XUP}, {ENDIF, 0, 0, VS2UP | PS2XUP}, {BREAK, 0, 0, VS2XUP | PS2XUP},
    {BREAKC, 0, 2, VS2XUP | PS2XUP}, {MOVA, 1, 1, VS2UP},
    {TEXKILL, 1, 0, PS_ALL},    {TEXBEM, 1, 1, PS1TEX},    {TEXBEML, 1, 1, PS1TEX},
    {TEXREG2AR, 1, 1, PS1TEX},  {TEXREG2GB, 1, 1, PS1TEX}, {TEXM3x2PAD, 1, 1, PS1TEX},
    {TEXM3x2TEX, 1, 1, PS1TEX}, {TEXM3x3PAD, 1, 1, PS1TEX}, {TEXM3x3TEX, 1, 1, PS1TEX},
    {TEXM3x3SPEC, 1, 2, PS1TEX}, {TEXM3x3VSPEC, 1, 1, PS1TEX}, {EXPP, 1, 1, VS_ALL},
    {LOGP, 1, 1, VS_ALL},       {CND, 1, 3, PS1X},         {TEXREG2RGB, 1, 1, PS12_13},
    {TEXDP3TEX, 1, 1, PS12_13}, {TEXM3x2DEPTH, 1, 1, PS13}, {TEXDP3, 1, 1, PS12_13},
    {TEXM3x3, 1, 1, PS12_13},   {TEXDEPTH, 1, 0, PS14},    {CMP, 1, 3, PS12 | PS13 | PS14 | PS2UP},
    {BEM, 1, 2, PS14},          {DP2ADD, 1, 3, PS2UP},     {DSX, 1, 1, PS2XUP},
    {DSY, 1, 1, PS2XUP},        {TEXLDD, 1, 4, PS2XUP},    {SETP, 1, 2, VS2XUP | PS2XUP},
    {TEXLDL, 1, 2, VS30 | PS30}, {BREAKP, 0, 1, VS2XUP | PS2XUP}, {PHASE, 0, 0, PS14},
};

}  // namespace

// Searches the kOps table from the start and returns a pointer into that static table. Opcodes
// left out of the table (dcl, def, defi, defb, tex, texcoord, sincos) get null just like unknown
// ones, so callers must handle those before calling FindOp.
const OpInfo* FindOp(unsigned op) {
  for (const OpInfo& info : kOps)
    if (info.op == op) return &info;
  return nullptr;
}

// model is tested bit by bit, and the first matching test wins, so a single Model bit is expected.
// The result is the count of register numbers, so valid numbers run from 0 to the result minus
// one. Example: ps_2_0 asking for R_TEMP as a source returns 12.
int RegisterLimit(uint16_t model, unsigned type, Role role) {
  const bool src = role == Role::Src;
  const bool vs = model & VS_ALL;
  // Flow control exists on vs_2_0 and later, ps_2_x and ps_3_0. It gates the integer and boolean
  // constants and the labels below.
  const bool flow = model & (VS2UP | PS2XUP);
  const bool pred = model & (VS2XUP | PS2XUP);
  switch (type) {
    // Each test here is exclusive, so the final 6 is reached only by ps_1_4. ps_1_1 to ps_1_3 get
    // r0 and r1.
    case R_TEMP:
      if (model & (VS11 | VS20 | PS20)) return 12;
      if (model & (VS2X | VS30 | PS2X | PS30)) return 32;
      if (model & PS1TEX) return 2;
      return 6;  // ps_1_4
    // Inputs are read only. Pixel versions before 3.0 get two, and ps_3_0 gets ten.
    case R_INPUT:
      if (!src) return 0;
      if (vs) return 16;
      return model & PS30 ? 10 : 2;
    // Examples: vs_1_1 gives 256, ps_1_4 gives 8, ps_2_x gives 32 and ps_3_0 gives 224.
    case R_CONST:
      if (!src) return 0;
      if (vs) return 256;
      if (model & PS1X) return 8;
      return model & PS30 ? 224 : 32;
    // Type 3 means a0 in vertex versions and t# in pixel versions. vs_1_1 can write a0 but gets 0
    // as a source. ps 1.1 to 1.3 read and write t0 to t3. ps_1_4 and ps_2_0/2_x only read them,
    // and ps_3_0 has none.
    case R_ADDR:  // also R_TEXTURE
      if (vs) return src ? (model & VS11 ? 0 : 1) : 1;
      if (model & PS1TEX) return 4;
      if (model & PS14) return src ? 6 : 0;
      if (model & (PS20 | PS2X)) return src ? 8 : 0;
      return 0;
    // The rasteriser and attribute outputs are write-only and exist only in vertex versions before
    // 3.0.
    case R_RASTOUT: return (vs && !(model & VS30) && !src) ? 3 : 0;
    case R_ATTROUT: return (vs && !(model & VS30) && !src) ? 2 : 0;
    // Type 6 is written only by vertex shaders: 8 texture coordinate outputs before 3.0, 12 o# in
    // vs_3_0.
    case R_OUTPUT:  // also R_TEXCRDOUT
      if (!vs || src) return 0;
      return model & VS30 ? 12 : 8;
    case R_CONSTINT: return (flow && src) ? 16 : 0;
    case R_CONSTBOOL: return (flow && src) ? 16 : 0;
    case R_COLOROUT: return (!vs && (model & PS2UP) && !src) ? 4 : 0;
    case R_DEPTHOUT: return (!vs && (model & PS2UP) && !src) ? 1 : 0;
    case R_SAMPLER:
      if (!src) return 0;
      if (model & PS2UP) return 16;
      return model & VS30 ? 4 : 0;
    case R_LOOP: return (src && (model & (VS2UP | PS30))) ? 1 : 0;
    // Holds the two indices kMiscPosition and kMiscFace, readable only in ps_3_0.
    case R_MISCTYPE: return (src && (model & PS30)) ? 2 : 0;
    case R_LABEL: return (src && flow) ? 2048 : 0;
    case R_PREDICATE: return pred ? 1 : 0;
    // Register types without a case, such as R_CONST2 to R_CONST4 and R_TEMPFLOAT16, give 0 for
    // every version.
    default: return 0;
  }
}

}  // namespace d3d9sw::versions
