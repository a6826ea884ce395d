// pixel_merge.cpp - see pixel_merge.h. The arithmetic follows ShadeAndMerge, BlendFactor and
// Unpack in renderer.cpp step for step.
#include "pixel_merge.h"

#include <cstring>
#include <immintrin.h>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

bool FactorCovered(DWORD f) {
  switch (f) {
    case D3DBLEND_ZERO: case D3DBLEND_ONE: case D3DBLEND_SRCCOLOR: case D3DBLEND_INVSRCCOLOR:
    case D3DBLEND_SRCALPHA: case D3DBLEND_INVSRCALPHA: case D3DBLEND_DESTALPHA:
    case D3DBLEND_INVDESTALPHA: case D3DBLEND_DESTCOLOR: case D3DBLEND_INVDESTCOLOR:
      return true;
    default:
      return false;
  }
}

struct Rgba8 {
  v8f c[4];  // r, g, b, a
};

SIMD_INLINE Rgba8 Factor(DWORD f, const Rgba8& s, const Rgba8& d) {
  const v8f one = Splat(1.f);
  Rgba8 r;
  for (int c = 0; c < 4; ++c) {
    switch (f) {
      case D3DBLEND_ZERO: r.c[c] = Splat(0.f); break;
      case D3DBLEND_ONE: r.c[c] = one; break;
      case D3DBLEND_SRCCOLOR: r.c[c] = s.c[c]; break;
      case D3DBLEND_INVSRCCOLOR: r.c[c] = one - s.c[c]; break;
      case D3DBLEND_SRCALPHA: r.c[c] = s.c[3]; break;
      case D3DBLEND_INVSRCALPHA: r.c[c] = one - s.c[3]; break;
      case D3DBLEND_DESTALPHA: r.c[c] = d.c[3]; break;
      case D3DBLEND_INVDESTALPHA: r.c[c] = one - d.c[3]; break;
      case D3DBLEND_DESTCOLOR: r.c[c] = d.c[c]; break;
      default: r.c[c] = one - d.c[c]; break;  // D3DBLEND_INVDESTCOLOR
    }
  }
  return r;
}

struct MergeParams {
  DWORD srcBlend, destBlend;
  uint32_t keepMask;
  bool colorHasAlpha, zWrite, blend;
};

// ToByte, for values known to lie in [0, 1] when `clamped`.
SIMD_INLINE v8u ColorByte(v8f v, bool clamped) {
  return clamped ? (v8u)ToInt(v * Splat(255.f) + Splat(0.5f)) : ToByte(v);
}

// The merged colour of eight lanes: source clamped, blended with what the buffer holds, packed,
// and the channels the write mask keeps taken from the buffer.
SIMD_INLINE v8u MergedColor(const MergeParams& mp, const PixelBatch& batch, int i, v8u old) {
  Rgba8 s;
  for (int c = 0; c < 4; ++c) s.c[c] = Saturate(Load(batch.outColor[0][c] + i));
  if (mp.blend) {
    const v8u m = Splat(255u);
    const v8f k = Splat(255.f);
    Rgba8 d;
    d.c[0] = ToFloat((old >> 16) & m) / k;
    d.c[1] = ToFloat((old >> 8) & m) / k;
    d.c[2] = ToFloat(old & m) / k;
    d.c[3] = mp.colorHasAlpha ? ToFloat(old >> 24) / k : Splat(1.f);
    const Rgba8 fs = Factor(mp.srcBlend, s, d), fd = Factor(mp.destBlend, s, d);
    for (int c = 0; c < 4; ++c) s.c[c] = s.c[c] * fs.c[c] + d.c[c] * fd.c[c];
  }
  // Unblended colours are in [0, 1] already: the byte conversion need not clamp them again.
  const bool clamped = !mp.blend;
  v8u packed = (ColorByte(s.c[3], clamped) << 24) | (ColorByte(s.c[0], clamped) << 16) |
               (ColorByte(s.c[1], clamped) << 8) | ColorByte(s.c[2], clamped);
  packed |= Splat(mp.colorHasAlpha ? 0u : 0xFF000000u);
  const v8u keep = Splat(mp.keepMask);
  return (old & keep) | (packed & ~keep);
}

typedef uint32_t v2u __attribute__((vector_size(8)));
typedef uint32_t v4u __attribute__((vector_size(16)));

// The two 2 x 2 quads at p0 and p1 (top-left pixels), in lane order: top-left, top-right,
// bottom-left, bottom-right of each.
SIMD_INLINE v8u LoadQuads(const uint32_t* p0, const uint32_t* p1, int width) {
  v2u a, b, c, d;
  std::memcpy(&a, p0, sizeof a);
  std::memcpy(&b, p0 + width, sizeof b);
  std::memcpy(&c, p1, sizeof c);
  std::memcpy(&d, p1 + width, sizeof d);
  const v4u q0 = __builtin_shufflevector(a, b, 0, 1, 2, 3), q1 = __builtin_shufflevector(c, d, 0, 1, 2, 3);
  return __builtin_shufflevector(q0, q1, 0, 1, 2, 3, 4, 5, 6, 7);
}

SIMD_INLINE void StoreQuads(uint32_t* p0, uint32_t* p1, int width, v8u v) {
  const v2u a = __builtin_shufflevector(v, v, 0, 1), b = __builtin_shufflevector(v, v, 2, 3);
  const v2u c = __builtin_shufflevector(v, v, 4, 5), d = __builtin_shufflevector(v, v, 6, 7);
  std::memcpy(p0, &a, sizeof a);
  std::memcpy(p0 + width, &b, sizeof b);
  std::memcpy(p1, &c, sizeof c);
  std::memcpy(p1 + width, &d, sizeof d);
}

