// pixel_merge.cpp - see pixel_merge.h. The arithmetic follows ShadeAndMerge, BlendFactor and
// Unpack in renderer.cpp step for step.
#include "pixel_merge.h"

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

SIMD_KERNEL void Merge(const DrawState& st, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width,
                       bool colorHasAlpha, bool zWrite, bool blend, uint32_t keepMask) {
  const PixelBatch& batch = sb.batch;
  const DWORD srcBlend = st.rs[D3DRS_SRCBLEND], destBlend = st.rs[D3DRS_DESTBLEND];
  const v8u keep = Splat(keepMask), opaque = Splat(colorHasAlpha ? 0u : 0xFF000000u);
  const int n = batch.count;
  for (int i = 0; i < n; i += kLanes) {
    const int lanes = n - i < kLanes ? n - i : kLanes;
    uint32_t live = 0;
    for (int l = 0; l < lanes; ++l) live |= (uint32_t)(sb.covered[i + l] && !batch.killed[i + l]) << l;
    if (!live) continue;
    v8i at = Load(sb.y + i) * Splat(width) + Load(sb.x + i);
    v8u old;
    for (int l = 0; l < kLanes; ++l) old[l] = (live >> l) & 1 ? color[at[l]] : 0u;
    Rgba8 s;
    for (int c = 0; c < 4; ++c) s.c[c] = Saturate(Load(batch.outColor[0][c] + i));
    if (blend) {
      const v8u m = Splat(255u);
      const v8f k = Splat(255.f);
      Rgba8 d;
      d.c[0] = ToFloat((old >> 16) & m) / k;
      d.c[1] = ToFloat((old >> 8) & m) / k;
      d.c[2] = ToFloat(old & m) / k;
      d.c[3] = colorHasAlpha ? ToFloat(old >> 24) / k : Splat(1.f);
      const Rgba8 fs = Factor(srcBlend, s, d), fd = Factor(destBlend, s, d);
      for (int c = 0; c < 4; ++c) s.c[c] = s.c[c] * fs.c[c] + d.c[c] * fd.c[c];
    }
    v8u packed = (ToByte(s.c[3]) << 24) | (ToByte(s.c[0]) << 16) | (ToByte(s.c[1]) << 8) | ToByte(s.c[2]);
    packed |= opaque;
    const v8u out = (old & keep) | (packed & ~keep);
    for (int l = 0; l < lanes; ++l) {
      if (!((live >> l) & 1)) continue;
      if (zWrite) depth[at[l]] = sb.depth[i + l];
      color[at[l]] = out[l];
    }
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
  Merge(st, sb, color, depth, width, colorHasAlpha, zWrite, blend, keepMask);
  return true;
}

}  // namespace d3d9sw
