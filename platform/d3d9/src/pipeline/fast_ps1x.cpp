// fast_ps1x.cpp - see fast_ps1x.h. Each operation follows the VM's (vm_registers.cpp,
// vm_arithmetic.cpp, vm_texture.cpp) in the order of its arithmetic, including the result
// register's components that an instruction leaves as they were.
#include "fast_ps1x.h"

#include <algorithm>

#include "../shader/decoded_program.h"
#include "fast_sampler.h"
#include "fast_sampler_kernels.h"
#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;
using namespace tok;

constexpr int kTemps = 2;     // r0, r1
constexpr int kTexRegs = 4;   // t0-t3
constexpr int kConsts = 8;    // c0-c7

struct Vec4 {
  v8f c[4];
};

// What an instruction's result modifiers make of it: scale, then the range it is clamped to.
struct ResultRange {
  float scale, lo, hi;
};

constexpr int kMaxInstructions = 64;  // far above what 1.1-1.3 allow (8 arithmetic + 4 texture)

constexpr int kModifiedSlots = 6;  // modified source operands kept for later instructions

// Where a source operand with a modifier is computed: a slot of its own, kept while its register
// is not written, so that an operand several instructions read (the demo's t0_bx2) is computed
// once per group. Slot -1: the instruction's scratch register.
struct SourcePlan {
  int8_t slot = -1;
  bool reuse = false;  // an earlier instruction computed it into `slot`
};

struct Program {
  const ShaderProgram* p;
  Vec4 constants[kConsts];  // clamped to [-1, 1] as 1.x reads them, in every lane
  FastSampler samplers[kTexRegs];
  ResultRange ranges[kMaxInstructions];
  SourcePlan plans[kMaxInstructions][3];
  uint8_t inputs = 0;  // v registers read
};

// Plans the modified source operands: equal ones (register, modifier, swizzle) with no write to
// their register in between share a slot.
void PlanSources(Program* prog) {
  const ShaderProgram& p = *prog->p;
  struct Kept {
    const DecodedSrc* src;
    int8_t slot;
  };
  Kept kept[kModifiedSlots];
  int keptCount = 0, nextSlot = 0;
  for (int i = 0; i < p.mainEnd && i < (int)p.code.size(); ++i) {
    const DecodedInstr& in = p.code[i];
    for (int k = 0; k < 3; ++k) prog->plans[i][k] = SourcePlan{};
    for (int k = 0; k < in.srcCount && k < 3; ++k) {
      const DecodedSrc& s = in.src[k];
      if (s.mod == tok::MOD_NONE) continue;
      SourcePlan plan;
      for (int e = 0; e < keptCount; ++e) {
        const DecodedSrc& o = *kept[e].src;
        if (o.type == s.type && o.num == s.num && o.mod == s.mod && o.swizzle == s.swizzle) {
          plan = {kept[e].slot, true};
          break;
        }
      }
      if (plan.slot < 0 && nextSlot < kModifiedSlots) {
        plan = {(int8_t)nextSlot++, false};
        kept[keptCount++] = {&s, plan.slot};
      }
      prog->plans[i][k] = plan;
    }
    // What the instruction writes is no longer what the kept operands were computed from.
    if (in.hasDst) {
      int keep = 0;
      for (int e = 0; e < keptCount; ++e)
        if (!(kept[e].src->type == in.dst.type && kept[e].src->num == in.dst.num)) kept[keep++] = kept[e];
      keptCount = keep;
    }
  }
}

bool SourceCovered(const DecodedSrc& s) {
  if (s.rel != RelativeKind::None || s.mod == MOD_DZ || s.mod == MOD_DW) return false;
  switch (s.type) {
    case R_TEMP: return s.num < kTemps;
    case R_INPUT: return s.num < 2;
    case R_CONST: return s.num < kConsts;
    case R_TEXTURE: return s.num < kTexRegs;
    default: return false;
  }
}

bool IsLookup(unsigned op) {
  return op == TEX || op == TEXM3x2TEX || op == TEXM3x3TEX || op == TEXM3x3SPEC || op == TEXM3x3VSPEC;
}