// Eight lanes at any positions, one pixel at a time.
SIMD_INLINE void MergeLanes(const MergeParams& mp, const ShadeBuffer& sb, int i, int lanes, uint32_t live,
                            uint32_t* color, uint32_t* depth, int width) {
  const v8i at = Load(sb.y + i) * Splat(width) + Load(sb.x + i);
  const v8i laneBit = {1, 2, 4, 8, 16, 32, 64, 128};
  const v8i liveMask = (Splat((int32_t)live) & laneBit) != Splat(0);
  const v8u old = (v8u)_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(color),
                                                   (__m256i)at, (__m256i)liveMask, 4);
  alignas(32) uint32_t out[kLanes];
  alignas(32) int32_t where[kLanes];
  Store(out, MergedColor(mp, sb.batch, i, old));
  Store(where, at);
  for (uint32_t rest = live & ((1u << lanes) - 1); rest; rest &= rest - 1) {
    const int l = __builtin_ctz(rest);
    if (mp.zWrite) depth[where[l]] = sb.depth[i + l];
    color[where[l]] = out[l];
  }
}

SIMD_KERNEL void Merge(const MergeParams& mp, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                       int width, int height) {
  const PixelBatch& batch = sb.batch;
  const int n = batch.count;
  for (int i = 0; i < n; i += kLanes) {
    const int lanes = n - i < kLanes ? n - i : kLanes;
    // bools are one byte, 0 or 1; a batch holds whole quads, so a group has 8 lanes or 4.
    uint64_t coveredBytes = 0, killedBytes = 0;
    if (lanes == kLanes) {
      std::memcpy(&coveredBytes, sb.covered + i, 8);
      std::memcpy(&killedBytes, batch.killed + i, 8);
    } else {
      uint32_t c, k;
      std::memcpy(&c, sb.covered + i, 4);
      std::memcpy(&k, batch.killed + i, 4);
      coveredBytes = c, killedBytes = k;
    }
    // Lane l's byte to bit l: each byte times its power of two lands in the top byte.
    const uint32_t live = (uint32_t)(((coveredBytes & ~killedBytes) * 0x0102040810204080ull) >> 56);
    if (!live) continue;
    // Two whole quads inside the target at different places: read and write them as rows.
    const int x0 = sb.x[i], y0 = sb.y[i], x1 = sb.x[i + 4], y1 = sb.y[i + 4];
    if (sb.quadLayout && !sb.perPixel && lanes == kLanes && x0 + 1 < width && y0 + 1 < height && x1 + 1 < width &&
        y1 + 1 < height && (x0 != x1 || y0 != y1)) {
      const v8i laneBit = {1, 2, 4, 8, 16, 32, 64, 128};
      const v8i liveMask = (Splat((int32_t)live) & laneBit) != Splat(0);
      uint32_t* c0 = color + (size_t)y0 * width + x0;
      uint32_t* c1 = color + (size_t)y1 * width + x1;
      const v8u old = LoadQuads(c0, c1, width);
      const v8u out = MergedColor(mp, batch, i, old);
      StoreQuads(c0, c1, width, (v8u)Select(liveMask, (v8i)out, (v8i)old));
      if (mp.zWrite) {
        uint32_t* d0 = depth + (size_t)y0 * width + x0;
        uint32_t* d1 = depth + (size_t)y1 * width + x1;
        const v8u oldDepth = LoadQuads(d0, d1, width);
        StoreQuads(d0, d1, width, (v8u)Select(liveMask, (v8i)Load(sb.depth + i), (v8i)oldDepth));
      }
      continue;
    }
    MergeLanes(mp, sb, i, lanes, live, color, depth, width);
  }
}

}  // namespace

bool MergePixelsFast(const DrawState& st, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                     int width, bool colorHasAlpha) {
  const DWORD* rs = st.rs;
  if (rs[D3DRS_ALPHATESTENABLE] || sb.batch.depthWritten || rs[D3DRS_STENCILENABLE] || rs[D3DRS_FOGENABLE] ||
      rs[D3DRS_SRGBWRITEENABLE])
    return false;
  const bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  if (blend && (rs[D3DRS_SEPARATEALPHABLENDENABLE] || rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD ||
                !FactorCovered(rs[D3DRS_SRCBLEND]) || !FactorCovered(rs[D3DRS_DESTBLEND])))
    return false;
  const DWORD writeMask = rs[D3DRS_COLORWRITEENABLE] & 15;
  uint32_t keepMask = 0;
  if (!(writeMask & D3DCOLORWRITEENABLE_RED)) keepMask |= 0x00FF0000u;
  if (!(writeMask & D3DCOLORWRITEENABLE_GREEN)) keepMask |= 0x0000FF00u;
  if (!(writeMask & D3DCOLORWRITEENABLE_BLUE)) keepMask |= 0x000000FFu;
  if (!(writeMask & D3DCOLORWRITEENABLE_ALPHA) || !colorHasAlpha) keepMask |= 0xFF000000u;
  const bool zWrite = depth && rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE];
  const MergeParams mp{rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], keepMask, colorHasAlpha, zWrite, blend};
  Merge(mp, sb, color, depth, width, sb.height);
  return true;
}

}  // namespace d3d9sw
