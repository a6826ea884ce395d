// vm_registers.cpp - register access for the shader VM.
//
// In: decoded operands. Out: pointers to the lanes of each component, swizzled, with source
// modifiers applied into scratch where needed; destination writes with result modifiers, write
// masks, predicates and the execution mask. Constants, integer and boolean constants are read
// with def values taking precedence over the device's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "vm_machine.h"

namespace d3d9sw::vm {

Workspace& ThreadWorkspace() {
  thread_local std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  return *ws;
}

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
      if (p_.texReadBeforeWrite & (1u << t))
        for (int c = 0; c < 4; ++c) std::memcpy(w_.texReg[t][c], b.tex[t][c], sizeof(float) * n_);
  }
}

Vec Machine::Reg(unsigned type, int num) {
  auto at = [](float (&r)[4][kLanes]) { return Vec{r[0], r[1], r[2], r[3]}; };
  switch (type) {
    case R_TEMP:
      if (num == 0 && pb_ && p_.major == 1) return at(pb_->outColor[0]);  // 1.x colour is r0
      return at(w_.temp[num]);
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
VM_LANE_LOOPS void Machine::Write(const DecodedInstr& in) {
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
    // The address register holds integers: vs_1_1's mov rounds down, mova (2.0 and later) to
    // nearest. NaN reads as 0.
    if (toAddr && p_.major == 1)
      for (int i = 0; i < n; ++i)
        r[i] = r[i] == r[i] ? std::floor(std::clamp(r[i], -kAddressLimit, kAddressLimit)) : 0;
    else if (toAddr)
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

}  // namespace d3d9sw::vm
