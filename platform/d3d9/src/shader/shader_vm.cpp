// shader_vm.cpp - runs decoded shader programs over vertex and pixel batches.
//
// In: a ShaderProgram, the device's constants, a batch in structure-of-arrays form (and for pixel
// shaders the device's texture sampler). Out: the batch's output arrays, written where the
// program writes them. Each instruction runs over the whole batch in plain loops over the lanes,
// which the compiler vectorises; flow control keeps an execution mask per lane, so divergent
// branches cost masked writes rather than per-lane interpretation. Register files that live in
// the batch (inputs, outputs) are used in place; temporaries and broadcast constants live in a
// per-thread workspace.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "decoded_program.h"

namespace d3d9sw {
namespace {

using namespace tok;

static_assert(kVertexBatch == kPixelBatch, "one workspace layout serves both batch kinds");
constexpr int kLanes = kVertexBatch;
constexpr int kMaxTemps = 32;
constexpr int kScratchRegs = 8;      // operand fetches of one instruction (4 sources + predicate)
constexpr int kMaxCallDepth = 4;     // the deepest nesting of subroutine calls the versions allow
constexpr int kMaxLoopCount = 255;   // rep and loop iteration counts are limited to this
constexpr int kMaxFrames = 64;
// Address register values are kept within this range: wider than any register file, narrow
// enough that adding a register number cannot overflow.
constexpr float kAddressLimit = 8192.0f;
// Executed-instruction budget of one batch. Loops nest four deep with up to 255 iterations each,
// so a hostile shader could otherwise run for billions of steps; the budget is far above what
// the versions let a shader execute (at least 65535 instructions) and stops such a run there.
constexpr long kMaxExecutedInstructions = 1L << 18;

using Lanes = float[kLanes];
using Vec = std::array<float*, 4>;
using CVec = std::array<const float*, 4>;

enum class FrameKind : uint8_t { IfUniform, IfLanes, Loop, Call };

struct Frame {
  FrameKind kind;
  int pc;            // loop: the loop instruction; call: the return address
  int count;         // loop iterations left
  int savedLoopReg;  // aL before this loop
  int step;
  uint8_t saved[kLanes];  // lanes active when the frame opened
  uint8_t taken[kLanes];  // if: lanes that took the branch
  uint8_t gone[kLanes];   // loop: lanes that broke out; call: lanes that returned
};

struct Workspace {
  alignas(64) float temp[kMaxTemps][4][kLanes];
  alignas(64) float texReg[8][4][kLanes];  // ps 1.1-1.3 t registers
  alignas(64) float addr[4][kLanes];
  alignas(64) float pred[4][kLanes];
  alignas(64) float scratch[kScratchRegs][4][kLanes];
  alignas(64) float gather[kScratchRegs][4][kLanes];  // relatively addressed constants
  alignas(64) float result[4][kLanes];
  alignas(64) float sample[4][kLanes];
  alignas(64) float zero[kLanes];
  alignas(64) float sink[kLanes];  // absorbs writes to components an output does not have
  uint8_t exec[kLanes];
  uint8_t laneMask[kLanes];
  std::vector<float> constLanes;  // [slot][4][kLanes]
  std::vector<float> constValues;  // [slot][4] of the current run
  std::vector<float> lanesValues;  // the values constLanes was filled with
  Frame frames[kMaxFrames];
};

Workspace& ThreadWorkspace() {
  thread_local std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  return *ws;
}

inline float Sat(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

class Machine {
 public:
  Machine(const ShaderProgram& p, const ShaderConstants& k, int n)
      : p_(p), k_(k), w_(ThreadWorkspace()), n_(n) {}

  void BindVertex(VertexBatch& b, ShaderSampler* s);
  void BindPixel(PixelBatch& b, ShaderSampler& s);
  void Execute();
  void FinishPixel();

 private:
  // Register access.
  float ConstValue(int num, int c) const;
  int IntConst(int num, int c) const;
  bool BoolConst(int num) const;
  Vec Reg(unsigned type, int num);
  CVec Fetch(const DecodedSrc& s, int slot);
  Vec DstRegs(const DecodedDst& d);
  void Write(const DecodedInstr& in);
  bool LaneMaskFor(const DecodedInstr& in, int c);

  // Instruction families.
  void Arithmetic(const DecodedInstr& in);
  void TextureLoad(const DecodedInstr& in);
  void Texture1x(const DecodedInstr& in);
  void Kill(const DecodedInstr& in);
  void SampleInto(int stage, const float* u, const float* v, const float* w, LodMode mode,
                  const float* lod);
  int Flow(const DecodedInstr& in, int pc);

  // Execution mask.
  bool AnyActive() const;
  void SetExecAll();
  void DisableGone(uint8_t* mask) const;
  void LaneCondition(const DecodedInstr& in, int srcA, uint8_t* cond);

  const ShaderProgram& p_;
  const ShaderConstants& k_;
  Workspace& w_;
  int n_;
  VertexBatch* vb_ = nullptr;
  PixelBatch* pb_ = nullptr;
  ShaderSampler* sampler_ = nullptr;
  bool full_ = true;  // every lane active: writes need no mask
  int depth_ = 0;     // frames in use
  int loopReg_ = 0;   // aL
  Vec inputMap_[16]{};
  Vec outputMap_[12]{};
};

float Machine::ConstValue(int num, int c) const {
  for (const auto& d : p_.defF)
    if (d.num == num) return p_.isPs1x() ? std::clamp(d.v[c], -1.0f, 1.0f) : d.v[c];
  if (num < 0 || num >= k_.fCount || !k_.f) return 0.0f;
  const float v = k_.f[num][c];
  return p_.isPs1x() ? std::clamp(v, -1.0f, 1.0f) : v;
}

int Machine::IntConst(int num, int c) const {
  for (const auto& d : p_.defI)
    if (d.num == num) return d.v[c];
  return (num < k_.iCount && k_.i) ? k_.i[num][c] : 0;
}

bool Machine::BoolConst(int num) const {
  for (const auto& d : p_.defB)
    if (d.num == num) return d.v != 0;
  return (num < k_.bCount && k_.b) ? k_.b[num] != 0 : false;
}

void Machine::BindVertex(VertexBatch& b, ShaderSampler* s) {
  vb_ = &b;
  sampler_ = s;
  for (auto& m : outputMap_) m = {w_.sink, w_.sink, w_.sink, w_.sink};
  for (const UsageDecl& d : p_.outputDecls) {
    Vec& m = outputMap_[d.num];
    for (int c = 0; c < 4; ++c) {
      if (!(d.mask & (1 << c))) continue;
      switch (d.usage) {
        case USAGE_POSITION: case USAGE_POSITIONT:
          if (d.usageIndex == 0) m[c] = b.pos[c];
          break;
        case USAGE_COLOR:
          if (d.usageIndex < 2) m[c] = b.color[d.usageIndex][c];
          break;
        case USAGE_TEXCOORD:
          if (d.usageIndex < 8) m[c] = b.tex[d.usageIndex][c];
          break;
        case USAGE_FOG: m[c] = b.fog; break;
        case USAGE_PSIZE: m[c] = b.pointSize; break;
        default: break;
      }
    }
  }
}

void Machine::BindPixel(PixelBatch& b, ShaderSampler& s) {
  pb_ = &b;
  sampler_ = &s;
  for (int i = 0; i < n_; ++i) b.killed[i] = false;
  if (p_.major == 3) {
    for (auto& m : inputMap_) m = {w_.zero, w_.zero, w_.zero, w_.zero};
    for (const UsageDecl& d : p_.inputDecls) {
      if (d.type != R_INPUT) continue;
      Vec& m = inputMap_[d.num];
      for (int c = 0; c < 4; ++c) {
        if (d.usage == USAGE_COLOR && d.usageIndex < 2) m[c] = b.color[d.usageIndex][c];
        if (d.usage == USAGE_TEXCOORD && d.usageIndex < 8) m[c] = b.tex[d.usageIndex][c];
      }
    }
  }
  if (p_.major == 1 && p_.minor <= 3) {
    // t registers start as the texture coordinates, so that reading one that no texture
    // instruction wrote still sees sensible values.
    for (int t = 0; t < 4; ++t)
      for (int c = 0; c < 4; ++c) std::memcpy(w_.texReg[t][c], b.tex[t][c], sizeof(float) * n_);
  }
}

Vec Machine::Reg(unsigned type, int num) {
  auto at = [](float (&r)[4][kLanes]) { return Vec{r[0], r[1], r[2], r[3]}; };
  switch (type) {
    case R_TEMP: return at(w_.temp[num]);
    case R_INPUT:
      if (vb_) return at(vb_->in[num]);
      if (p_.major == 3) return inputMap_[num];
      return at(pb_->color[num]);
    case R_ADDR:  // R_TEXTURE in pixel shaders
      if (vb_) return at(w_.addr);
      if (p_.major == 1 && p_.minor <= 3) return at(w_.texReg[num]);
      return at(pb_->tex[num]);
    case R_RASTOUT:
      if (num == kRastPosition) return at(vb_->pos);
      if (num == kRastFog) return {vb_->fog, w_.sink, w_.sink, w_.sink};
      return {vb_->pointSize, w_.sink, w_.sink, w_.sink};
    case R_ATTROUT: return at(vb_->color[num]);
    case R_OUTPUT:
      if (p_.major == 3) return outputMap_[num];
      return at(vb_->tex[num]);
    case R_COLOROUT: return at(pb_->outColor[num]);
    case R_DEPTHOUT: return {pb_->outDepth, w_.sink, w_.sink, w_.sink};
    case R_PREDICATE: return at(w_.pred);
    case R_MISCTYPE:
      if (num == kMiscPosition) return {pb_->position[0], pb_->position[1], w_.zero, w_.zero};
      return {pb_->face, pb_->face, pb_->face, pb_->face};
    default: return {w_.zero, w_.zero, w_.zero, w_.zero};
  }
}

// Reads a source operand: swizzled pointers into the register itself when no modifier applies,
// otherwise the modified values in scratch slot `slot`.
CVec Machine::Fetch(const DecodedSrc& s, int slot) {
  const int n = n_;
  float (*scr)[kLanes] = w_.scratch[slot];
  Vec base;
  if (s.type == R_CONST && s.rel == RelativeKind::None) {
    float* lanes = w_.constLanes.data() + static_cast<size_t>(s.constSlot) * 4 * kLanes;
    base = {lanes, lanes + kLanes, lanes + 2 * kLanes, lanes + 3 * kLanes};
  } else if (s.type == R_CONST) {
    // Per-lane gather through a0 or aL; addresses outside the constants read as zero.
    const int limit = p_.kind == ShaderKind::Vertex ? 256 : 224;
    float (*g)[kLanes] = w_.gather[slot];
    for (int i = 0; i < n; ++i) {
      const int off = s.rel == RelativeKind::Loop
                          ? loopReg_
                          : static_cast<int>(w_.addr[s.relComponent][i]);
      const int idx = s.num + off;
      for (int c = 0; c < 4; ++c) g[c][i] = (idx >= 0 && idx < limit) ? ConstValue(idx, c) : 0.0f;
    }
    base = {g[0], g[1], g[2], g[3]};
  } else {
    int num = s.num;
    if (s.rel == RelativeKind::Loop) {
      num += loopReg_;
      if (num < 0 || num >= 16 || (s.type == R_INPUT && pb_ && num >= 10)) {
        base = {w_.zero, w_.zero, w_.zero, w_.zero};
        num = -1;
      }
    }
    if (num >= 0) base = Reg(s.type, num);
  }
  CVec sw{base[s.swizzle[0]], base[s.swizzle[1]], base[s.swizzle[2]], base[s.swizzle[3]]};
  if (s.mod == MOD_NONE) return sw;
  for (int c = 0; c < 4; ++c) {
    const float* __restrict a = sw[c];
    float* __restrict o = scr[c];
    switch (s.mod) {
      case MOD_NEG: for (int i = 0; i < n; ++i) o[i] = -a[i]; break;
      case MOD_BIAS: for (int i = 0; i < n; ++i) o[i] = a[i] - 0.5f; break;
      case MOD_BIASNEG: for (int i = 0; i < n; ++i) o[i] = -(a[i] - 0.5f); break;
      case MOD_SIGN: for (int i = 0; i < n; ++i) o[i] = 2.0f * a[i] - 1.0f; break;
      case MOD_SIGNNEG: for (int i = 0; i < n; ++i) o[i] = -(2.0f * a[i] - 1.0f); break;
      case MOD_COMP: for (int i = 0; i < n; ++i) o[i] = 1.0f - a[i]; break;
      case MOD_X2: for (int i = 0; i < n; ++i) o[i] = 2.0f * a[i]; break;
      case MOD_X2NEG: for (int i = 0; i < n; ++i) o[i] = -2.0f * a[i]; break;
      case MOD_ABS: for (int i = 0; i < n; ++i) o[i] = std::fabs(a[i]); break;
      case MOD_ABSNEG: for (int i = 0; i < n; ++i) o[i] = -std::fabs(a[i]); break;
      case MOD_NOT: for (int i = 0; i < n; ++i) o[i] = a[i] != 0.0f ? 0.0f : 1.0f; break;
      default: for (int i = 0; i < n; ++i) o[i] = a[i]; break;  // dz/dw: below
    }
  }
  if (s.mod == MOD_DZ || s.mod == MOD_DW) {
    // Projective divide of x and y by z or w (ps 1.4 texld and texcrd).
    const float* __restrict d = scr[s.mod == MOD_DZ ? 2 : 3];
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) scr[c][i] = d[i] != 0.0f ? scr[c][i] / d[i] : 0.0f;
  }
  return {scr[0], scr[1], scr[2], scr[3]};
}

Vec Machine::DstRegs(const DecodedDst& d) {
  int num = d.num;
  if (d.rel == RelativeKind::Loop) {
    num += loopReg_;
    if (num < 0 || num >= 12) return {w_.sink, w_.sink, w_.sink, w_.sink};
  }
  return Reg(d.type, num);
}

// Lanes that component c of the destination may be written in: the execution mask and, for a
// predicated instruction, the predicate component swizzled to c. Returns false when every lane
// may be written.
bool Machine::LaneMaskFor(const DecodedInstr& in, int c) {
  if (!in.predicated) {
    if (full_) return false;
    std::memcpy(w_.laneMask, w_.exec, n_);
    return true;
  }
  const float* pc = w_.pred[in.pred.swizzle[c]];
  const bool invert = in.pred.mod == MOD_NOT;
  for (int i = 0; i < n_; ++i)
    w_.laneMask[i] = static_cast<uint8_t>(w_.exec[i] & ((pc[i] != 0.0f) != invert));
  return true;
}

// Applies the result modifiers to w_.result and writes the masked components, in one pass per
// component: scale (1.x shift), then the clamp that applies (saturate, or the 1.x range).
void Machine::Write(const DecodedInstr& in) {
  const DecodedDst& d = in.dst;
  Vec dst = DstRegs(d);
  const int n = n_;
  const float scale = d.shift >= 0 ? static_cast<float>(1 << d.shift)
                                   : 1.0f / static_cast<float>(1 << -d.shift);
  const bool clamp = d.saturate || p_.isPs1x();
  const float lo = d.saturate ? 0.0f : -kPixelShader1xMaxValue;
  const float hi = d.saturate ? 1.0f : kPixelShader1xMaxValue;
  const bool plain = d.shift == 0 && !clamp;
  const bool toAddr = vb_ && d.type == R_ADDR;
  for (int c = 0; c < 4; ++c) {
    if (!(d.mask & (1 << c))) continue;
    float* __restrict r = w_.result[c];
    if (toAddr)  // the address register holds integers, rounded to nearest; NaN reads as 0
      for (int i = 0; i < n; ++i)
        r[i] = r[i] == r[i] ? std::nearbyint(std::clamp(r[i], -kAddressLimit, kAddressLimit)) : 0;
    float* __restrict o = dst[c];
    const bool masked = LaneMaskFor(in, c);
    const uint8_t* m = w_.laneMask;
    if (plain && !masked) {
      std::memcpy(o, r, sizeof(float) * n);
    } else if (plain) {
      for (int i = 0; i < n; ++i) o[i] = m[i] ? r[i] : o[i];
    } else if (!masked) {
      for (int i = 0; i < n; ++i) o[i] = std::min(std::max(r[i] * scale, lo), hi);
    } else {
      for (int i = 0; i < n; ++i) {
        const float v = std::min(std::max(r[i] * scale, lo), hi);
        o[i] = m[i] ? v : o[i];
      }
    }
  }
}

bool Machine::AnyActive() const {
  for (int i = 0; i < n_; ++i)
    if (w_.exec[i]) return true;
  return false;
}

void Machine::SetExecAll() {
  std::memset(w_.exec, 1, kLanes);
  full_ = true;
}

// Removes lanes that left the innermost loop (break) or the current subroutine (ret).
void Machine::DisableGone(uint8_t* mask) const {
  bool loopSeen = false;
  for (int f = depth_ - 1; f >= 0; --f) {
    const Frame& fr = w_.frames[f];
    if (fr.kind == FrameKind::Loop && !loopSeen) {
      loopSeen = true;
      for (int i = 0; i < n_; ++i) mask[i] &= !fr.gone[i];
    } else if (fr.kind == FrameKind::Call) {
      for (int i = 0; i < n_; ++i) mask[i] &= !fr.gone[i];
      return;
    }
  }
}

// Per-lane comparison for ifc/breakc (src0 against src1, x components).
static bool Compare(unsigned cmp, float a, float b) {
  switch (cmp) {
    case CMP_GT: return a > b;
    case CMP_EQ: return a == b;
    case CMP_GE: return a >= b;
    case CMP_LT: return a < b;
    case CMP_NE: return a != b;
    case CMP_LE: return a <= b;
    default: return false;
  }
}

void Machine::LaneCondition(const DecodedInstr& in, int srcA, uint8_t* cond) {
  const DecodedSrc& s = in.src[srcA];
  if (s.type == R_PREDICATE) {
    const float* pc = w_.pred[s.swizzle[0]];
    const bool invert = s.mod == MOD_NOT;
    for (int i = 0; i < n_; ++i) cond[i] = (pc[i] != 0.0f) != invert;
    return;
  }
  CVec a = Fetch(in.src[srcA], 0);
  CVec b = Fetch(in.src[srcA + 1], 1);
  for (int i = 0; i < n_; ++i) cond[i] = Compare(in.control, a[0][i], b[0][i]);
}

void Machine::SampleInto(int stage, const float* u, const float* v, const float* w,
                         LodMode mode, const float* lod) {
  // Without a sampler (a vertex shader run without one) every load reads (0, 0, 0, 1).
  if (!sampler_) {
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n_; ++i) w_.sample[c][i] = c == 3 ? 1.0f : 0.0f;
    return;
  }
  // The sampler works on whole quads; a vertex batch's count is rounded up, which stays within
  // the arrays because they hold a full batch.
  const int count = (n_ + 3) & ~3;
  sampler_->Sample(stage, u, v, w, count, mode, lod, w_.sample[0], w_.sample[1], w_.sample[2],
                   w_.sample[3]);
}

void Machine::Arithmetic(const DecodedInstr& in) {
  const int n = n_;
  const uint8_t mask = in.dst.mask;
  CVec a{}, b{}, c3{};
  if (in.srcCount > 0) a = Fetch(in.src[0], 0);
  if (in.srcCount > 1) b = Fetch(in.src[1], 1);
  if (in.srcCount > 2) c3 = Fetch(in.src[2], 2);
  float (*r)[kLanes] = w_.result;
  auto each = [&](auto f) {
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) f(c, r[c]);
  };
  switch (in.op) {
    case MOV: case MOVA:
      each([&](int c, float* __restrict o) { std::memcpy(o, a[c], sizeof(float) * n); });
      break;
    case ADD:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] + y[i];
      });
      break;
    case SUB:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] - y[i];
      });
      break;
    case MUL:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] * y[i];
      });
      break;
    case MAD:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c], *__restrict z = c3[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] * y[i] + z[i];
      });
      break;
    case LRP:
      each([&](int c, float* __restrict o) {
        const float *__restrict t = a[c], *__restrict x = b[c], *__restrict y = c3[c];
        for (int i = 0; i < n; ++i) o[i] = t[i] * (x[i] - y[i]) + y[i];
      });
      break;
    case DP3: case DP4: case DP2ADD: {
      float* __restrict o = r[0];
      for (int i = 0; i < n; ++i) o[i] = a[0][i] * b[0][i] + a[1][i] * b[1][i];
      if (in.op == DP2ADD) {
        for (int i = 0; i < n; ++i) o[i] += c3[0][i];
      } else {
        for (int i = 0; i < n; ++i) o[i] += a[2][i] * b[2][i];
        if (in.op == DP4)
          for (int i = 0; i < n; ++i) o[i] += a[3][i] * b[3][i];
      }
      each([&](int c, float* oc) {
        if (c) std::memcpy(oc, o, sizeof(float) * n);
      });
      break;
    }
    case MIN: case MAX:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        if (in.op == MIN)
          for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? x[i] : y[i];
        else
          for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? x[i] : y[i];
      });
      break;
    case SLT: case SGE:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        if (in.op == SLT)
          for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? 1.0f : 0.0f;
        else
          for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? 1.0f : 0.0f;
      });
      break;
    case CMP:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] >= 0.0f ? b[c][i] : c3[c][i];
      });
      break;
    case CND:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] > 0.5f ? b[c][i] : c3[c][i];
      });
      break;
    case FRC:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] - std::floor(a[c][i]);
      });
      break;
    case ABS:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = std::fabs(a[c][i]);
      });
      break;
    case SGN:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] > 0.0f ? 1.0f : (a[c][i] < 0.0f ? -1.0f : 0.0f);
      });
      break;
    // Scalar instructions read the last component of the swizzled source (the replicated one
    // in the usual .x/.y/.z/.w form) and write the result to every masked component.
    case RCP: case RSQ: case EXP: case LOG: case POW: {
      float* __restrict o = r[0];
      const float* __restrict x = a[3];
      switch (in.op) {
        case RCP:
          for (int i = 0; i < n; ++i) o[i] = x[i] == 0.0f ? FLT_MAX : 1.0f / x[i];
          break;
        case RSQ:
          for (int i = 0; i < n; ++i) {
            const float v = std::fabs(x[i]);
            o[i] = v == 0.0f ? FLT_MAX : 1.0f / std::sqrt(v);
          }
          break;
        case EXP:
          for (int i = 0; i < n; ++i) o[i] = std::exp2(x[i]);
          break;
        case LOG:
          for (int i = 0; i < n; ++i) {
            const float v = std::fabs(x[i]);
            o[i] = v == 0.0f ? -FLT_MAX : std::log2(v);
          }
          break;
        default:  // POW
          for (int i = 0; i < n; ++i) o[i] = std::pow(std::fabs(x[i]), b[3][i]);
          break;
      }
      each([&](int c, float* oc) {
        if (c) std::memcpy(oc, o, sizeof(float) * n);
      });
      break;
    }
    case EXPP:
      for (int i = 0; i < n; ++i) {
        const float x = a[3][i], f = std::floor(x);
        r[0][i] = std::exp2(f);
        r[1][i] = x - f;
        r[2][i] = std::exp2(x);
        r[3][i] = 1.0f;
      }
      break;
    case LOGP:
      for (int i = 0; i < n; ++i) {
        const float x = std::fabs(a[3][i]);
        if (x == 0.0f) {
          r[0][i] = r[2][i] = -FLT_MAX;
          r[1][i] = 1.0f;
        } else {
          int e = 0;
          const float m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
          r[0][i] = static_cast<float>(e - 1);
          r[1][i] = m * 2.0f;
          r[2][i] = std::log2(x);
        }
        r[3][i] = 1.0f;
      }
      break;
    case LIT:
      for (int i = 0; i < n; ++i) {
        // The power is limited to +-128, as the instruction defines.
        const float nl = a[0][i], nh = a[1][i], pw = std::clamp(a[3][i], -128.0f, 128.0f);
        r[0][i] = 1.0f;
        r[1][i] = nl > 0.0f ? nl : 0.0f;
        r[2][i] = (nl > 0.0f && nh > 0.0f) ? std::pow(nh, pw) : 0.0f;
        r[3][i] = 1.0f;
      }
      break;
    case DST:
      for (int i = 0; i < n; ++i) {
        r[0][i] = 1.0f;
        r[1][i] = a[1][i] * b[1][i];
        r[2][i] = a[2][i];
        r[3][i] = b[3][i];
      }
      break;
    case CRS:
      for (int i = 0; i < n; ++i) {
        r[0][i] = a[1][i] * b[2][i] - a[2][i] * b[1][i];
        r[1][i] = a[2][i] * b[0][i] - a[0][i] * b[2][i];
        r[2][i] = a[0][i] * b[1][i] - a[1][i] * b[0][i];
        r[3][i] = 0.0f;
      }
      break;
    case NRM:
      for (int i = 0; i < n; ++i) {
        const float len2 = a[0][i] * a[0][i] + a[1][i] * a[1][i] + a[2][i] * a[2][i];
        const float inv = len2 == 0.0f ? FLT_MAX : 1.0f / std::sqrt(len2);
        for (int c = 0; c < 4; ++c) r[c][i] = a[c][i] * inv;
      }
      break;
    case SINCOS:
      for (int i = 0; i < n; ++i) {
        const float x = a[3][i];
        r[0][i] = std::cos(x);
        r[1][i] = std::sin(x);
        r[2][i] = r[3][i] = 0.0f;
      }
      break;
    case DSX: case DSY:
      // Quads are ordered top-left, top-right, bottom-left, bottom-right.
      each([&](int c, float* __restrict o) {
        const float* x = a[c];
        for (int q = 0; q + 3 < n; q += 4) {
          if (in.op == DSX) {
            o[q] = o[q + 1] = x[q + 1] - x[q];
            o[q + 2] = o[q + 3] = x[q + 3] - x[q + 2];
          } else {
            o[q] = o[q + 2] = x[q + 2] - x[q];
            o[q + 1] = o[q + 3] = x[q + 3] - x[q + 1];
          }
        }
      });
      break;
    case SETP:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = Compare(in.control, a[c][i], b[c][i]) ? 1.0f : 0.0f;
      });
      break;
    case BEM: {
      const int stage = in.dst.num;
      float m[4] = {0, 0, 0, 0};
      if (k_.bumpEnv && stage < k_.bumpEnvCount)
        for (int j = 0; j < 4; ++j) m[j] = k_.bumpEnv[stage][j];
      for (int i = 0; i < n; ++i) {
        r[0][i] = a[0][i] + (m[0] * b[0][i] + m[2] * b[1][i]);
        r[1][i] = a[1][i] + (m[1] * b[0][i] + m[3] * b[1][i]);
      }
      break;
    }
    default:
      break;
  }
  Write(in);
}