// Checks the program and the samplers it reads; fills the constants and samplers.
SIMD_TARGET bool Prepare(const DrawState& state, Program* out) {
  const ShaderProgram& p = *state.pixelShader;
  if (p.kind != ShaderKind::Pixel || p.major != 1 || p.minor > 3 || p.writesDepth ||
      p.mainEnd > kMaxInstructions)
    return false;
  out->p = &p;
  out->inputs = 0;
  uint8_t padRegs = 0;  // t registers written by a pad row: only their x is meaningful
  for (int i = 0; i < p.mainEnd && i < (int)p.code.size(); ++i) {
    const DecodedInstr& in = p.code[i];
    switch (in.op) {
      case NOP: case DCL: case DEF: case DEFI: case DEFB: case PHASE: continue;
      case MOV: case ADD: case SUB: case MUL: case MAD: case LRP: case DP3: case DP4: case CND:
      case CMP: case TEX: case TEXCOORD: case TEXM3x2PAD: case TEXM3x2TEX: case TEXM3x3PAD:
      case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC:
        break;
      default: return false;
    }
    if (in.predicated || !in.hasDst || in.dst.rel != RelativeKind::None) return false;
    if (!(in.dst.type == R_TEMP && in.dst.num < kTemps) && !(in.dst.type == R_TEXTURE && in.dst.num < kTexRegs))
      return false;
    for (int s = 0; s < in.srcCount; ++s) {
      if (!SourceCovered(in.src[s])) return false;
      if (in.src[s].type == R_INPUT) out->inputs |= 1 << in.src[s].num;
      if (in.src[s].type == R_TEXTURE && (padRegs >> in.src[s].num) & 1 && in.op != TEXM3x2PAD &&
          in.op != TEXM3x3PAD)
        return false;
    }
    if (in.dst.type == R_TEXTURE && in.op >= TEXCOORD) {
      if (in.op == TEXM3x2PAD || in.op == TEXM3x3PAD) padRegs |= 1 << in.dst.num;
      if ((in.op == TEXM3x2TEX || in.op >= TEXM3x3TEX) && in.target < 0) return false;
    }
    const DecodedDst& d = in.dst;
    out->ranges[i] = {d.shift >= 0 ? (float)(1 << d.shift) : 1.0f / (float)(1 << -d.shift),
                      d.saturate ? 0.0f : -kPixelShader1xMaxValue, d.saturate ? 1.0f : kPixelShader1xMaxValue};
    if (IsLookup(in.op) && !PrepareFastSampler(state.samplers[in.dst.num], LodMode::Derivatives,
                                               &out->samplers[in.dst.num]))
      return false;
  }
  for (int n = 0; n < kConsts; ++n)
    for (int c = 0; c < 4; ++c) {
      float v = state.psConstF[n][c];
      for (const auto& d : p.defF)
        if (d.num == n) {
          v = d.v[c];
          break;
        }
      out->constants[n].c[c] = Splat(std::clamp(v, -1.0f, 1.0f));
    }
  PlanSources(out);
  return true;
}

struct Machine {
  Vec4 temp[kTemps];
  Vec4 tex[kTexRegs];
  Vec4 input[2];  // v0, v1
  Vec4 result;  // what the last instruction computed, unclamped, as the VM keeps it
  Vec4 scratch[3];  // modified source operands
  Vec4 modified[kModifiedSlots];  // modified source operands kept across instructions
};

// A source operand: its four components, swizzled, where they lie (a register, or scratch when
// a modifier applies), so that reading one copies nothing.
struct Operand {
  const v8f* c[4];
};

// The VM's saturate, which lets NaN through.
SIMD_INLINE v8f SaturateKeepingNaN(v8f x) {
  return Select(x < Splat(0.f), Splat(0.f), Select(x > Splat(1.f), Splat(1.f), x));
}

SIMD_INLINE v8f Abs(v8f a) { return (v8f)((v8i)a & Splat(0x7FFFFFFF)); }

SIMD_INLINE v8f ApplyModifier(unsigned mod, v8f a) {
  switch (mod) {
    case MOD_NEG: return -a;
    case MOD_BIAS: return a - Splat(0.5f);
    case MOD_BIASNEG: return -(a - Splat(0.5f));
    case MOD_SIGN: return Splat(2.0f) * a - Splat(1.0f);
    case MOD_SIGNNEG: return -(Splat(2.0f) * a - Splat(1.0f));
    case MOD_COMP: return Splat(1.0f) - a;
    case MOD_X2: return Splat(2.0f) * a;
    case MOD_X2NEG: return Splat(-2.0f) * a;
    case MOD_ABS: return Abs(a);
    case MOD_ABSNEG: return -Abs(a);
    case MOD_NOT: return Select(a != Splat(0.f), Splat(0.f), Splat(1.f));
    default: return a;
  }
}

