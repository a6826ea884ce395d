// decoded_program.h - the decoded form of a shader, shared by the decoder and the VM.
//
// In: filled once by DecodeShader from a validated token stream. Out: a flat list of
// instructions with resolved operands, jump targets and declarations, which RunVertexShader and
// RunPixelShader walk for every batch. Matrix instructions (m4x4 ...) arrive here already split
// into dot products; everything else keeps its opcode.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shader_program.h"
#include "shader_tokens.h"

namespace d3d9sw {

// Relative addressing of a source or destination register.
enum class RelativeKind : uint8_t { None, Address, Loop };

struct DecodedSrc {
  uint8_t type = 0;     // tok::RegisterType
  uint16_t num = 0;     // register number
  uint16_t constSlot = 0;  // for constants without relative addressing: index into constNumbers
  std::array<uint8_t, 4> swizzle{0, 1, 2, 3};
  uint8_t mod = tok::MOD_NONE;
  RelativeKind rel = RelativeKind::None;
  uint8_t relComponent = 0;  // component of a0 used as the offset
};

struct DecodedDst {
  uint8_t type = 0;
  uint16_t num = 0;
  uint8_t mask = 0xF;
  bool saturate = false;
  int8_t shift = 0;  // 1.x result scale, as a power of two
  RelativeKind rel = RelativeKind::None;
};

struct DecodedInstr {
  uint16_t op = tok::NOP;
  uint8_t control = 0;
  bool coissue = false;
  bool predicated = false;
  bool hasDst = false;
  uint8_t srcCount = 0;
  DecodedSrc pred;  // predicate register with swizzle; mod NOT inverts
  DecodedDst dst;
  DecodedSrc src[4];
  // Flow control: the index of the matching else/endif/end of loop, or of the called label.
  // 1.x texture matrices: the register number of the first pad row.
  int32_t target = -1;
};

// A register declared with a usage (vertex inputs, vs_3_0 outputs, ps_3_0 inputs).
struct UsageDecl {
  uint8_t usage;
  uint8_t usageIndex;
  uint8_t type;
  uint16_t num;
  uint8_t mask;
};

struct ShaderProgram {
  ShaderKind kind = ShaderKind::Vertex;
  DWORD version = 0;
  int major = 0;
  int minor = 0;
  std::vector<DWORD> tokens;
  std::vector<DecodedInstr> code;  // main program ends at its ret/end; subroutines follow
  int mainEnd = 0;                 // index one past the main program's last instruction
  std::vector<int32_t> labels;     // label number -> index of its first instruction, -1 if none

  // Constants: the numbers of constant registers read directly, and def values.
  std::vector<uint16_t> constNumbers;
  bool constRelative = false;  // some constant is addressed through a0 or aL
  struct DefF { uint16_t num; float v[4]; };
  struct DefI { uint16_t num; int v[4]; };
  struct DefB { uint16_t num; BOOL v; };
  std::vector<DefF> defF;
  std::vector<DefI> defI;
  std::vector<DefB> defB;

  std::vector<UsageDecl> inputDecls;   // vs inputs; ps_3_0 inputs
  std::vector<UsageDecl> outputDecls;  // vs_3_0 outputs
  uint8_t samplerType[16] = {};        // tok::TextureType per declared sampler
  int tempCount = 0;                   // temporaries the version allows
  int tempsUsed = 0;                   // one past the highest temporary the program names
  uint8_t texReadBeforeWrite = 0;      // ps 1.1-1.3: t registers read before anything writes them
  bool writesDepth = false;
  bool kills = false;  // has texkill: pixels may be discarded after shading
  bool isPs1x() const { return kind == ShaderKind::Pixel && major == 1; }
};

}  // namespace d3d9sw