// texld and its variants in versions 1.4 and 2.0 and later.
void Machine::TextureLoad(const DecodedInstr& in) {
  const int n = n_;
  CVec coord = Fetch(in.src[0], 0);
  int stage = in.dst.num;  // ps 1.4: the destination register names the stage
  LodMode mode = LodMode::Derivatives;
  const float* lod = nullptr;
  const float* u = coord[0];
  const float* v = coord[1];
  const float* w = coord[2];
  std::array<uint8_t, 4> swz{0, 1, 2, 3};
  if (in.op != TEX || p_.major >= 2) {
    stage = in.src[1].num;
    swz = in.src[1].swizzle;
    if (in.op == TEXLDL) {
      mode = LodMode::Explicit;
      lod = coord[3];
    } else if (in.op == TEX && (in.control & kTexldBias)) {
      mode = LodMode::Bias;
      lod = coord[3];
    } else if (in.op == TEX && (in.control & kTexldProject)) {
      float (*p)[kLanes] = w_.scratch[5];
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
          p[c][i] = coord[3][i] != 0.0f ? coord[c][i] / coord[3][i] : 0.0f;
      u = p[0];
      v = p[1];
      w = p[2];
    }
  }
  SampleInto(stage, u, v, w, mode, lod);
  for (int c = 0; c < 4; ++c) std::memcpy(w_.result[c], w_.sample[swz[c]], sizeof(float) * n);
  Write(in);
}

