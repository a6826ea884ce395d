// shader_tokens.h - the Direct3D 9 shader token format, as documented for drivers.
//
// In: nothing. Out: the opcode numbers, register types, parameter-token fields and declaration
// values that the validator and decoder read. A token stream is a version token, then instruction
// tokens each followed by their parameter tokens, comment blocks anywhere, and an end token.
#pragma once

#include <cstdint>

#include "win32_types.h"

namespace d3d9sw::tok {

// Version token: high word 0xFFFE for vertex shaders, 0xFFFF for pixel shaders; then major, minor.
constexpr DWORD kVertexVersionPrefix = 0xFFFE0000u;
constexpr DWORD kPixelVersionPrefix = 0xFFFF0000u;
constexpr DWORD kEndToken = 0x0000FFFFu;

enum Opcode : uint16_t {
  NOP = 0, MOV = 1, ADD = 2, SUB = 3, MAD = 4, MUL = 5, RCP = 6, RSQ = 7, DP3 = 8, DP4 = 9,
  MIN = 10, MAX = 11, SLT = 12, SGE = 13, EXP = 14, LOG = 15, LIT = 16, DST = 17, LRP = 18,
  FRC = 19, M4x4 = 20, M4x3 = 21, M3x4 = 22, M3x3 = 23, M3x2 = 24, CALL = 25, CALLNZ = 26,
  LOOP = 27, RET = 28, ENDLOOP = 29, LABEL = 30, DCL = 31, POW = 32, CRS = 33, SGN = 34,
  ABS = 35, NRM = 36, SINCOS = 37, REP = 38, ENDREP = 39, IF = 40, IFC = 41, ELSE = 42,
  ENDIF = 43, BREAK = 44, BREAKC = 45, MOVA = 46, DEFB = 47, DEFI = 48,
  TEXCOORD = 64, TEXKILL = 65, TEX = 66, TEXBEM = 67, TEXBEML = 68, TEXREG2AR = 69,
  TEXREG2GB = 70, TEXM3x2PAD = 71, TEXM3x2TEX = 72, TEXM3x3PAD = 73, TEXM3x3TEX = 74,
  TEXM3x3SPEC = 76, TEXM3x3VSPEC = 77, EXPP = 78, LOGP = 79, CND = 80, DEF = 81,
  TEXREG2RGB = 82, TEXDP3TEX = 83, TEXM3x2DEPTH = 84, TEXDP3 = 85, TEXM3x3 = 86,
  TEXDEPTH = 87, CMP = 88, BEM = 89, DP2ADD = 90, DSX = 91, DSY = 92, TEXLDD = 93, SETP = 94,
  TEXLDL = 95, BREAKP = 96,
  PHASE = 0xFFFD, COMMENT = 0xFFFE, END = 0xFFFF,
};

// Instruction token fields.
constexpr DWORD kOpcodeMask = 0x0000FFFFu;
constexpr int kControlShift = 16;  // comparison of ifc/breakc/setp, texld project/bias flags
constexpr DWORD kControlMask = 0x00FF0000u;
constexpr int kLengthShift = 24;  // operand token count, versions 2.0 and later
constexpr DWORD kLengthMask = 0x0F000000u;
constexpr DWORD kPredicatedBit = 0x10000000u;
constexpr DWORD kCoissueBit = 0x40000000u;
constexpr int kCommentLengthShift = 16;
constexpr DWORD kCommentLengthMask = 0x7FFF0000u;

// texld control values.
constexpr unsigned kTexldProject = 1;
constexpr unsigned kTexldBias = 2;

// Comparisons of ifc, breakc and setp.
enum Compare : unsigned { CMP_GT = 1, CMP_EQ = 2, CMP_GE = 3, CMP_LT = 4, CMP_NE = 5, CMP_LE = 6 };

// Parameter token fields.
constexpr DWORD kParamBit = 0x80000000u;
constexpr DWORD kRegNumMask = 0x000007FFu;
constexpr DWORD kRelativeBit = 0x00002000u;
constexpr int kWriteMaskShift = 16;
constexpr int kResultModShift = 20;
constexpr unsigned kResultSaturate = 1, kResultPartial = 2, kResultCentroid = 4;
constexpr int kShiftShift = 24;
constexpr int kSwizzleShift = 16;
constexpr int kSrcModShift = 24;
constexpr DWORD kSwizzleIdentity = 0xE4;  // .xyzw

inline unsigned RegType(DWORD t) { return ((t >> 28) & 7u) | ((t >> 8) & 0x18u); }
inline unsigned RegNum(DWORD t) { return t & kRegNumMask; }

enum RegisterType : unsigned {
  R_TEMP = 0, R_INPUT = 1, R_CONST = 2, R_ADDR = 3, R_TEXTURE = 3, R_RASTOUT = 4, R_ATTROUT = 5,
  R_OUTPUT = 6, R_TEXCRDOUT = 6, R_CONSTINT = 7, R_COLOROUT = 8, R_DEPTHOUT = 9, R_SAMPLER = 10,
  R_CONST2 = 11, R_CONST3 = 12, R_CONST4 = 13, R_CONSTBOOL = 14, R_LOOP = 15, R_TEMPFLOAT16 = 16,
  R_MISCTYPE = 17, R_LABEL = 18, R_PREDICATE = 19,
  kRegisterTypeCount = 20,
};
// Indices within R_RASTOUT and R_MISCTYPE.
constexpr unsigned kRastPosition = 0, kRastFog = 1, kRastPointSize = 2;
constexpr unsigned kMiscPosition = 0, kMiscFace = 1;

enum SrcMod : unsigned {
  MOD_NONE = 0, MOD_NEG = 1, MOD_BIAS = 2, MOD_BIASNEG = 3, MOD_SIGN = 4, MOD_SIGNNEG = 5,
  MOD_COMP = 6, MOD_X2 = 7, MOD_X2NEG = 8, MOD_DZ = 9, MOD_DW = 10, MOD_ABS = 11,
  MOD_ABSNEG = 12, MOD_NOT = 13,
};

// Declaration token (the first operand of dcl).
constexpr DWORD kDclUsageMask = 0x1Fu;
constexpr int kDclUsageIndexShift = 16;
constexpr DWORD kDclUsageIndexMask = 0xFu;
constexpr int kDclTextureTypeShift = 27;
constexpr DWORD kDclTextureTypeMask = 0xFu;
enum TextureType : unsigned { TT_UNKNOWN = 0, TT_2D = 2, TT_CUBE = 3, TT_VOLUME = 4 };

enum DeclUsage : unsigned {
  USAGE_POSITION = 0, USAGE_BLENDWEIGHT = 1, USAGE_BLENDINDICES = 2, USAGE_NORMAL = 3,
  USAGE_PSIZE = 4, USAGE_TEXCOORD = 5, USAGE_TANGENT = 6, USAGE_BINORMAL = 7,
  USAGE_TESSFACTOR = 8, USAGE_POSITIONT = 9, USAGE_COLOR = 10, USAGE_FOG = 11,
  USAGE_DEPTH = 12, USAGE_SAMPLE = 13,
};

}  // namespace d3d9sw::tok
