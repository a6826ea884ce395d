// shader_decode.cpp - validates a Direct3D 9 shader token stream and decodes it.
//
// In: the DWORDs handed to CreateVertexShader / CreatePixelShader and an upper bound on their
// number. Out: a ShaderProgram (decoded_program.h) or null with a one-line reason. Every token is
// read through one bounds-checked cursor, so a truncated or hostile stream ends in an error, never
// in a read past `maxTokens`. Checked: the version, each opcode against the versions that have
// it, operand counts and instruction lengths, register types and numbers per version and role,
// modifiers, declarations, flow-control nesting and labels, 1.x texture-matrix sequences, and the
// end token.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "decoded_program.h"
#include "shader_slots.h"
#include "shader_versions.h"

namespace d3d9sw {
namespace {

using namespace tok;
using namespace versions;

// The deepest loop nesting any version allows; it also bounds the work one shader can do.
constexpr int kMaxLoopNesting = 4;

// Carries the reason for any rejection. Run catches it to add the instruction number, and
// DecodeShader catches it to return null.
struct Failure {
  std::string reason;
};

// The bounds-checked cursor over one instruction's operand tokens.
class OperandCursor {
 public:
  // Covers the half-open range [begin, end) of one instruction's operands. Run has already checked
  // that end is no more than maxTokens.
  OperandCursor(const DWORD* tokens, size_t begin, size_t end)
      : tokens_(tokens), pos_(begin), end_(end) {}
  DWORD Next() {
    if (pos_ >= end_) throw Failure{"too few operand tokens"};
    return tokens_[pos_++];
  }
  // Checked after decoding, so an instruction with leftover operand tokens is rejected.
  bool AtEnd() const { return pos_ == end_; }

 private:
  const DWORD* tokens_;
  size_t pos_;
  size_t end_;
};

class Decoder {
 public:
  // prog_ exists from the start, so ReadVersion and the per-instruction steps fill it in place.
  Decoder(ShaderKind kind, const DWORD* tokens, size_t maxTokens)
      : tokens_(tokens), max_(maxTokens) {
    prog_ = std::make_shared<ShaderProgram>();
    prog_->kind = kind;
  }

  std::shared_ptr<ShaderProgram> Run();

 private:
  // The message begins with "instruction N: ". Run looks for this prefix and does not add it
  // twice.
  [[noreturn]] void Fail(const std::string& what) {
    throw Failure{"instruction " + std::to_string(instrNo_) + ": " + what};
  }
  void ReadVersion();
  void DecodeInstruction(DWORD token, size_t operandsBegin, size_t operandsEnd);
  DecodedDst ReadDst(OperandCursor& cur);
  DecodedDst ReadKillOperand(OperandCursor& cur);
  DecodedSrc ReadSrc(OperandCursor& cur);
  void CheckRegister(unsigned type, unsigned num, Role role);
  void DecodeDcl(OperandCursor& cur);
  void DecodeDef(unsigned op, OperandCursor& cur);
  void CheckFlow(DecodedInstr& in);
  void CheckTextureSequence(DecodedInstr& in);
  void CheckReadPorts(const DecodedInstr& in);
  void Emit(const DecodedInstr& in) { prog_->code.push_back(in); }
  uint16_t ConstSlot(unsigned num);
  int ExpectedOperands(unsigned op, int& dsts, int& srcs);