SIMD_INLINE Operand FetchRef(const Program& prog, Machine& m, const DecodedSrc& s, int slot,
                             SourcePlan plan = SourcePlan{}) {
  if (plan.slot >= 0 && plan.reuse) {
    Vec4& kept = m.modified[plan.slot];
    return {{&kept.c[0], &kept.c[1], &kept.c[2], &kept.c[3]}};
  }
  const Vec4* base;
  switch (s.type) {
    case R_TEMP: base = &m.temp[s.num]; break;
    case R_TEXTURE: base = &m.tex[s.num]; break;
    case R_INPUT: base = &m.input[s.num]; break;
    default: base = &prog.constants[s.num]; break;  // R_CONST
  }
  if (s.mod == MOD_NONE)
    return {{&base->c[s.swizzle[0]], &base->c[s.swizzle[1]], &base->c[s.swizzle[2]], &base->c[s.swizzle[3]]}};
  Vec4& out = plan.slot >= 0 ? m.modified[plan.slot] : m.scratch[slot];
  switch (s.mod) {  // one decision per operand, then the four components
    case MOD_SIGN:
      for (int c = 0; c < 4; ++c) out.c[c] = Splat(2.0f) * base->c[s.swizzle[c]] - Splat(1.0f);
      break;
    default:
      for (int c = 0; c < 4; ++c) out.c[c] = ApplyModifier(s.mod, base->c[s.swizzle[c]]);
      break;
  }
  return {{&out.c[0], &out.c[1], &out.c[2], &out.c[3]}};
}

SIMD_INLINE Vec4 Fetch(const Program& prog, Machine& m, const DecodedSrc& s, SourcePlan plan = SourcePlan{}) {
  const Operand o = FetchRef(prog, m, s, 0, plan);
  return {{*o.c[0], *o.c[1], *o.c[2], *o.c[3]}};
}

// The VM's Write: scale, then saturate or the 1.x range (NaN passes through), masked.
SIMD_INLINE void Write(Machine& m, const DecodedDst& d, const ResultRange& range) {
  Vec4& dst = d.type == R_TEMP ? m.temp[d.num] : m.tex[d.num];
  const float scale = range.scale;
  const v8f lo = Splat(range.lo), hi = Splat(range.hi);
  for (int c = 0; c < 4; ++c) {
    if (!(d.mask & (1 << c))) continue;
    v8f v = m.result.c[c] * Splat(scale);
    v = Select(v < lo, lo, v);  // std::max(v, lo)
    dst.c[c] = Select(hi < v, hi, v);  // std::min(., hi)
  }
}

SIMD_INLINE void Lookup(const Program& prog, Machine& m, int stage, v8f u, v8f v, v8f w) {
  const v8u c = sampling::Texels(prog.samplers[stage], u, v, w);
  m.result.c[0] = sampling::Channel(c, 16);
  m.result.c[1] = sampling::Channel(c, 8);
  m.result.c[2] = sampling::Channel(c, 0);
  m.result.c[3] = sampling::Channel(c, 24);
}

// Component c of stage `stage`'s interpolated coordinates, for the group at `lane`.
SIMD_INLINE v8f Coord(const PixelBatch& batch, int lane, int stage, int c) { return Load(batch.tex[stage][c] + lane); }

SIMD_INLINE v8f Dot3(const v8f* a, const Vec4& b) { return a[0] * b.c[0] + a[1] * b.c[1] + a[2] * b.c[2]; }

template <unsigned kOp>
SIMD_INLINE v8f Operate(v8f x, v8f y, v8f z) {
  switch (kOp) {
    case MOV: return x;
    case ADD: return x + y;
    case SUB: return x - y;
    case MUL: return x * y;
    case MAD: return x * y + z;
    case LRP: return x * (y - z) + z;
    case CND: return Select(x > Splat(0.5f), y, z);
    default: return Select(x >= Splat(0.0f), y, z);  // CMP
  }
}

