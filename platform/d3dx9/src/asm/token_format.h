// token_format.h - the bit layout of Direct3D 9 shader tokens, as the assembler writes them.
//
// A shader is a stream of 32-bit tokens: the version token, then instructions (an instruction
// token followed by its parameter tokens), then the end token. These are the documented field
// positions and values; nothing here depends on the assembler's own data structures.
#pragma once

#include <cstdint>

namespace d3dxasm {

// Version token: 0xFFFE (vertex) or 0xFFFF (pixel) in the high word, major.minor below.
constexpr uint32_t kVertexVersionPrefix = 0xFFFE0000u;
constexpr uint32_t kPixelVersionPrefix = 0xFFFF0000u;
constexpr uint32_t kEndToken = 0x0000FFFFu;

// Instruction token fields.
constexpr uint32_t kOpcodeMask = 0x0000FFFFu;
constexpr int kControlShift = 16;       // opcode-specific controls, bits 16-23
constexpr int kLengthShift = 24;        // parameter-token count, bits 24-27, from version 2
constexpr uint32_t kMaxLength = 15;     // the length field is four bits wide
constexpr uint32_t kPredicatedBit = 1u << 28;
constexpr uint32_t kCoissueBit = 1u << 30;

// Parameter token fields (destination, source, and the extra relative-address token).
constexpr uint32_t kParamBit = 1u << 31;
constexpr uint32_t kRegNumberMask = 0x7FFu;
constexpr int kRegTypeLowShift = 28;    // register type bits 0-2 go to bits 28-30
constexpr int kRegTypeHighShift = 8;    // register type bits 3-4 go to bits 11-12
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr int kWriteMaskShift = 16;
constexpr int kResultModShift = 20;
constexpr int kShiftScaleShift = 24;
constexpr int kSwizzleShift = 16;
constexpr int kSourceModShift = 24;
constexpr uint32_t kIdentitySwizzle = 0xE4;  // .xyzw: component i reads i, two bits each

// Result modifiers (destination token, bits 20-23).
constexpr uint32_t kResultSaturate = 1;
constexpr uint32_t kResultPartialPrecision = 2;
constexpr uint32_t kResultCentroid = 4;

// Source modifiers (source token, bits 24-27).
enum SourceModifier : uint32_t {
  kSrcNone = 0,
  kSrcNegate = 1,
  kSrcBias = 2,
  kSrcBiasNegate = 3,
  kSrcSign = 4,  // _bx2
  kSrcSignNegate = 5,
  kSrcComplement = 6,  // 1-x
  kSrcX2 = 7,
  kSrcX2Negate = 8,
  kSrcDivideZ = 9,   // _dz, _db
  kSrcDivideW = 10,  // _dw, _da
  kSrcAbs = 11,
  kSrcAbsNegate = 12,
  kSrcNot = 13,
};

// Register types (split over two fields of a parameter token).
enum RegisterType : uint32_t {
  kRegTemp = 0,
  kRegInput = 1,
  kRegConst = 2,
  kRegAddress = 3,  // a0 in vertex shaders; t# (texture) in pixel shaders
  kRegRastOut = 4,
  kRegAttrOut = 5,
  kRegOutput = 6,  // oT# before vs_3_0, o# in vs_3_0
  kRegConstInt = 7,
  kRegColorOut = 8,
  kRegDepthOut = 9,
  kRegSampler = 10,
  kRegConst2 = 11,  // c2048..c4095
  kRegConst3 = 12,
  kRegConst4 = 13,
  kRegConstBool = 14,
  kRegLoop = 15,
  kRegTempFloat16 = 16,
  kRegMisc = 17,  // vPos (0), vFace (1)
  kRegLabel = 18,
  kRegPredicate = 19,
};

// Declaration token (follows the dcl instruction token).
constexpr int kDclUsageIndexShift = 16;
constexpr int kDclTextureTypeShift = 27;
enum TextureType : uint32_t { kTex2D = 2, kTexCube = 3, kTexVolume = 4 };

// Specific controls (instruction token bits 16-23).
constexpr uint32_t kTexldProjectControl = 1u << 16;  // texldp
constexpr uint32_t kTexldBiasControl = 2u << 16;     // texldb
enum Comparison : uint32_t { kCmpGT = 1, kCmpEQ = 2, kCmpGE = 3, kCmpLT = 4, kCmpNE = 5, kCmpLE = 6 };

// Opcodes that the assembler treats specially.
constexpr uint32_t kOpAdd = 2;
constexpr uint32_t kOpDcl = 31;
constexpr uint32_t kOpTexKill = 65;
constexpr uint32_t kOpDefB = 47;
constexpr uint32_t kOpDefI = 48;
constexpr uint32_t kOpDef = 81;
constexpr uint32_t kOpPhase = 0xFFFD;

inline uint32_t RegisterBits(uint32_t type, uint32_t number) {
  return kParamBit | ((type & 7u) << kRegTypeLowShift) | ((type & 0x18u) << kRegTypeHighShift) |
         (number & kRegNumberMask);
}

}  // namespace d3dxasm
