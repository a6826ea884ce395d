// pixel_merge.cpp - see pixel_merge.h; the arithmetic is merge_kernels.h's.
#include "pixel_merge.h"

#include "merge_kernels.h"

namespace d3d9sw {

namespace merging {
namespace {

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

}  // namespace

bool PrepareMerge(const DrawState& st, bool colorHasAlpha, bool hasDepth, MergeParams* out) {
  const DWORD* rs = st.rs;
  if (rs[D3DRS_ALPHATESTENABLE] || st.lateDepthStencil || st.fogMode != DrawState::kFogOff ||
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
  if (colorHasAlpha && !(writeMask & D3DCOLORWRITEENABLE_ALPHA)) keepMask |= 0xFF000000u;
  const bool zWrite = hasDepth && rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE];
  // X8R8G8B8's unused byte is written as a clear writes it: 0xFF.
  const uint32_t setMask = colorHasAlpha ? 0u : 0xFF000000u;
  *out = MergeParams{rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], keepMask, setMask, colorHasAlpha, zWrite, blend,
                     colorHasAlpha && (keepMask & 0xFF000000u) == 0};
  return true;
}

}  // namespace merging

namespace {

using namespace merging;

template <bool kBlend, Factors kFactors = Factors::kAnyFactors>
SIMD_KERNEL void Merge(const MergeParams& params, const ShadeBuffer& sb, const Target& targetIn) {
  // A copy no store into the buffers can change, as far as the compiler knows: the target's
  // pointers and sizes stay in registers instead of being read again for every group.
  const Target target = targetIn;
  MergeParams mp = params;
  mp.blend = kBlend;  // a constant the compiler sees, to drop the other case's code
  const int n = sb.batch.count;
  for (int i = 0; i < n; i += kLanes) {
    const int lanes = n - i < kLanes ? n - i : kLanes;
    const uint32_t live = LiveLanes(sb, i, lanes);
    if (!live) continue;
    MergeGroup(mp, sb, i, lanes, live, target, BatchColor<kFactors>{mp, sb.batch, i});
  }
}

}  // namespace

std::shared_ptr<const PreparedMerge> PrepareMergeFast(const DrawState& st, bool colorHasAlpha, bool hasDepth) {
  auto prepared = std::make_shared<PreparedMerge>();
  if (!PrepareMerge(st, colorHasAlpha, hasDepth, &prepared->params)) return nullptr;
  return prepared;
}

void MergePixelsFast(const PreparedMerge& merge, const ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width) {
  const MergeParams mp = merge.params;
  const Target target{color, depth, width, sb.height};
  if (mp.blend) {
    switch (FactorsOf(mp)) {
      case Factors::kDestColorSrcColor: Merge<true, Factors::kDestColorSrcColor>(mp, sb, target); break;
      case Factors::kSrcAlphaInvSrcAlpha: Merge<true, Factors::kSrcAlphaInvSrcAlpha>(mp, sb, target); break;
      default: Merge<true>(mp, sb, target); break;
    }
  } else {
    Merge<false>(mp, sb, target);
  }
}

}  // namespace d3d9sw
