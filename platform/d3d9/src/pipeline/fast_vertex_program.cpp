// fast_vertex_program.cpp - see fast_vertex_program.h.
#include "fast_vertex_program.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "../shader/decoded_program.h"
#include "fast_paths.h"
#include "simd_target.h"

namespace d3d9sw {
namespace {

using namespace tok;
using File = FastVertexProgram::File;
using Operand = FastVertexProgram::Operand;
using Step = FastVertexProgram::Step;

// Each lane array holds one component of kVertexBatch vertices; kMaxTemps caps the temporary
// numbers Prepare accepts and sizes Workspace.temp.
constexpr int kLanes = kVertexBatch;
constexpr int kMaxTemps = 32;

// A constant's component as the VM reads it: def values first, then the device's constants,
// zero past them.
float ConstantValue(const ShaderProgram& p, const ShaderConstants& k, int num, int c) {
  // A def of the same number takes precedence over the device constant; a number outside [0,
  // fCount) or a null array reads as zero, so with fCount 4, c5 without a def gives 0.
  for (const auto& d : p.defF)
    if (d.num == num) return d.v[c];
  if (num < 0 || num >= k.fCount || !k.f) return 0.0f;
  return k.f[num][c];
}

// The only opcodes Prepare turns into steps; any other except NOP and PHASE makes Prepare return
// null.
bool IsArithmetic(uint16_t op) {
  switch (op) {
    case MOV: case ADD: case SUB: case MUL: case MAD: case DP3: case DP4: case MIN: case MAX:
    case SLT: case SGE: case RCP: case RSQ:
      return true;
    default:
      return false;
  }
}

// Sources read per opcode: MOV, RCP and RSQ read one, MAD three, and every other accepted opcode,
// DP3 and DP4 included, two.
int SourceCount(uint16_t op) {
  switch (op) {
    case MOV: case RCP: case RSQ: return 1;
    case MAD: return 3;
    default: return 2;
  }
}

// Each thread's registers and the result being formed.
struct Workspace {
  // negated holds the negated copy of each of up to three sources, result takes an instruction
  // whose destination is also a source, and sink absorbs writes to the y, z and w of fog and point
  // size.
  alignas(64) float temp[kMaxTemps][4][kLanes];
  alignas(64) float negated[3][4][kLanes];
  alignas(64) float result[4][kLanes];
  alignas(64) float sink[kLanes];
};

Workspace& ThreadWorkspace() {
  // Allocated once per thread and never moved, so the pointers Bind stores into bound_ stay valid
  // for that thread.
  thread_local std::unique_ptr<Workspace> ws(new Workspace);
  return *ws;
}

struct Registers {
  VertexBatch& batch;
  Workspace& ws;
  const float* constLanes;