void Machine::Kill(const DecodedInstr& in) {
  // 1.1-1.3 test the stage's texture coordinates; later versions the register's value. 1.x
  // looks at x, y and z; 2.0 and later at the components the mask names.
  Vec regs;
  if (p_.major == 1 && (p_.minor <= 3 || in.dst.type == R_TEXTURE))
    regs = {pb_->tex[in.dst.num][0], pb_->tex[in.dst.num][1], pb_->tex[in.dst.num][2],
            pb_->tex[in.dst.num][3]};
  else
    regs = Reg(in.dst.type, in.dst.num);
  const uint8_t comps = p_.major == 1 ? 0x7 : in.dst.mask;
  for (int i = 0; i < n_; ++i) {
    if (!w_.exec[i]) continue;
    for (int c = 0; c < 4; ++c)
      if ((comps & (1 << c)) && regs[c][i] < 0.0f) pb_->killed[i] = true;
  }
}

// The texture-addressing instructions of ps 1.1-1.3. Texture coordinates come from the batch,
// results go to the t register named by the destination, whose number is also the stage sampled.
void Machine::Texture1x(const DecodedInstr& in) {
  const int n = n_;
  const int stage = in.dst.num;
  const float* const tc[4] = {pb_->tex[stage][0], pb_->tex[stage][1], pb_->tex[stage][2],
                              pb_->tex[stage][3]};
  float (*r)[kLanes] = w_.result;
  auto dot3 = [&](const CVec& s, float* __restrict o) {
    for (int i = 0; i < n; ++i) o[i] = tc[0][i] * s[0][i] + tc[1][i] * s[1][i] + tc[2][i] * s[2][i];
  };
  auto take = [&]() {
    for (int c = 0; c < 4; ++c) std::memcpy(r[c], w_.sample[c], sizeof(float) * n);
  };
  auto bump = [&](int j) {
    return (k_.bumpEnv && stage < k_.bumpEnvCount) ? k_.bumpEnv[stage][j] : 0.0f;
  };
  float (*tmp)[kLanes] = w_.scratch[6];
  switch (in.op) {
    case TEX:
      SampleInto(stage, tc[0], tc[1], tc[2], LodMode::Derivatives, nullptr);
      take();
      break;
    case TEXCOORD:
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) r[c][i] = Sat(tc[c][i]);
      for (int i = 0; i < n; ++i) r[3][i] = 1.0f;
      break;
    case TEXBEM: case TEXBEML: {
      CVec s = Fetch(in.src[0], 0);
      const float m00 = bump(0), m01 = bump(1), m10 = bump(2), m11 = bump(3);
      for (int i = 0; i < n; ++i) {
        tmp[0][i] = tc[0][i] + m00 * s[0][i] + m10 * s[1][i];
        tmp[1][i] = tc[1][i] + m01 * s[0][i] + m11 * s[1][i];
      }
      SampleInto(stage, tmp[0], tmp[1], w_.zero, LodMode::Derivatives, nullptr);
      take();
      if (in.op == TEXBEML) {
        const float scale = bump(4), offset = bump(5);
        for (int i = 0; i < n; ++i) {
          const float l = Sat(s[2][i] * scale + offset);
          for (int c = 0; c < 3; ++c) r[c][i] *= l;
        }
      }
      break;
    }
    case TEXREG2AR: case TEXREG2GB: case TEXREG2RGB: {
      CVec s = Fetch(in.src[0], 0);
      if (in.op == TEXREG2AR)
        SampleInto(stage, s[3], s[0], w_.zero, LodMode::Derivatives, nullptr);
      else if (in.op == TEXREG2GB)
        SampleInto(stage, s[1], s[2], w_.zero, LodMode::Derivatives, nullptr);
      else
        SampleInto(stage, s[0], s[1], s[2], LodMode::Derivatives, nullptr);
      take();
      break;
    }
    case TEXM3x2PAD: case TEXM3x3PAD: {
      // The row's dot product waits in x of this stage's t register for the last row.
      CVec s = Fetch(in.src[0], 0);
      dot3(s, r[0]);
      break;
    }
    case TEXDP3: case TEXDP3TEX: {
      CVec s = Fetch(in.src[0], 0);
      dot3(s, r[0]);
      if (in.op == TEXDP3) {
        for (int c = 1; c < 4; ++c) std::memcpy(r[c], r[0], sizeof(float) * n);
      } else {
        std::memcpy(tmp[0], r[0], sizeof(float) * n);
        SampleInto(stage, tmp[0], w_.zero, w_.zero, LodMode::Derivatives, nullptr);
        take();
      }
      break;
    }
    case TEXM3x2TEX: case TEXM3x2DEPTH: {
      CVec s = Fetch(in.src[0], 0);
      const float* u = w_.texReg[in.target][0];
      dot3(s, tmp[1]);
      if (in.op == TEXM3x2TEX) {
        SampleInto(stage, u, tmp[1], w_.zero, LodMode::Derivatives, nullptr);
        take();
      } else {
        // Depth is z / w with the two rows as z and w; w = 0 gives the far plane.
        for (int i = 0; i < n; ++i)
          pb_->outDepth[i] = tmp[1][i] == 0.0f ? 1.0f : Sat(u[i] / tmp[1][i]);
        for (int c = 0; c < 4; ++c) std::memcpy(r[c], w_.texReg[stage][c], sizeof(float) * n);
      }
      break;
    }
    case TEXM3x3: case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC: {
      CVec s = Fetch(in.src[0], 0);
      const int first = in.target;
      const float* nx = w_.texReg[first][0];
      const float* ny = w_.texReg[first + 1][0];
      float* nz = tmp[2];
      dot3(s, nz);
      if (in.op == TEXM3x3) {
        std::memcpy(r[0], nx, sizeof(float) * n);
        std::memcpy(r[1], ny, sizeof(float) * n);
        std::memcpy(r[2], nz, sizeof(float) * n);
        for (int i = 0; i < n; ++i) r[3][i] = 1.0f;
        break;
      }
      if (in.op == TEXM3x3TEX) {
        std::memcpy(tmp[0], nx, sizeof(float) * n);
        std::memcpy(tmp[1], ny, sizeof(float) * n);
        SampleInto(stage, tmp[0], tmp[1], nz, LodMode::Derivatives, nullptr);
        take();
        break;
      }
      // Reflection of the eye vector E about the normal N: 2 N (N.E) / (N.N) - E. The eye
      // vector is a constant (spec) or the w coordinates of the three stages (vspec).
      const float* ex;
      const float* ey;
      const float* ez;
      if (in.op == TEXM3x3SPEC) {
        CVec e = Fetch(in.src[1], 1);
        ex = e[0];
        ey = e[1];
        ez = e[2];
      } else {
        ex = pb_->tex[first][3];
        ey = pb_->tex[first + 1][3];
        ez = pb_->tex[stage][3];
      }
      float (*rv)[kLanes] = w_.scratch[7];
      for (int i = 0; i < n; ++i) {
        const float ne = nx[i] * ex[i] + ny[i] * ey[i] + nz[i] * ez[i];
        const float nn = nx[i] * nx[i] + ny[i] * ny[i] + nz[i] * nz[i];
        const float f = nn == 0.0f ? 0.0f : 2.0f * ne / nn;
        rv[0][i] = f * nx[i] - ex[i];
        rv[1][i] = f * ny[i] - ey[i];
        rv[2][i] = f * nz[i] - ez[i];
      }
      SampleInto(stage, rv[0], rv[1], rv[2], LodMode::Derivatives, nullptr);
      take();
      break;
    }
    default:
      return;
  }
  Write(in);
}