// An arithmetic instruction (not a dot product) over every group, the operation fixed at
// compile time. The written components are computed before any is written, since sources may
// read the destination through their swizzles; then they are scaled and clamped as Write does.
template <unsigned kOp>
SIMD_INLINE void ArithmeticGroups(const Program& prog, Machine* machines, int groups, const DecodedInstr& in,
                                  const ResultRange& range, const SourcePlan* plan) {
  const uint8_t mask = in.dst.mask;
  const bool scaled = range.scale != 1.0f;  // x * 1 is x, NaN and -0 included
  const v8f scale = Splat(range.scale), lo = Splat(range.lo), hi = Splat(range.hi);
  for (int g = 0; g < groups; ++g) {
    Machine& m = machines[g];
    Vec4& r = m.result;
    const Operand none = {{&r.c[0], &r.c[1], &r.c[2], &r.c[3]}};  // never read
    const Operand a = in.srcCount > 0 ? FetchRef(prog, m, in.src[0], 0, plan[0]) : none;
    const Operand b = in.srcCount > 1 ? FetchRef(prog, m, in.src[1], 1, plan[1]) : none;
    const Operand c3 = in.srcCount > 2 ? FetchRef(prog, m, in.src[2], 2, plan[2]) : none;
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) r.c[c] = Operate<kOp>(*a.c[c], *b.c[c], *c3.c[c]);
    Vec4& dst = in.dst.type == R_TEMP ? m.temp[in.dst.num] : m.tex[in.dst.num];
    for (int c = 0; c < 4; ++c) {
      if (!(mask & (1 << c))) continue;
      v8f v = scaled ? r.c[c] * scale : r.c[c];
      v = Select(v < lo, lo, v);  // std::max(v, lo)
      dst.c[c] = Select(hi < v, hi, v);  // std::min(., hi)
    }
  }
}

// The instruction loop is the outer one: each instruction is decoded once per batch and then
// runs over every 8-lane group, whose registers stay apart.
constexpr int kGroups = kPixelBatch / kLanes;