  // Constants lie slot by slot, four components each, so slot 2 component 1 starts at (2 * 4 + 1)
  // * kLanes; constants are only ever sources, never written.
  float* Component(const Operand& o, int c) {
    switch (o.file) {
      case File::Input: return batch.in[o.num][c];
      case File::Temp: return ws.temp[o.num][c];
      case File::Const: return const_cast<float*>(constLanes) + ((size_t)o.num * 4 + c) * kLanes;
      case File::Position: return batch.pos[c];
      case File::Fog: return c == 0 ? batch.fog : ws.sink;
      case File::PointSize: return c == 0 ? batch.pointSize : ws.sink;
      case File::Color: return batch.color[o.num][c];
      case File::Texture: return batch.tex[o.num][c];
    }
    return ws.sink;
  }
};

// One instruction over n lanes: the VM's loops (vm_arithmetic.cpp), each destination component
// written as its Write does.
SIMD_KERNEL void RunStep(const Step& s, const FastVertexProgram::Bound& b, Workspace& ws, int n) {
  // A negated source is copied into ws.negated[k] and the copy is read, leaving the register
  // itself unchanged.
  const float* src[3][4];
  for (int k = 0; k < s.sources; ++k)
    for (int c = 0; c < 4; ++c) {
      const float* __restrict from = b.src[k][c];
      if (s.src[k].negate) {
        float* __restrict to = ws.negated[k][c];
        for (int i = 0; i < n; ++i) to[i] = -from[i];
        from = to;
      }
      src[k][c] = from;
    }
  // Bits 0 to 3 of the mask select x, y, z and w.
  const uint8_t mask = s.mask;
  switch (s.op) {
    case MOV:
      for (int c = 0; c < 4; ++c)
        if (mask & (1 << c)) std::memcpy(b.out[c], src[0][c], sizeof(float) * n);
      break;
    case ADD: case SUB: case MUL: case MIN: case MAX: case SLT: case SGE:
      for (int c = 0; c < 4; ++c) {
        if (!(mask & (1 << c))) continue;
        const float *__restrict x = src[0][c], *__restrict y = src[1][c];
        float* __restrict o = b.out[c];
        switch (s.op) {
          case ADD: for (int i = 0; i < n; ++i) o[i] = x[i] + y[i]; break;
          case SUB: for (int i = 0; i < n; ++i) o[i] = x[i] - y[i]; break;
          case MUL: for (int i = 0; i < n; ++i) o[i] = x[i] * y[i]; break;
          // When the comparison fails, NaN included, MIN takes y and MAX takes y.
          case MIN: for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? x[i] : y[i]; break;
          case MAX: for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? x[i] : y[i]; break;
          case SLT: for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? 1.0f : 0.0f; break;
          default: for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? 1.0f : 0.0f; break;
        }
      }
      break;
    case MAD:
      for (int c = 0; c < 4; ++c) {
        if (!(mask & (1 << c))) continue;
        const float *__restrict x = src[0][c], *__restrict y = src[1][c], *__restrict z = src[2][c];
        float* __restrict o = b.out[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] * y[i] + z[i];
      }
      break;
    // Prepare skips instructions that write nothing, so the mask is nonzero here; with mask 0b1010
    // the value is formed in y and then copied to w.
    default: {  // one value for every masked component, formed in the first
      const int first = __builtin_ctz(mask);
      float* __restrict o = b.out[first];
      if (s.op == DP3 || s.op == DP4) {
        const float *__restrict a0 = src[0][0], *__restrict a1 = src[0][1], *__restrict a2 = src[0][2];
        const float *__restrict b0 = src[1][0], *__restrict b1 = src[1][1], *__restrict b2 = src[1][2];
        if (s.op == DP3) {
          // The parentheses fix the order of the additions, so the rounding is the same for every
          // lane.
          for (int i = 0; i < n; ++i) o[i] = (a0[i] * b0[i] + a1[i] * b1[i]) + a2[i] * b2[i];
        } else {
          const float *__restrict a3 = src[0][3], *__restrict b3 = src[1][3];
          for (int i = 0; i < n; ++i) o[i] = ((a0[i] * b0[i] + a1[i] * b1[i]) + a2[i] * b2[i]) + a3[i] * b3[i];
        }
      } else {  // RCP, RSQ: of the last component of the swizzled source
        // Component 3 of the swizzled source, for .x swizzles the x register component.
        const float* __restrict x = src[0][3];
        if (s.op == RCP) {
          // Zero gives FLT_MAX instead of infinity; RSQ takes the absolute value first, so a
          // negative input yields the root of its magnitude.
          for (int i = 0; i < n; ++i) o[i] = x[i] == 0.0f ? FLT_MAX : 1.0f / x[i];
        } else {
          for (int i = 0; i < n; ++i) {
            const float v = std::fabs(x[i]);
            o[i] = v == 0.0f ? FLT_MAX : 1.0f / std::sqrt(v);
          }
        }
      }
      // Fog and point size send y, z and w all to sink, so a component may share o's array; the
      // check avoids copying an array onto itself.
      for (int c = first + 1; c < 4; ++c)
        if ((mask & (1 << c)) && b.out[c] != o) std::memcpy(b.out[c], o, sizeof(float) * n);
      break;
    }
  }
  // When the destination is also a source, results are formed in ws.result and copied only after
  // every lane is computed, so mov r0, r0.yxzw reads the old r0 throughout.
  if (b.copy)
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) std::memcpy(b.dst[c], b.out[c], sizeof(float) * n);
}

}  // namespace