// Runs one flow-control instruction and returns the next pc.
int Machine::Flow(const DecodedInstr& in, int pc) {
  const int n = n_;
  auto push = [&](FrameKind kind) -> Frame* {
    if (depth_ >= kMaxFrames) return nullptr;
    Frame& f = w_.frames[depth_++];
    f.kind = kind;
    std::memcpy(f.saved, w_.exec, kLanes);
    std::memset(f.gone, 0, kLanes);
    return &f;
  };
  auto refreshFull = [&]() {
    full_ = true;
    for (int i = 0; i < n; ++i) full_ = full_ && w_.exec[i];
  };
  auto innermost = [&](FrameKind kind) -> int {
    for (int f = depth_ - 1; f >= 0; --f)
      if (w_.frames[f].kind == kind) return f;
    return -1;
  };
  // After lanes left a loop or subroutine: when none of its lanes remain, unwind to its end.
  auto leaveIfEmpty = [&](int frameIndex, int endPc) -> int {
    Frame& f = w_.frames[frameIndex];
    for (int i = 0; i < n; ++i)
      if (f.saved[i] && !f.gone[i] && w_.exec[i]) return pc + 1;
    bool anyLeft = false;
    for (int i = 0; i < n; ++i) anyLeft = anyLeft || (f.saved[i] && !f.gone[i]);
    if (anyLeft) return pc + 1;  // other lanes wait behind an if; they come back at its end
    depth_ = frameIndex + 1;
    return endPc;
  };
  switch (in.op) {
    case IF: case IFC: {
      const bool uniform = in.op == IF && in.src[0].type == R_CONSTBOOL;
      const bool hasElse = p_.code[in.target].op == ELSE;
      if (uniform) {
        bool cond = BoolConst(in.src[0].num);
        if (in.src[0].mod == MOD_NOT) cond = !cond;
        if (cond || hasElse) {
          Frame* f = push(FrameKind::IfUniform);
          if (!f) return static_cast<int>(p_.code.size());
        }
        return cond ? pc + 1 : in.target + 1;
      }
      Frame* f = push(FrameKind::IfLanes);
      if (!f) return static_cast<int>(p_.code.size());
      LaneCondition(in, 0, f->taken);  // if p0.c, or if_comp of two sources
      for (int i = 0; i < n; ++i) {
        f->taken[i] = f->taken[i] && f->saved[i];
        w_.exec[i] = f->taken[i];
      }
      refreshFull();
      return AnyActive() ? pc + 1 : in.target;  // straight to else/endif when no lane goes in
    }
    case ELSE: {
      Frame& f = w_.frames[depth_ - 1];
      if (f.kind == FrameKind::IfUniform) {  // reached by running the if branch
        --depth_;
        return in.target + 1;
      }
      for (int i = 0; i < n; ++i) w_.exec[i] = f.saved[i] && !f.taken[i];
      DisableGone(w_.exec);
      refreshFull();
      return AnyActive() ? pc + 1 : in.target;
    }
    case ENDIF: {
      Frame& f = w_.frames[depth_ - 1];
      if (f.kind == FrameKind::IfLanes) {
        std::memcpy(w_.exec, f.saved, kLanes);
        --depth_;
        DisableGone(w_.exec);
        refreshFull();
      } else {
        --depth_;
      }
      return pc + 1;
    }
    case REP: case LOOP: {
      const int count = std::clamp(IntConst(in.src[in.op == REP ? 0 : 1].num, 0), 0, kMaxLoopCount);
      if (count == 0 || !AnyActive()) return in.target + 1;
      Frame* f = push(FrameKind::Loop);
      if (!f) return static_cast<int>(p_.code.size());
      f->pc = pc;
      f->count = count;
      f->savedLoopReg = loopReg_;
      f->step = 0;
      if (in.op == LOOP) {
        // The documented ranges of a loop's start and step.
        const int num = in.src[1].num;
        loopReg_ = std::clamp(IntConst(num, 1), 0, kMaxLoopCount);
        f->step = std::clamp(IntConst(num, 2), -128, 127);
      }
      return pc + 1;
    }
    case ENDREP: case ENDLOOP: {
      Frame& f = w_.frames[depth_ - 1];
      --f.count;
      loopReg_ += f.step;
      if (f.count > 0 && AnyActive()) return f.pc + 1;
      loopReg_ = f.savedLoopReg;
      std::memcpy(w_.exec, f.saved, kLanes);
      --depth_;
      DisableGone(w_.exec);
      refreshFull();
      return pc + 1;
    }
    case BREAK: case BREAKC: case BREAKP: {
      const int loop = innermost(FrameKind::Loop);
      if (loop < 0) return pc + 1;
      uint8_t cond[kLanes];
      if (in.op == BREAK)
        std::memset(cond, 1, kLanes);
      else
        LaneCondition(in, 0, cond);  // break_comp of two sources, or breakp p0.c
      Frame& f = w_.frames[loop];
      for (int i = 0; i < n; ++i) {
        if (w_.exec[i] && cond[i]) {
          f.gone[i] = 1;
          w_.exec[i] = 0;
        }
      }
      refreshFull();
      return leaveIfEmpty(loop, p_.code[f.pc].target);
    }
    case CALL: case CALLNZ: {
      int calls = 0;
      for (int f = 0; f < depth_; ++f) calls += w_.frames[f].kind == FrameKind::Call;
      if (calls >= kMaxCallDepth) return pc + 1;
      uint8_t cond[kLanes];
      std::memset(cond, 1, kLanes);
      if (in.op == CALLNZ) {
        if (in.src[1].type == R_CONSTBOOL) {
          bool b = BoolConst(in.src[1].num);
          if (in.src[1].mod == MOD_NOT) b = !b;
          if (!b) return pc + 1;
        } else {
          LaneCondition(in, 1, cond);
        }
      }
      Frame* f = push(FrameKind::Call);
      if (!f) return pc + 1;
      f->pc = pc + 1;
      for (int i = 0; i < n; ++i) w_.exec[i] = w_.exec[i] && cond[i];
      refreshFull();
      if (!AnyActive()) {
        --depth_;
        std::memcpy(w_.exec, f->saved, kLanes);
        refreshFull();
        return pc + 1;
      }
      return p_.labels[in.src[0].num] + 1;
    }
    case RET: case LABEL: {
      const int call = innermost(FrameKind::Call);
      if (call < 0) return static_cast<int>(p_.code.size());  // the main program ends here
      Frame& f = w_.frames[call];
      if (call == depth_ - 1 || in.op == LABEL) {
        const int back = f.pc;
        std::memcpy(w_.exec, f.saved, kLanes);
        depth_ = call;
        DisableGone(w_.exec);
        refreshFull();
        return back;
      }
      // A ret inside a branch: these lanes are done with the subroutine.
      for (int i = 0; i < n; ++i) {
        if (w_.exec[i]) f.gone[i] = 1;
        w_.exec[i] = 0;
      }
      refreshFull();
      for (int i = 0; i < n; ++i)
        if (f.saved[i] && !f.gone[i]) return pc + 1;
      const int back = f.pc;
      std::memcpy(w_.exec, f.saved, kLanes);
      depth_ = call;
      DisableGone(w_.exec);
      refreshFull();
      return back;
    }
    default:
      return pc + 1;
  }
}