SIMD_KERNEL void Run(const Program& prog, PixelBatch& batch) {
  const ShaderProgram& p = *prog.p;
  const int groups = (batch.count + kLanes - 1) / kLanes;
  Machine machines[kGroups];
  for (int g = 0; g < groups; ++g) {
    Machine& m = machines[g];
    const int lane = g * kLanes;
    for (Vec4& r : m.temp)
      for (v8f& c : r.c) c = Splat(0.f);
    for (int t = 0; t < kTexRegs; ++t)
      for (int c = 0; c < 4; ++c)
        m.tex[t].c[c] = (p.texReadBeforeWrite >> t) & 1 ? Load(batch.tex[t][c] + lane) : Splat(0.f);
    for (int v = 0; v < 2; ++v)
      if ((prog.inputs >> v) & 1)
        for (int c = 0; c < 4; ++c) m.input[v].c[c] = Load(batch.color[v][c] + lane);
    for (v8f& c : m.result.c) c = Splat(0.f);
  }
  for (int i = 0; i < p.mainEnd && i < (int)p.code.size(); ++i) {
    const DecodedInstr& in = p.code[i];
    const uint8_t mask = in.dst.mask;
    const ResultRange& range = prog.ranges[i];
    switch (in.op) {
      case NOP: case DCL: case DEF: case DEFI: case DEFB: case PHASE: continue;
      case TEX: {
        const int stage = in.dst.num;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          const int lane = g * kLanes;
          Lookup(prog, m, stage, Coord(batch, lane, stage, 0), Coord(batch, lane, stage, 1),
                 Coord(batch, lane, stage, 2));
          Write(m, in.dst, range);
        }
        break;
      }
      case TEXCOORD: {
        const int stage = in.dst.num;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          const int lane = g * kLanes;
          for (int c = 0; c < 3; ++c) m.result.c[c] = SaturateKeepingNaN(Coord(batch, lane, stage, c));
          m.result.c[3] = Splat(1.0f);
          Write(m, in.dst, range);
        }
        break;
      }
      case TEXM3x2PAD: case TEXM3x3PAD: {
        const int stage = in.dst.num;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          const int lane = g * kLanes;
          const v8f tc[3] = {Coord(batch, lane, stage, 0), Coord(batch, lane, stage, 1), Coord(batch, lane, stage, 2)};
          m.result.c[0] = Dot3(tc, Fetch(prog, m, in.src[0], prog.plans[i][0]));
          // Only x of a pad row is ever read (Prepare refuses programs that read more).
          DecodedDst x = in.dst;
          x.mask &= 1;
          Write(m, x, range);
        }
        break;
      }
      case TEXM3x2TEX: {
        const int stage = in.dst.num;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          const int lane = g * kLanes;
          const v8f tc[3] = {Coord(batch, lane, stage, 0), Coord(batch, lane, stage, 1), Coord(batch, lane, stage, 2)};
          const v8f v = Dot3(tc, Fetch(prog, m, in.src[0], prog.plans[i][0]));
          Lookup(prog, m, stage, m.tex[in.target].c[0], v, Splat(0.f));
          Write(m, in.dst, range);
        }
        break;
      }
      case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC: {
        const int stage = in.dst.num, first = in.target;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          const int lane = g * kLanes;
          const v8f tc[3] = {Coord(batch, lane, stage, 0), Coord(batch, lane, stage, 1), Coord(batch, lane, stage, 2)};
          const v8f nx = m.tex[first].c[0], ny = m.tex[first + 1].c[0];
          const v8f nz = Dot3(tc, Fetch(prog, m, in.src[0], prog.plans[i][0]));
          if (in.op == TEXM3x3TEX) {
            Lookup(prog, m, stage, nx, ny, nz);
          } else {
            v8f ex, ey, ez;
            if (in.op == TEXM3x3SPEC) {
              const Vec4 e = Fetch(prog, m, in.src[1], prog.plans[i][1]);
              ex = e.c[0], ey = e.c[1], ez = e.c[2];
            } else {
              ex = Coord(batch, lane, first, 3), ey = Coord(batch, lane, first + 1, 3), ez = Coord(batch, lane, stage, 3);
            }
            const v8f ne = nx * ex + ny * ey + nz * ez;
            const v8f nn = nx * nx + ny * ny + nz * nz;
            const v8f f = Select(nn == Splat(0.f), Splat(0.f), Splat(2.0f) * ne / nn);
            Lookup(prog, m, stage, f * nx - ex, f * ny - ey, f * nz - ez);
          }
          Write(m, in.dst, range);
        }
        break;
      }
      case DP3: case DP4: {
        const bool four = in.op == DP4;
        for (int g = 0; g < groups; ++g) {
          Machine& m = machines[g];
          Vec4& r = m.result;
          const Operand a = FetchRef(prog, m, in.src[0], 0, prog.plans[i][0]);
          const Operand b = FetchRef(prog, m, in.src[1], 1, prog.plans[i][1]);
          v8f o = *a.c[0] * *b.c[0] + *a.c[1] * *b.c[1];
          o += *a.c[2] * *b.c[2];
          if (four) o += *a.c[3] * *b.c[3];
          r.c[0] = o;
          for (int c = 1; c < 4; ++c)
            if (mask & (1 << c)) r.c[c] = o;
          Write(m, in.dst, range);
        }
        break;
      }
      case MOV: ArithmeticGroups<MOV>(prog, machines, groups, in, range, prog.plans[i]); break;
      case ADD: ArithmeticGroups<ADD>(prog, machines, groups, in, range, prog.plans[i]); break;
      case SUB: ArithmeticGroups<SUB>(prog, machines, groups, in, range, prog.plans[i]); break;
      case MUL: ArithmeticGroups<MUL>(prog, machines, groups, in, range, prog.plans[i]); break;
      case MAD: ArithmeticGroups<MAD>(prog, machines, groups, in, range, prog.plans[i]); break;
      case LRP: ArithmeticGroups<LRP>(prog, machines, groups, in, range, prog.plans[i]); break;
      case CND: ArithmeticGroups<CND>(prog, machines, groups, in, range, prog.plans[i]); break;
      default: ArithmeticGroups<CMP>(prog, machines, groups, in, range, prog.plans[i]); break;
    }
  }
  for (int g = 0; g < groups; ++g)
    for (int c = 0; c < 4; ++c) Store(batch.outColor[0][c] + g * kLanes, machines[g].temp[0].c[c]);
}

}  // namespace

bool PixelShader1xFastCovers(const DrawState& state) {
  if (!state.pixelShader) return false;
  Program prog;
  return Prepare(state, &prog);
}

bool RunPixelShader1xFast(const DrawState& state, PixelBatch& batch) {
  if (!state.pixelShader) return false;
  // Prepared once per state and thread: the batches of a draw all share it.
  thread_local uint64_t s_serial = 0;
  thread_local bool s_covered = false;
  thread_local Program s_prog;
  if (s_serial != state.serial.value) {
    s_covered = Prepare(state, &s_prog);
    s_serial = state.serial.value;
  }
  if (!s_covered) return false;
  const Program& prog = s_prog;
  for (int i = 0; i < batch.count; ++i) batch.killed[i] = false;
  batch.depthWritten = false;
  Run(prog, batch);
  return true;
}

}  // namespace d3d9sw