  const DWORD* tokens_;
  size_t max_;
  std::shared_ptr<ShaderProgram> prog_;
  // A bit flag for the shader version, set by ReadVersion. Every version check tests it against
  // masks such as VS_ALL or PS2UP.
  uint16_t model_ = 0;
  // Counts instructions from 1; comments are not counted.
  int instrNo_ = 0;
  bool seenLabel_ = false;
  // dcl is rejected once this is set; phase and nop do not set it.
  bool seenExecutable_ = false;
  uint8_t texWritten_ = 0;  // ps 1.1-1.3: t registers some instruction has written so far
  bool afterPhase_ = false;  // ps 1.4: past the phase instruction
  // Registers declared by dcl, per register type; numbers fit in 16 for every declarable type.
  std::array<std::bitset<16>, kRegisterTypeCount> declared_{};
  bool NeedsDeclaration(unsigned type, Role role) const;
  // op is IF for both if and ifc. After an else, index moves to the else, so the endif patches the
  // else's target.
  struct Flow {
    uint16_t op;
    int index;
    bool sawElse;
  };
  std::vector<Flow> flow_;
  // Checked only after the end token, since a call may come before its label.
  std::vector<int> calledLabels_;
  // 1.x texture-matrix rows seen just before: count and first register.
  int padRows_ = 0;
  int padFirst_ = 0;
  uint16_t padOp_ = 0;
};

void Decoder::ReadVersion() {
  // Nothing is read before this check, so a null pointer or zero length fails without touching
  // memory.
  if (max_ < 1 || tokens_ == nullptr) throw Failure{"empty token stream"};
  const DWORD v = tokens_[0];
  const DWORD prefix = v & 0xFFFF0000u;
  const bool vs = prog_->kind == ShaderKind::Vertex;
  if (prefix != (vs ? kVertexVersionPrefix : kPixelVersionPrefix))
    throw Failure{vs ? "not a vertex shader version token" : "not a pixel shader version token"};
  // The version sits in the low 16 bits: major in bits 8 to 15, minor in bits 0 to 7.
  const int major = (v >> 8) & 0xFF, minor = v & 0xFF;
  struct Known {
    bool vs;
    int major, minor;
    uint16_t model;
  };
  // Only these eleven pairs of kind and version are accepted; anything else is rejected by the
  // throw below the loop.
  static constexpr Known kKnown[] = {
      {true, 1, 1, VS11},  {true, 2, 0, VS20},  {true, 2, 1, VS2X},  {true, 3, 0, VS30},
      {false, 1, 1, PS11}, {false, 1, 2, PS12}, {false, 1, 3, PS13}, {false, 1, 4, PS14},
      {false, 2, 0, PS20}, {false, 2, 1, PS2X}, {false, 3, 0, PS30},
  };
  for (const Known& k : kKnown) {
    if (k.vs == vs && k.major == major && k.minor == minor) {
      model_ = k.model;
      prog_->version = v;
      prog_->major = major;
      prog_->minor = minor;
      // tempCount comes from the version's limit on writable temporaries, not from what the
      // program uses.
      prog_->tempCount = RegisterLimit(model_, R_TEMP, Role::Dst);
      return;
    }
  }
  throw Failure{"unsupported shader version " + std::to_string(major) + "." +
                std::to_string(minor)};
}

void Decoder::CheckRegister(unsigned type, unsigned num, Role role) {
  // A limit of 0 means the type is not allowed in that role for this version. Otherwise numbers
  // run from 0 to limit - 1: with a limit of 12, r12 fails.
  const int limit = RegisterLimit(model_, type, role);
  if (limit == 0)
    Fail("register type " + std::to_string(type) + (role == Role::Src ? " cannot be read" :
                                                                         " cannot be written"));
  if (static_cast<int>(num) >= limit)
    Fail("register number " + std::to_string(num) + " out of range for type " +
         std::to_string(type));
}

// Registers that versions with dcl require to be declared before use.
bool Decoder::NeedsDeclaration(unsigned type, Role role) const {
  // Vertex shaders must declare the inputs and samplers they read, and vs_3_0 must also declare
  // the outputs it writes. Pixel shaders from 2.0 on must declare the v, s and misc registers they
  // read, and t registers too except in 3.0. ps 1.x needs no declarations.
  if (model_ & VS_ALL) {
    if (role == Role::Dst) return (model_ & VS30) && type == R_OUTPUT;
    return type == R_INPUT || type == R_SAMPLER;
  }
  if (!(model_ & PS2UP) || role == Role::Dst) return false;
  return type == R_INPUT || type == R_SAMPLER || type == R_MISCTYPE ||
         (type == R_TEXTURE && !(model_ & PS30));
}

// Slots are numbered by first appearance and never repeat. Example: reads of c5, c2, c5 give slots
// 0, 1, 0 and constNumbers {5, 2}.
uint16_t Decoder::ConstSlot(unsigned num) {
  auto& nums = prog_->constNumbers;
  for (size_t i = 0; i < nums.size(); ++i)
    if (nums[i] == num) return static_cast<uint16_t>(i);
  nums.push_back(static_cast<uint16_t>(num));
  return static_cast<uint16_t>(nums.size() - 1);
}

DecodedDst Decoder::ReadDst(OperandCursor& cur) {
  const DWORD t = cur.Next();
  if (!(t & kParamBit)) Fail("destination token without its marker bit");
  DecodedDst d;
  d.type = static_cast<uint8_t>(RegType(t));
  d.num = static_cast<uint16_t>(RegNum(t));
  CheckRegister(d.type, d.num, Role::Dst);
  // tempsUsed is one past the highest temporary named: writing r7 makes it at least 8.
  if (d.type == R_TEMP) prog_->tempsUsed = std::max(prog_->tempsUsed, d.num + 1);
  // A relatively addressed write skips the declaration check, because its number is only a base.
  if (NeedsDeclaration(d.type, Role::Dst) && !(t & kRelativeBit) && !declared_[d.type][d.num])
    Fail("output register written without a declaration");
  d.mask = (t >> kWriteMaskShift) & 0xF;
  if (d.mask == 0) Fail("empty write mask");
  const unsigned resultMod = (t >> kResultModShift) & 0xF;
  if (resultMod & ~(kResultSaturate | kResultPartial | kResultCentroid))
    Fail("unknown result modifier");
  d.saturate = resultMod & kResultSaturate;
  unsigned shift = (t >> kShiftShift) & 0xF;
  if (shift) {
    if (!(model_ & PS1X)) Fail("result shift is only valid in ps 1.x");
    // The shift is a 4-bit two's-complement value. Example: 1 stays 1, 15 becomes -1, and 13
    // becomes -3. 12 (-4) and 4 are out of range.
    const int s = shift >= 8 ? static_cast<int>(shift) - 16 : static_cast<int>(shift);
    if (s < -3 || s > 3) Fail("result shift out of range");
    d.shift = static_cast<int8_t>(s);
  }
  if (t & kRelativeBit) {
    // Only vs_3_0 outputs may be addressed relatively, and only through aL. The extra token is
    // consumed so the operand count stays right.
    if (!(model_ & VS30) || d.type != R_OUTPUT) Fail("relative addressing not allowed here");
    const DWORD r = cur.Next();
    if (!(r & kParamBit) || RegType(r) != R_LOOP) Fail("bad relative address token");
    d.rel = RelativeKind::Loop;
  }
  return d;
}

// texkill names the register it tests in the destination slot: the token has a destination's
// layout (a write mask, no swizzle) but the register is only read, so it is checked as a source.
DecodedDst Decoder::ReadKillOperand(OperandCursor& cur) {
  const DWORD t = cur.Next();
  if (!(t & kParamBit)) Fail("destination token without its marker bit");
  if (t & kRelativeBit) Fail("relative addressing not allowed here");
  DecodedDst d;
  d.type = static_cast<uint8_t>(RegType(t));
  d.num = static_cast<uint16_t>(RegNum(t));
  CheckRegister(d.type, d.num, Role::Src);
  if (d.type == R_TEMP) prog_->tempsUsed = std::max(prog_->tempsUsed, d.num + 1);
  if (NeedsDeclaration(d.type, Role::Src) && !declared_[d.type][d.num])
    Fail("input register read without a declaration");
  d.mask = (t >> kWriteMaskShift) & 0xF;
  if (d.mask == 0) Fail("empty write mask");
  // Only the precision hint is meaningful on a register that is not written.
  if (((t >> kResultModShift) & 0xF) & ~kResultPartial) Fail("texkill takes no result modifier");
  if ((t >> kShiftShift) & 0xF) Fail("texkill takes no result shift");
  return d;
}

DecodedSrc Decoder::ReadSrc(OperandCursor& cur) {
  const DWORD t = cur.Next();
  if (!(t & kParamBit)) Fail("source token without its marker bit");
  DecodedSrc s;
  s.type = static_cast<uint8_t>(RegType(t));
  s.num = static_cast<uint16_t>(RegNum(t));
  CheckRegister(s.type, s.num, Role::Src);
  if (s.type == R_TEMP) prog_->tempsUsed = std::max(prog_->tempsUsed, s.num + 1);
  if (NeedsDeclaration(s.type, Role::Src) && !(t & kRelativeBit) && !declared_[s.type][s.num])
    Fail("register read without a declaration");
  const unsigned swz = (t >> kSwizzleShift) & 0xFF;
  // Two bits per component, x in the lowest. Example: 0xE4 gives 0, 1, 2, 3, the identity.
  for (int c = 0; c < 4; ++c) s.swizzle[c] = (swz >> (2 * c)) & 3;
  s.mod = (t >> kSrcModShift) & 0xF;
  const bool ps1x = model_ & PS1X;
  // Each modifier is checked against the versions that have it. Neg is allowed everywhere, and not
  // only on boolean or predicate registers.
  switch (s.mod) {
    case MOD_NONE: case MOD_NEG: break;
    case MOD_BIAS: case MOD_BIASNEG: case MOD_SIGN: case MOD_SIGNNEG: case MOD_COMP:
      if (!ps1x) Fail("source modifier is only valid in ps 1.x");
      break;
    case MOD_X2: case MOD_X2NEG: case MOD_DZ: case MOD_DW:
      if (!(model_ & PS14)) Fail("source modifier is only valid in ps 1.4");
      break;
    case MOD_ABS: case MOD_ABSNEG:
      if (!(model_ & (VS2UP | PS2UP))) Fail("abs modifier needs version 2.0");
      break;
    case MOD_NOT:
      if (s.type != R_CONSTBOOL && s.type != R_PREDICATE) Fail("not modifier on a non-boolean");
      break;
    default: Fail("unknown source modifier");
  }
  if (t & kRelativeBit) {
    // vs_1_1 has no relative-address token: a0.x is implied, so nothing more is read.
    if (model_ & VS11) {
      if (s.type != R_CONST) Fail("relative addressing needs a constant register");
      s.rel = RelativeKind::Address;  // a0.x, implied
    } else if (model_ & (VS2UP | PS30)) {
      const DWORD r = cur.Next();
      if (!(r & kParamBit)) Fail("bad relative address token");
      const unsigned rt = RegType(r);
      if (rt == R_ADDR && (model_ & VS_ALL) && RegNum(r) == 0) {
        s.rel = RelativeKind::Address;
        s.relComponent = (r >> kSwizzleShift) & 3;
      } else if (rt == R_LOOP && RegNum(r) == 0) {
        s.rel = RelativeKind::Loop;
      } else {
        Fail("bad relative address register");
      }
      // Only constants, or inputs in 3.0 versions, may be addressed relatively.
      const bool relOk = s.type == R_CONST || (s.type == R_INPUT && (model_ & (VS30 | PS30)));
      if (!relOk) Fail("relative addressing not allowed on this register");
    } else {
      Fail("relative addressing not allowed in this version");
    }
  }
  if (s.type == R_CONST) {
    // A relative constant gets no slot, because which register it reads is known only when it
    // runs. The flag records that the whole constant file may be read.
    if (s.rel != RelativeKind::None)
      prog_->constRelative = true;
    else
      s.constSlot = ConstSlot(s.num);
  }
  return s;
}

int Decoder::ExpectedOperands(unsigned op, int& dsts, int& srcs) {
  // tex, texcoord and sincos take a different number of operands depending on the version, so
  // their counts are set here. Example: tex has no sources in 1.1 to 1.3, one in 1.4, and two
  // (coordinates and sampler) from 2.0. sincos has three sources in 2.x and one in 3.0.
  const bool ps13 = model_ & PS1TEX, ps14 = model_ & PS14;
  switch (op) {
    case TEX:
      if (!(model_ & PS_ALL)) Fail("opcode not valid in this version");
      dsts = 1;
      srcs = ps13 ? 0 : ps14 ? 1 : 2;
      return 0;
    case TEXCOORD:
      if (!(model_ & PS1X)) Fail("opcode not valid in this version");
      dsts = 1;
      srcs = ps13 ? 0 : 1;
      return 0;
    case SINCOS:
      if (!(model_ & (VS2UP | PS2UP))) Fail("opcode not valid in this version");
      dsts = 1;
      srcs = (model_ & (VS30 | PS30)) ? 1 : 3;
      return 0;
  }
  const OpInfo* info = FindOp(op);
  if (!info) Fail("unknown opcode " + std::to_string(op));
  // The opcode table lists, as a mask, the versions that have each opcode; an empty intersection
  // with model_ rejects it.
  if (!(info->models & model_)) Fail("opcode " + std::to_string(op) + " not valid in this version");
  dsts = info->dsts;
  srcs = info->srcs;
  return 0;
}

void Decoder::DecodeDcl(OperandCursor& cur) {
  if (!(model_ & (VS_ALL | PS2UP))) Fail("dcl not valid in this version");
  // dcl has two operand tokens: the usage or texture type, then the register.
  const DWORD d = cur.Next();
  if (!(d & kParamBit)) Fail("declaration token without its marker bit");
  const DWORD t = cur.Next();
  if (!(t & kParamBit)) Fail("declaration register without its marker bit");
  const unsigned type = RegType(t), num = RegNum(t);
  const uint8_t usage = d & kDclUsageMask;
  const uint8_t usageIndex = (d >> kDclUsageIndexShift) & kDclUsageIndexMask;
  const uint8_t mask = (t >> kWriteMaskShift) & 0xF;
  if (seenExecutable_) Fail("declaration after the first instruction");
  if ((t >> kResultModShift) & kResultSaturate) Fail("_sat on a declaration");
  // Bounded so an out-of-range number is never stored; CheckRegister then rejects it.
  if (type < kRegisterTypeCount && num < 16) declared_[type][num] = true;
  if (type == R_SAMPLER) {
    CheckRegister(type, num, Role::Src);
    const unsigned tt = (d >> kDclTextureTypeShift) & kDclTextureTypeMask;
    if (tt != TT_2D && tt != TT_CUBE && tt != TT_VOLUME) Fail("bad sampler texture type");
    // Safe to index by num, because CheckRegister has just confirmed it is within the sampler
    // limit.
    prog_->samplerType[num] = static_cast<uint8_t>(tt);
    return;
  }
  if (usage > USAGE_SAMPLE) Fail("unknown declaration usage");
  if (model_ & VS_ALL) {
    if (type == R_INPUT) {
      CheckRegister(type, num, Role::Src);
      prog_->inputDecls.push_back({usage, usageIndex, static_cast<uint8_t>(type),
                                   static_cast<uint16_t>(num), mask});
    } else if (type == R_OUTPUT && (model_ & VS30)) {
      CheckRegister(type, num, Role::Dst);
      prog_->outputDecls.push_back({usage, usageIndex, static_cast<uint8_t>(type),
                                    static_cast<uint16_t>(num), mask});
    } else {
      Fail("declaration of a register that cannot be declared");
    }
    return;
  }
  // Pixel shaders 2.0 and later.
  if (type == R_INPUT || (type == R_TEXTURE && !(model_ & PS30))) {
    CheckRegister(type, num, Role::Src);
    if (model_ & PS30)
      prog_->inputDecls.push_back({usage, usageIndex, static_cast<uint8_t>(type),
                                   static_cast<uint16_t>(num), mask});
  } else if (type == R_MISCTYPE) {
    CheckRegister(type, num, Role::Src);
  } else {
    Fail("declaration of a register that cannot be declared");
  }
}

void Decoder::DecodeDef(unsigned op, OperandCursor& cur) {
  // def is valid in every version; defi and defb need 2.0 or later.
  if (op != DEF && !(model_ & (VS2UP | PS2UP))) Fail("opcode not valid in this version");
  const DWORD t = cur.Next();
  if (!(t & kParamBit)) Fail("definition register without its marker bit");
  const unsigned type = RegType(t), num = RegNum(t);
  const unsigned want = op == DEF ? R_CONST : op == DEFI ? R_CONSTINT : R_CONSTBOOL;
  if (type != want) Fail("definition of the wrong register type");
  CheckRegister(type, num, Role::Src);
  if (op == DEF) {
    ShaderProgram::DefF def{static_cast<uint16_t>(num), {}};
    for (float& f : def.v) {
      const DWORD bits = cur.Next();
      // The tokens are the float's raw bits, copied unchanged.
      std::memcpy(&f, &bits, sizeof f);
    }
    prog_->defF.push_back(def);
  } else if (op == DEFI) {
    ShaderProgram::DefI def{static_cast<uint16_t>(num), {}};
    for (int& v : def.v) v = static_cast<int>(cur.Next());
    prog_->defI.push_back(def);
  } else {
    // Any nonzero token is stored as TRUE.
    prog_->defB.push_back({static_cast<uint16_t>(num), static_cast<BOOL>(cur.Next() != 0)});
  }
}

void Decoder::CheckFlow(DecodedInstr& in) {
  // This is the index the instruction will have once emitted, because Emit comes after CheckFlow.
  const int index = static_cast<int>(prog_->code.size());
  switch (in.op) {
    case IF: case IFC:
      flow_.push_back({IF, index, false});
      break;
    case ELSE:
      if (flow_.empty() || flow_.back().op != IF || flow_.back().sawElse) Fail("else without if");
      // Example: if at 3, else at 7, endif at 10 gives code[3].target = 7 and code[7].target = 10.
      // The endif keeps -1.
      prog_->code[flow_.back().index].target = index;
      flow_.back().index = index;
      flow_.back().sawElse = true;
      break;
    case ENDIF:
      if (flow_.empty() || flow_.back().op != IF) Fail("endif without if");
      prog_->code[flow_.back().index].target = index;
      flow_.pop_back();
      break;
    case LOOP: case REP: {
      const auto loops = std::count_if(flow_.begin(), flow_.end(), [](const Flow& f) {
        return f.op == LOOP || f.op == REP;
      });
      // Only open loops and reps count toward the limit; if blocks do not.
      if (loops >= kMaxLoopNesting) Fail("loops nested too deeply");
      flow_.push_back({in.op, index, false});
      break;
    }
    case ENDLOOP: case ENDREP: {
      const uint16_t opening = in.op == ENDLOOP ? LOOP : REP;
      if (flow_.empty() || flow_.back().op != opening) Fail("end of a loop that is not open");
      // Loops are linked both ways. Example: loop at 2 and endloop at 9 give code[2].target = 9
      // and code[9].target = 2.
      prog_->code[flow_.back().index].target = index;
      in.target = flow_.back().index;
      flow_.pop_back();
      break;
    }
    case BREAK: case BREAKC: case BREAKP: {
      auto loop = std::find_if(flow_.rbegin(), flow_.rend(),
                               [](const Flow& f) { return f.op == LOOP || f.op == REP; });
      if (loop == flow_.rend()) Fail("break outside a loop");
      // A break points at the opening of the innermost open loop, even from inside nested ifs.
      in.target = loop->index;
      break;
    }
    case LABEL:
      if (!flow_.empty()) Fail("label inside a block");
      // Everything from the first label on is subroutine code, so the main program ends here.
      if (!seenLabel_) prog_->mainEnd = index;
      seenLabel_ = true;
      // Gaps between label numbers are filled with -1, which means undefined.
      if (prog_->labels.size() <= in.src[0].num) prog_->labels.resize(in.src[0].num + 1, -1);
      if (prog_->labels[in.src[0].num] >= 0) Fail("label defined twice");
      prog_->labels[in.src[0].num] = index;
      break;
    case CALL: case CALLNZ:
      calledLabels_.push_back(in.src[0].num);
      break;
    case RET:
      break;
    default:
      break;
  }
}

// vs_1_1 reads at most one constant register and one input register per instruction (the same
// register may be read more than once). A relatively addressed constant counts as one more.
void Decoder::CheckReadPorts(const DecodedInstr& in) {
  if (!(model_ & VS11)) return;
  // The register each port reads first; -1 while unused. A relative read is its own register.
  int constant = -1, input = -1;
  for (int i = 0; i < in.srcCount; ++i) {
    const DecodedSrc& s = in.src[i];
    // A relative read gets a number past every real register number, different for each operand
    // index. So two relative reads, or a relative and a direct read, count as two registers.
    // Example: c[a0.x] with c3 fails, while mad with c2 and c2 passes.
    const int num = s.rel != RelativeKind::None ? kRegNumMask + 1 + i : static_cast<int>(s.num);
    int* port = s.type == R_CONST ? &constant : s.type == R_INPUT ? &input : nullptr;
    if (!port) continue;
    if (*port >= 0 && *port != num)
      Fail(s.type == R_CONST ? "vs_1_1 reads at most one constant register per instruction"
                             : "vs_1_1 reads at most one input register per instruction");
    *port = num;
  }
}

// ps 1.1-1.3 texture matrices are two or three instructions on consecutive t registers: pads,
// then the instruction that uses them. Each pad keeps its row's dot product for the last one.
void Decoder::CheckTextureSequence(DecodedInstr& in) {
  const bool isPad = in.op == TEXM3x2PAD || in.op == TEXM3x3PAD;
  int rowsNeeded = 0;
  uint16_t padKind = 0;
  switch (in.op) {
    case TEXM3x2TEX: case TEXM3x2DEPTH: rowsNeeded = 1; padKind = TEXM3x2PAD; break;
    case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC: case TEXM3x3:
      rowsNeeded = 2; padKind = TEXM3x3PAD; break;
    default: break;
  }
  if (isPad) {
    // Rows must share their pad opcode and use consecutive t registers. Example: pads on t1 and
    // then t3 fail.
    if (padRows_ > 0 && (padOp_ != in.op || padFirst_ + padRows_ != in.dst.num))
      Fail("texture matrix rows out of sequence");
    if (padRows_ == 0) padFirst_ = in.dst.num;
    padOp_ = in.op;
    ++padRows_;
    const int maxRows = in.op == TEXM3x2PAD ? 1 : 2;
    if (padRows_ > maxRows) Fail("too many texture matrix rows");
    return;
  }
  if (rowsNeeded) {
    // Example: texm3x3pad t1, texm3x3pad t2, texm3x3tex t3 gives padFirst_ 1 and two rows, and 1 +
    // 2 = 3 matches, so target becomes 1.
    if (padRows_ != rowsNeeded || padOp_ != padKind || padFirst_ + rowsNeeded != in.dst.num)
      Fail("texture matrix instruction without its rows");
    in.target = padFirst_;
  } else if (padRows_ && in.op != COMMENT) {
    Fail("texture matrix rows not completed");
  }
  // Any instruction that is not a pad ends the sequence.
  padRows_ = 0;
}

void Decoder::DecodeInstruction(DWORD token, size_t begin, size_t end) {
  const unsigned op = token & kOpcodeMask;
  OperandCursor cur(tokens_, begin, end);
  DecodedInstr in;
  in.op = static_cast<uint16_t>(op);
  in.control = static_cast<uint8_t>((token & kControlMask) >> kControlShift);
  in.coissue = token & kCoissueBit;
  in.predicated = token & kPredicatedBit;
  if (in.coissue && !(model_ & PS1X)) Fail("co-issue is only valid in ps 1.x");
  if (in.predicated && !(model_ & (VS2XUP | PS2XUP))) Fail("predication not valid here");

  // dcl and def fill declarations and definitions and are never emitted, so they take no index in
  // code.
  if (op == DCL) {
    if (in.predicated || in.coissue) Fail("declaration cannot be predicated");
    DecodeDcl(cur);
  } else if (op == DEF || op == DEFI || op == DEFB) {
    DecodeDef(op, cur);
  } else {
    int dsts = 0, srcs = 0;
    ExpectedOperands(op, dsts, srcs);
    if (dsts) {
      in.hasDst = true;
      in.dst = op == TEXKILL ? ReadKillOperand(cur) : ReadDst(cur);
    }
    // The predicate token comes after the destination and before the sources.
    if (in.predicated) {
      in.pred = ReadSrc(cur);
      if (in.pred.type != R_PREDICATE) Fail("predicate token is not p0");
    }
    in.srcCount = static_cast<uint8_t>(srcs);
    for (int i = 0; i < srcs; ++i) in.src[i] = ReadSrc(cur);
    if (op != PHASE && op != NOP) seenExecutable_ = true;
    if (op == PHASE) afterPhase_ = true;
    CheckReadPorts(in);

    // Operand roles that the register tables alone do not settle.
    const bool ps1tex = model_ & PS1TEX;
    auto needType = [&](const DecodedSrc& s, unsigned type, const char* what) {
      if (s.type != type) Fail(what);
    };
    switch (op) {
      case TEX: case TEXCOORD: case TEXBEM: case TEXBEML: case TEXREG2AR: case TEXREG2GB:
      case TEXREG2RGB: case TEXM3x2PAD: case TEXM3x2TEX: case TEXM3x3PAD: case TEXM3x3TEX:
      case TEXM3x3SPEC: case TEXM3x3VSPEC: case TEXDP3TEX: case TEXM3x2DEPTH: case TEXDP3:
      case TEXM3x3:
        if (ps1tex && in.dst.type != R_TEXTURE) Fail("texture instruction must write a t register");
        if (ps1tex && in.srcCount >= 1 && in.src[0].type != R_TEXTURE)
          Fail("texture instruction must read a t register");
        // In 1.x a texture stage may read only an earlier stage: tex on t2 reading t3 fails.
        if (ps1tex && in.srcCount >= 1 && in.src[0].num >= in.dst.num)
          Fail("texture instruction reads a later stage");
        if (op == TEXM3x3SPEC) needType(in.src[1], R_CONST, "eye vector must be a constant");
        if (model_ & PS14) {
          // ps 1.4: texld and texcrd write r#; they read a stage's coordinates t#, and texld in
          // the second phase may read an r# the first phase computed.
          if (in.dst.type != R_TEMP) Fail("texld and texcrd must write an r register");
          const bool readsTemp = op == TEX && afterPhase_ && in.src[0].type == R_TEMP;
          if (in.src[0].type != R_TEXTURE && !readsTemp)
            Fail(op == TEX && afterPhase_ ? "texld reads a t or r register"
                                          : "texld and texcrd read a t register");
        }
        if ((model_ & PS2UP) && op == TEX) needType(in.src[1], R_SAMPLER, "texld needs a sampler");
        break;
      case TEXKILL: {
        prog_->kills = true;
        // 1.1-1.3 test a stage's coordinates (t#); 1.4 and 2.x a t# or r#; 3.0 an input or r#.
        const unsigned t = in.dst.type;
        const bool ok = ps1tex                ? t == R_TEXTURE
                        : (model_ & PS30)     ? (t == R_INPUT || t == R_TEMP)
                                              : (t == R_TEXTURE || t == R_TEMP);
        if (!ok) Fail("texkill of a bad register");
        break;
      }
        break;
      case TEXLDD: case TEXLDL:
        needType(in.src[1], R_SAMPLER, "texture load needs a sampler");
        break;
      case CALL: case LABEL:
        needType(in.src[0], R_LABEL, "needs a label");
        break;
      case CALLNZ:
        needType(in.src[0], R_LABEL, "needs a label");
        if (in.src[1].type != R_CONSTBOOL && in.src[1].type != R_PREDICATE) Fail("needs a condition");
        break;
      case IF:
        if (in.src[0].type != R_CONSTBOOL && in.src[0].type != R_PREDICATE) Fail("needs a condition");
        break;
      case BREAKP:
        needType(in.src[0], R_PREDICATE, "needs p0");
        break;
      case REP:
        needType(in.src[0], R_CONSTINT, "needs an integer constant");
        break;
      case LOOP:
        needType(in.src[0], R_LOOP, "needs aL");
        needType(in.src[1], R_CONSTINT, "needs an integer constant");
        break;
      case SETP:
        if (in.dst.type != R_PREDICATE) Fail("setp must write p0");
        break;
      case MOVA:
        if (in.dst.type != R_ADDR) Fail("mova must write a0");
        break;
      case IFC: case BREAKC:
        if (in.control < CMP_GT || in.control > CMP_LE) Fail("bad comparison");
        break;
      default:
        break;
    }
    // In vertex shaders only mov and mova may write a0; other instructions writing it are
    // rejected.
    if (in.hasDst && in.dst.type == R_ADDR && (model_ & VS_ALL) && op != MOV && op != MOVA)
      Fail("only mov/mova write a0");
    if (in.hasDst && in.dst.type == R_PREDICATE && op != SETP) Fail("only setp writes p0");
    if (in.hasDst && in.dst.type == R_DEPTHOUT) prog_->writesDepth = true;
    if (op == TEXDEPTH || op == TEXM3x2DEPTH) prog_->writesDepth = true;
    for (int i = 0; i < srcs; ++i) {
      const unsigned st = in.src[i].type;
      // Sampler, label, integer, loop and boolean registers are accepted only as the operands of
      // the instructions that use them. Any other use of them fails.
      const bool special = (st == R_SAMPLER && (op == TEX || op == TEXLDD || op == TEXLDL)) ||
                           (st == R_LABEL && (op == CALL || op == CALLNZ || op == LABEL)) ||
                           (st == R_CONSTINT && (op == REP || op == LOOP)) ||
                           (st == R_LOOP && op == LOOP) ||
                           (st == R_CONSTBOOL && (op == IF || op == CALLNZ)) ||
                           (st == R_PREDICATE);
      const bool plain = st != R_SAMPLER && st != R_LABEL && st != R_CONSTINT && st != R_LOOP &&
                         st != R_CONSTBOOL && st != R_PREDICATE;
      if (!special && !plain) Fail("operand register type not valid for this instruction");
    }
    // CheckTextureSequence comes first; then reads are recorded before this instruction's own
    // write. Example: reading t0 before anything writes it sets bit 0 of texReadBeforeWrite.
    if (model_ & PS1TEX) {
      CheckTextureSequence(in);
      for (int i = 0; i < srcs; ++i)
        if (in.src[i].type == R_TEXTURE && !(texWritten_ & (1u << in.src[i].num)))
          prog_->texReadBeforeWrite |= static_cast<uint8_t>(1u << in.src[i].num);
      // texkill only tests its register, so it does not count as a write.
      if (in.hasDst && in.dst.type == R_TEXTURE && op != TEXKILL)
        texWritten_ |= static_cast<uint8_t>(1u << in.dst.num);
    }
    // Runs before any Emit, so the index CheckFlow computes is this instruction's own.
    CheckFlow(in);

    // Matrix instructions become one dot product per row.
    if (op >= M4x4 && op <= M3x2) {
      // Example: m3x3 r0, v0, c4 with a full mask becomes dp3 r0.x, v0, c4; dp3 r0.y, v0, c5; dp3
      // r0.z, v0, c6. m4x3 gives three dp4 rows, m3x4 four dp3 rows, and m3x2 two.
      const int rows = op == M4x4 || op == M3x4 ? 4 : op == M3x2 ? 2 : 3;
      const uint16_t dot = (op == M4x4 || op == M4x3) ? DP4 : DP3;
      // A later row would read a component an earlier row had already written.
      if (in.src[0].type == in.dst.type && in.src[0].num == in.dst.num)
        Fail("matrix instruction reads its destination");
      for (int r = 0; r < rows; ++r) {
        // A row whose mask bit is clear emits nothing, so the split code only writes the
        // components the mask names.
        if (!(in.dst.mask & (1 << r))) continue;
        DecodedInstr row = in;
        row.op = dot;
        row.dst.mask = static_cast<uint8_t>(1 << r);
        row.src[1].num = static_cast<uint16_t>(in.src[1].num + r);
        if (row.src[1].type == R_CONST) {
          if (row.src[1].num >= RegisterLimit(model_, R_CONST, Role::Src))
            Fail("matrix rows run past the constants");
          // Each row's constant gets its own slot, since the rows read different registers.
          if (row.src[1].rel == RelativeKind::None) row.src[1].constSlot = ConstSlot(row.src[1].num);
        } else if (row.src[1].num >= RegisterLimit(model_, row.src[1].type, Role::Src)) {
          Fail("matrix rows run past the registers");
        }
        Emit(row);
      }
      return;
    }
    Emit(in);
  }
  // Leftover tokens mean the instruction's length and its operands disagree.
  if (!cur.AtEnd()) Fail("too many operand tokens");
}

std::shared_ptr<ShaderProgram> Decoder::Run() {
  ReadVersion();
  // From 2.0 on, each instruction token carries its operand count. In 1.x the operands are the
  // following tokens that have the parameter bit set.
  const bool sized = prog_->major >= 2;
  SlotBudget slots(prog_->kind == ShaderKind::Vertex, prog_->major, prog_->minor);
  size_t pos = 1;
  prog_->mainEnd = -1;
  for (;;) {
    if (pos >= max_) throw Failure{"token stream ends without an end token"};
    const DWORD token = tokens_[pos];
    if (token == kEndToken) {
      ++pos;
      break;
    }
    const unsigned op = token & kOpcodeMask;
    // Comments are skipped whole; they are not counted or decoded.
    if (op == COMMENT) {
      if (token & kParamBit) throw Failure{"bad comment token"};
      const size_t len = (token & kCommentLengthMask) >> kCommentLengthShift;
      // Written as a subtraction so pos + len cannot overflow. pos < max_ here, so the subtraction
      // cannot wrap.
      if (len > max_ - pos - 1) throw Failure{"comment runs past the end of the stream"};
      pos += 1 + len;
      continue;
    }
    ++instrNo_;
    if (token & kParamBit) Fail("operand token where an instruction was expected");
    if (token & 0x20000000u) Fail("reserved instruction bit set");
    size_t count = 0;
    if (sized) {
      count = (token & kLengthMask) >> kLengthShift;
    } else if (op == DEF) {
      count = 5;  // the value tokens are raw floats, so their top bit says nothing
    } else {
      while (pos + 1 + count < max_ && (tokens_[pos + 1 + count] & kParamBit)) ++count;
    }
    if (count > max_ - pos - 1) Fail("instruction runs past the end of the stream");
    try {
      DecodeInstruction(token, pos + 1, pos + 1 + count);
      // The slot budget is checked after decoding, so opcode and operand errors are reported
      // first.
      const std::string overBudget = slots.Add(op, token & kCoissueBit);
      if (!overBudget.empty()) Fail(overBudget);
    } catch (Failure& failure) {
      // Throws raised through Fail already carry the prefix; throws from the cursor or the slot
      // budget get it here.
      if (failure.reason.rfind("instruction ", 0) != 0)
        failure.reason = "instruction " + std::to_string(instrNo_) + ": " + failure.reason;
      throw;
    }
    pos += 1 + count;
  }
  if (!flow_.empty()) throw Failure{"flow-control block not closed"};
  if (padRows_) throw Failure{"texture matrix rows not completed"};
  for (int label : calledLabels_)
    if (label >= static_cast<int>(prog_->labels.size()) || prog_->labels[label] < 0)
      throw Failure{"call to an undefined label " + std::to_string(label)};
  // Without labels the main program is all of the code.
  if (prog_->mainEnd < 0) prog_->mainEnd = static_cast<int>(prog_->code.size());
  // Keeps the tokens up to and including the end token; GetFunction returns exactly these.
  prog_->tokens.assign(tokens_, tokens_ + pos);
  return prog_;
}

}  // namespace

// Only decoding failures are caught. pError may be null when the caller does not need the reason.
std::shared_ptr<const ShaderProgram> DecodeShader(ShaderKind kind, const DWORD* pTokens,
                                                  size_t maxTokens, std::string* pError) {
  try {
    Decoder decoder(kind, pTokens, maxTokens);
    return decoder.Run();
  } catch (const Failure& failure) {
    if (pError) *pError = failure.reason;
    return nullptr;
  }
}

const std::vector<DWORD>& ShaderTokens(const ShaderProgram& program) { return program.tokens; }
DWORD ShaderVersion(const ShaderProgram& program) { return program.version; }

std::vector<VertexInputBinding> VertexInputBindings(const ShaderProgram& program) {
  std::vector<VertexInputBinding> out;
  // Pixel shaders get an empty list. Vertex shaders get one binding per input dcl, in declaration
  // order.
  if (program.kind != ShaderKind::Vertex) return out;
  for (const UsageDecl& d : program.inputDecls) out.push_back({d.usage, d.usageIndex, d.num});
  return out;
}

}  // namespace d3d9sw