void Machine::Execute() {
  // Broadcast the constants read directly. Batches of one draw share program and constants,
  // so the lanes of the previous run on this thread are reused when the values are the same.
  const size_t slots = p_.constNumbers.size();
  w_.constValues.resize(slots * 4);
  for (size_t s = 0; s < slots; ++s)
    for (int c = 0; c < 4; ++c) w_.constValues[s * 4 + c] = ConstValue(p_.constNumbers[s], c);
  if (w_.lanesValues != w_.constValues) {
    w_.constLanes.resize(slots * 4 * kLanes);
    for (size_t v = 0; v < slots * 4; ++v)
      std::fill_n(w_.constLanes.data() + v * kLanes, kLanes, w_.constValues[v]);
    w_.lanesValues = w_.constValues;
  }
  std::memset(w_.zero, 0, sizeof w_.zero);
  std::memset(w_.addr, 0, sizeof w_.addr);
  std::memset(w_.pred, 0, sizeof w_.pred);
  // Temporaries start at zero so that results never depend on an earlier batch.
  // (r0 of a 1.x shader is its colour, so it counts as used.)
  const int temps = std::max(p_.tempsUsed, p_.isPs1x() ? 1 : 0);
  const int quadLanes = (n_ + 3) & ~3;  // what a sampler may read
  for (int t = 0; t < temps && t < kMaxTemps; ++t)
    for (int c = 0; c < 4; ++c) std::memset(w_.temp[t][c], 0, sizeof(float) * quadLanes);
  SetExecAll();
  if (n_ < kLanes) std::memset(w_.exec + n_, 0, kLanes - n_);
  depth_ = 0;
  loopReg_ = 0;

  const int size = static_cast<int>(p_.code.size());
  int pc = 0;
  long budget = kMaxExecutedInstructions;
  while (pc < size && --budget > 0) {
    if (pc == p_.mainEnd && depth_ == 0) break;
    const DecodedInstr& in = p_.code[pc];
    switch (in.op) {
      case NOP: case PHASE:
        ++pc;
        continue;
      case IF: case IFC: case ELSE: case ENDIF: case REP: case ENDREP: case LOOP: case ENDLOOP:
      case BREAK: case BREAKC: case BREAKP: case CALL: case CALLNZ: case RET: case LABEL:
        pc = Flow(in, pc);
        continue;
      case TEXKILL:
        Kill(in);
        break;
      case TEXDEPTH: {
        Vec rr = Reg(in.dst.type, in.dst.num);
        for (int i = 0; i < n_; ++i)
          if (w_.exec[i]) pb_->outDepth[i] = rr[1][i] == 0.0f ? 1.0f : Sat(rr[0][i] / rr[1][i]);
        break;
      }
      case TEX:
        if (p_.major == 1 && p_.minor <= 3)
          Texture1x(in);
        else
          TextureLoad(in);
        break;
      case TEXLDL: case TEXLDD:
        TextureLoad(in);
        break;
      case TEXCOORD:
        if (p_.minor <= 3) {
          Texture1x(in);
        } else {  // texcrd: the coordinates themselves
          CVec s = Fetch(in.src[0], 0);
          for (int c = 0; c < 4; ++c) std::memcpy(w_.result[c], s[c], sizeof(float) * n_);
          Write(in);
        }
        break;
      case TEXBEM: case TEXBEML: case TEXREG2AR: case TEXREG2GB: case TEXREG2RGB:
      case TEXM3x2PAD: case TEXM3x2TEX: case TEXM3x3PAD: case TEXM3x3TEX: case TEXM3x3SPEC:
      case TEXM3x3VSPEC: case TEXDP3TEX: case TEXM3x2DEPTH: case TEXDP3: case TEXM3x3:
        Texture1x(in);
        break;
      default:
        Arithmetic(in);
        break;
    }
    ++pc;
  }
}

void Machine::FinishPixel() {
  if (p_.major == 1)  // 1.x shaders leave their colour in r0
    for (int c = 0; c < 4; ++c) std::memcpy(pb_->outColor[0][c], w_.temp[0][c], sizeof(float) * n_);
  pb_->depthWritten = p_.writesDepth;
}

}  // namespace

void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     VertexBatch& batch) {
  RunVertexShader(program, constants, nullptr, batch);
}

void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     ShaderSampler* vertexSampler, VertexBatch& batch) {
  if (program.kind != ShaderKind::Vertex || batch.count <= 0) return;
  Machine m(program, constants, std::min(batch.count, kVertexBatch));
  m.BindVertex(batch, vertexSampler);
  m.Execute();
}

void RunPixelShader(const ShaderProgram& program, const ShaderConstants& constants,
                    ShaderSampler& sampler, PixelBatch& batch) {
  if (program.kind != ShaderKind::Pixel || batch.count <= 0) return;
  Machine m(program, constants, std::min(batch.count, kPixelBatch));
  m.BindPixel(batch, sampler);
  m.Execute();
  m.FinishPixel();
}

}  // namespace d3d9sw