std::unique_ptr<FastVertexProgram> FastVertexProgram::Prepare(const ShaderProgram& p, const ShaderConstants& k) {
  // Only vertex programs below model 3 without relative constant addressing; null tells the caller
  // to use the VM.
  if (p.kind != ShaderKind::Vertex || p.major >= 3 || p.constRelative) return nullptr;
  auto fast = std::make_unique<FastVertexProgram>();
  // Each distinct constant number gets a dense slot; an Operand number is a uint8_t, so more than
  // 255 slots fail.
  std::vector<uint16_t> constSlots;  // constant number of each slot
  auto source = [&](const DecodedSrc& s, Operand& o) {
    // Only plain or negated sources without relative addressing; each swizzle entry keeps its low
    // two bits.
    if (s.rel != RelativeKind::None || (s.mod != MOD_NONE && s.mod != MOD_NEG)) return false;
    o.negate = s.mod == MOD_NEG;
    for (int c = 0; c < 4; ++c) o.swizzle[c] = s.swizzle[c] & 3;
    switch (s.type) {
      case R_INPUT:
        if (s.num >= kMaxVertexInputs) return false;
        o.file = File::Input, o.num = (uint8_t)s.num;
        return true;
      case R_TEMP:
        if (s.num >= kMaxTemps) return false;
        o.file = File::Temp, o.num = (uint8_t)s.num;
        return true;
      case R_CONST: {
        auto at = std::find(constSlots.begin(), constSlots.end(), s.num);
        if (at == constSlots.end()) {
          if (constSlots.size() >= 255) return false;
          constSlots.push_back(s.num);
          at = constSlots.end() - 1;
        }
        o.file = File::Const, o.num = (uint8_t)(at - constSlots.begin());
        return true;
      }
      default:
        return false;
    }
  };
  auto destination = [&](const DecodedDst& d, Operand& o) {
    // Saturation, shifts and relative addressing are not expressed by steps, so such a destination
    // rejects the program.
    if (d.rel != RelativeKind::None || d.saturate || d.shift != 0) return false;
    o.negate = false;
    o.num = (uint8_t)d.num;
    switch (d.type) {
      case R_TEMP: o.file = File::Temp; return d.num < kMaxTemps;
      case R_RASTOUT:
        // A rasterizer output that is neither position nor fog is taken as point size.
        o.file = d.num == kRastPosition ? File::Position : d.num == kRastFog ? File::Fog : File::PointSize;
        return true;
      case R_ATTROUT: o.file = File::Color; return d.num < 2;
      case R_OUTPUT: o.file = File::Texture; return d.num < 8;
      default: return false;
    }
  };
  for (int pc = 0; pc < p.mainEnd && pc < (int)p.code.size(); ++pc) {
    const DecodedInstr& in = p.code[pc];
    if (in.op == NOP || in.op == PHASE) continue;
    if (!IsArithmetic(in.op) || in.predicated || !in.hasDst) return nullptr;
    // Skipping empty masks keeps every step's mask nonzero, which the scalar operations in RunStep
    // rely on.
    if ((in.dst.mask & 15) == 0) continue;  // writes nothing
    Step s{};
    s.op = in.op;
    s.mask = in.dst.mask & 15;
    s.sources = (uint8_t)SourceCount(in.op);
    if (in.srcCount < s.sources || !destination(in.dst, s.dst)) return nullptr;
    for (int j = 0; j < s.sources; ++j)
      if (!source(in.src[j], s.src[j])) return nullptr;
    fast->steps_.push_back(s);
  }
  // Temporaries start at zero in every batch, as in the VM.
  fast->temps_ = std::min(p.tempsUsed, kMaxTemps);
  // Raised to cover every temporary a step writes, so Run zeroes each one before the steps read
  // it.
  for (const Step& s : fast->steps_)
    if (s.dst.file == File::Temp) fast->temps_ = std::max(fast->temps_, s.dst.num + 1);
  // Each constant component is repeated across kLanes so it reads like any lane array; the values
  // are fixed here, and Run reads only constLanes_.
  fast->constLanes_.resize(constSlots.size() * 4 * kLanes);
  for (size_t slot = 0; slot < constSlots.size(); ++slot)
    for (int c = 0; c < 4; ++c)
      std::fill_n(fast->constLanes_.data() + (slot * 4 + c) * kLanes, kLanes, ConstantValue(p, k, constSlots[slot], c));
  return fast;
}

void FastVertexProgram::Bind(VertexBatch& batch) {
  Workspace& ws = ThreadWorkspace();
  // Resolves every operand of every step to lane pointers into this batch and this thread's
  // workspace, once.
  Registers regs{batch, ws, constLanes_.data()};
  bound_.resize(steps_.size());
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& s = steps_[i];
    Bound& b = bound_[i];
    for (int k = 0; k < s.sources; ++k)
      for (int c = 0; c < 4; ++c) b.src[k][c] = regs.Component(s.src[k], s.src[k].swizzle[c]);
    // Formed in place unless a source reads the destination register.
    b.copy = false;
    // copy is set when any component the step writes is the same array as any component of any
    // source.
    for (int c = 0; c < 4; ++c) {
      b.dst[c] = regs.Component(s.dst, c);
      for (int k = 0; k < s.sources; ++k)
        for (int sc = 0; sc < 4; ++sc) b.copy |= (s.mask >> c & 1) && b.src[k][sc] == b.dst[c];
    }
    for (int c = 0; c < 4; ++c) b.out[c] = b.copy ? ws.result[c] : b.dst[c];
  }
  // Run rebinds only when the batch or the thread's workspace differs from these.
  boundBatch_ = &batch;
  boundWorkspace_ = &ws;
}

void FastVertexProgram::Run(VertexBatch& batch) {
  // Counts above kVertexBatch are clamped; zero or negative counts run nothing.
  const int n = std::min(batch.count, kVertexBatch);
  if (n <= 0) return;
  Workspace& ws = ThreadWorkspace();
  if (boundBatch_ != &batch || boundWorkspace_ != &ws) Bind(batch);
  // Only the first n lanes of each temporary are cleared, the lanes the steps will read.
  for (int t = 0; t < temps_; ++t)
    for (int c = 0; c < 4; ++c) std::memset(ws.temp[t][c], 0, sizeof(float) * n);
  // Steps run in program order, each finishing all n lanes before the next reads them.
  for (size_t i = 0; i < steps_.size(); ++i) RunStep(steps_[i], bound_[i], ws, n);
}

}  // namespace d3d9sw
