// merge_kernels.h - the merge's arithmetic on eight lanes of a ShadeBuffer: a source colour
// blended with what the target holds and packed under the write mask, and the lanes written to
// the colour and depth buffers, two quads at a time or one pixel at a time. Inlined by the merge's
// own loop (pixel_merge.cpp) and by paths that shade and merge in one pass (texel_merge.cpp).
// The arithmetic follows MergePixelsGeneral, BlendFactor and Unpack in general_merge.cpp step for
// step.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "raster_records.h"
#include "simd_x86.h"

namespace d3d9sw::merging {

using namespace simd;

struct MergeParams {
  DWORD srcBlend, destBlend;
  uint32_t keepMask;  // bits of the target's pixel the write mask keeps
  uint32_t setMask;   // bits every written pixel has set: the unused byte of X8R8G8B8
  bool colorHasAlpha, zWrite, blend;
  // The alpha byte comes from the colour (the format has one and the write mask takes it).
  bool alphaWritten;
};

// The merge reads what the target holds: to blend with it, or to keep channels the write mask
// leaves.
inline bool ReadsTarget(const MergeParams& mp) { return mp.blend || mp.keepMask != 0; }

// Fills *out and returns true when the merge of `state` into a target of this kind is covered by
// the vector merge (no alpha test, late depth or stencil tests, fog, sRGB writes; additive
// blending with the factors of BlendFactorCovered).
bool PrepareMerge(const DrawState& state, bool colorHasAlpha, bool hasDepth, MergeParams* out);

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

// ToByte of four channels, packed 0xAARRGGBB: v * 255 + 0.5 truncated, with the clamping to
// [0, 1] done in integers where it gives the same bytes. Above 1, min(1, v) is 1; NaN stays NaN
// (min returns its second operand when one is NaN) and converts to INT_MIN, as every value below
// about -8.4e6 does, and the saturating packs take what lies below 0 to 0, which is where
// saturating first and then converting takes every value not above 0 (v * 255 + 0.5 < 1 there).
SIMD_INLINE v8i UnclampedByte(v8f v) {
  const v8f low = (v8f)_mm256_min_ps((__m256)Splat(1.f), (__m256)v);
  return ToInt(low * Splat(255.f) + Splat(0.5f));
}
// `alpha` false: the alpha byte is 0 (for targets that keep theirs).
SIMD_INLINE v8u PackBytes(v8f r, v8f g, v8f b, v8f a, bool alpha = true) {
  const __m256i bg = _mm256_packus_epi32((__m256i)UnclampedByte(b), (__m256i)UnclampedByte(g));
  const __m256i ra = _mm256_packus_epi32((__m256i)UnclampedByte(r), alpha ? (__m256i)UnclampedByte(a) : _mm256_setzero_si256());
  // Per 128-bit half: b0-b3 g0-g3 r0-r3 a0-a3, bytes; transposed to b g r a of each pixel.
  const __m256i planar = _mm256_packus_epi16(bg, ra);
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                         9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return (v8u)_mm256_shuffle_epi8(planar, order);
}

// Channel bytes in place, 0xAARRGGBB, laid over what the write mask keeps of `old`, with the
// format's unused bits set.
SIMD_INLINE v8u KeepMasked(const MergeParams& mp, v8u packed, v8u old) {
  const v8u keep = Splat(mp.keepMask);
  return (old & keep) | (packed & ~keep) | Splat(mp.setMask);
}

// Blend factor pairs the kernels are built for, so that the factors are known when they are
// compiled; kAnyFactors reads them from MergeParams.
enum class Factors : uint8_t { kAnyFactors, kDestColorSrcColor, kSrcAlphaInvSrcAlpha };

inline Factors FactorsOf(const MergeParams& mp) {
  if (mp.srcBlend == D3DBLEND_DESTCOLOR && mp.destBlend == D3DBLEND_SRCCOLOR) return Factors::kDestColorSrcColor;
  if (mp.srcBlend == D3DBLEND_SRCALPHA && mp.destBlend == D3DBLEND_INVSRCALPHA) return Factors::kSrcAlphaInvSrcAlpha;
  return Factors::kAnyFactors;
}

// The merged colour of eight lanes from their source colour `s` (saturated when blending, as the
// factors read it; unblended, the packing clamps): blended with what the buffer holds (`old`),
// packed, and the channels the write mask keeps taken from the buffer. An alpha the target keeps
// anyway is not computed.
template <Factors kFactors = Factors::kAnyFactors>
SIMD_INLINE v8u MergedColor(const MergeParams& mp, Rgba8 s, v8u old) {
  if (mp.blend) {
    const v8u m = Splat(255u);
    const v8f k = Splat(255.f);
    Rgba8 d;
    d.c[0] = ToFloat((old >> 16) & m) / k;
    d.c[1] = ToFloat((old >> 8) & m) / k;
    d.c[2] = ToFloat(old & m) / k;
    d.c[3] = mp.colorHasAlpha ? ToFloat(old >> 24) / k : Splat(1.f);
    DWORD src = mp.srcBlend, dest = mp.destBlend;
    if (kFactors == Factors::kDestColorSrcColor) src = D3DBLEND_DESTCOLOR, dest = D3DBLEND_SRCCOLOR;
    if (kFactors == Factors::kSrcAlphaInvSrcAlpha) src = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA;
    const Rgba8 fs = Factor(src, s, d), fd = Factor(dest, s, d);
    for (int c = 0; c < 4; ++c)
      if (c < 3 || mp.alphaWritten) s.c[c] = s.c[c] * fs.c[c] + d.c[c] * fd.c[c];
  }
  const v8u packed = PackBytes(s.c[0], s.c[1], s.c[2], s.c[3], mp.alphaWritten);
  return KeepMasked(mp, packed, old);
}

// The merged colour of the group at `i` from the batch's shaded colour (outColor[0]): saturated
// when blending, as the factors read it (unblended, the packing clamps), blended and packed.
template <Factors kFactors>
struct BatchColor {
  const MergeParams& mp;
  const PixelBatch& batch;
  int i;
  SIMD_INLINE v8u operator()(v8u old) const {
    Rgba8 s;
    for (int c = 0; c < 4; ++c) {
      const v8f v = Load(batch.outColor[0][c] + i);
      s.c[c] = mp.blend ? Saturate(v) : v;
    }
    return MergedColor<kFactors>(mp, s, old);
  }
};

// Lane l of the group at `i` is covered and not killed: bit l.
SIMD_INLINE uint32_t LiveLanes(const ShadeBuffer& sb, int i, int lanes) {
  // bools are one byte, 0 or 1; a batch holds whole quads, so a group has 8 lanes or 4.
  uint64_t coveredBytes = 0, killedBytes = 0;
  if (lanes == kLanes) {
    std::memcpy(&coveredBytes, sb.covered + i, 8);
    std::memcpy(&killedBytes, sb.batch.killed + i, 8);
  } else {
    uint32_t c, k;
    std::memcpy(&c, sb.covered + i, 4);
    std::memcpy(&k, sb.batch.killed + i, 4);
    coveredBytes = c, killedBytes = k;
  }
  // Lane l's byte to bit l: each byte times its power of two lands in the top byte.
  return (uint32_t)(((coveredBytes & ~killedBytes) * 0x0102040810204080ull) >> 56);
}

// Lane l of the group at `i` is covered: bit l (for batches no pixel shader or test has killed
// pixels of).
SIMD_INLINE uint32_t CoveredLanes(const ShadeBuffer& sb, int i, int lanes) {
  uint64_t coveredBytes = 0;
  std::memcpy(&coveredBytes, sb.covered + i, lanes == kLanes ? 8 : 4);
  return (uint32_t)((coveredBytes * 0x0102040810204080ull) >> 56);
}

SIMD_INLINE v8i LaneMask(uint32_t live) {
  const v8i laneBit = {1, 2, 4, 8, 16, 32, 64, 128};
  return (Splat((int32_t)live) & laneBit) != Splat(0);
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

// Where the group's pixels are written, and what they already hold.
struct Target {
  uint32_t* color;
  uint32_t* depth;  // null: no depth written
  int width, height;
};

// Four lanes' colour (and, kDepth, depth) to their offsets, each stored as soon as its offset
// is out of the vector: no offset waits in a register (or on the stack) for the other stores.
template <bool kDepth>
SIMD_INLINE void ScatterHalf(uint32_t* color, uint32_t* depth, __m128i at, __m128i c, __m128i z) {
  const uint32_t k0 = (uint32_t)_mm_cvtsi128_si32(at), k1 = (uint32_t)_mm_extract_epi32(at, 1);
  const uint32_t k2 = (uint32_t)_mm_extract_epi32(at, 2), k3 = (uint32_t)_mm_extract_epi32(at, 3);
  color[k0] = (uint32_t)_mm_cvtsi128_si32(c);
  color[k1] = (uint32_t)_mm_extract_epi32(c, 1);
  color[k2] = (uint32_t)_mm_extract_epi32(c, 2);
  color[k3] = (uint32_t)_mm_extract_epi32(c, 3);
  if (kDepth) {
    depth[k0] = (uint32_t)_mm_cvtsi128_si32(z);
    depth[k1] = (uint32_t)_mm_extract_epi32(z, 1);
    depth[k2] = (uint32_t)_mm_extract_epi32(z, 2);
    depth[k3] = (uint32_t)_mm_extract_epi32(z, 3);
  }
}
template <bool kDepth = true>
SIMD_INLINE void ScatterLanes(uint32_t* color, uint32_t* depth, v8u at, v8u c, v8u z) {
  ScatterHalf<kDepth>(color, depth, _mm256_castsi256_si128((__m256i)at), _mm256_castsi256_si128((__m256i)c),
                      _mm256_castsi256_si128((__m256i)z));
  ScatterHalf<kDepth>(color, depth, _mm256_extracti128_si256((__m256i)at, 1), _mm256_extracti128_si256((__m256i)c, 1),
                      _mm256_extracti128_si256((__m256i)z, 1));
}

// Writes the eight lanes from `i` of `sb` whose bits are set in `live` (lanes past `lanes` are
// never set): depth when the merge writes it, and the colour `shade(old)` gives for the pixels'
// current colours `old`. `shade` is a functor, so that kernels inline it.
// kLoose: the caller knows the buffer holds loose pixels (no quads to write as rows).
template <bool kLoose = false, class Shade>
SIMD_INLINE void MergeGroup(const MergeParams& mp, const ShadeBuffer& sb, int i, int lanes, uint32_t live,
                            const Target& t, const Shade& shade) {
  uint32_t* color = t.color;
  uint32_t* depth = mp.zWrite ? t.depth : nullptr;
  const int width = t.width;
  if (!kLoose && sb.quadLayout && !sb.perPixel && lanes == kLanes) {
    // Two whole quads inside the target at different places: read and write them as rows.
    const int x0 = sb.x[i], y0 = sb.y[i], x1 = sb.x[i + 4], y1 = sb.y[i + 4];
    if (x0 + 1 < width && y0 + 1 < t.height && x1 + 1 < width && y1 + 1 < t.height && (x0 != x1 || y0 != y1)) {
      const v8i liveMask = LaneMask(live);
      uint32_t* c0 = color + (size_t)y0 * width + x0;
      uint32_t* c1 = color + (size_t)y1 * width + x1;
      const v8u old = LoadQuads(c0, c1, width);  // whole rows: lanes not live keep what they hold
      StoreQuads(c0, c1, width, (v8u)Select(liveMask, (v8i)shade(old), (v8i)old));
      if (depth) {
        uint32_t* d0 = depth + (size_t)y0 * width + x0;
        uint32_t* d1 = depth + (size_t)y1 * width + x1;
        const v8u oldDepth = LoadQuads(d0, d1, width);
        StoreQuads(d0, d1, width, (v8u)Select(liveMask, (v8i)Load(sb.depth + i), (v8i)oldDepth));
      }
      return;
    }
  }
  // Eight lanes at any positions, one pixel at a time. The offsets are unsigned (pixels lie inside
  // the target), so that each lane's offset is an address index as it is extracted, with no sign
  // extension; the values are stored straight from their vectors. Lanes past `lanes` hold
  // whatever the buffer held: unsigned arithmetic wraps where signed would overflow, and their
  // offsets are never used.
  const v8u at = (v8u)Load(sb.y + i) * Splat((uint32_t)width) + (v8u)Load(sb.x + i);
  // What the pixels hold, read only where the colour depends on it.
  const bool readsTarget = ReadsTarget(mp);
  if (live == 0xFFu) {  // the common case: every lane, no loop over bits
    const v8u old = readsTarget ? (v8u)_mm256_i32gather_epi32(reinterpret_cast<const int*>(color), (__m256i)at, 4)
                                : Splat(0u);
    const v8u merged = shade(old);
    if (depth) {
      ScatterLanes(color, depth, at, merged, Load(sb.depth + i));
    } else {
      ScatterLanes<false>(color, nullptr, at, merged, merged);
    }
    return;
  }
  const v8u old = readsTarget ? (v8u)_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(color),
                                                                 (__m256i)at, (__m256i)LaneMask(live), 4)
                              : Splat(0u);
  const v8u merged = shade(old);
  uint32_t rest = live;
  if ((live & 0x0Fu) == 0x0Fu) {  // the first four whole (a batch's last loose lanes, a lone quad)
    const __m128i lowAt = _mm256_castsi256_si128((__m256i)at), lowColor = _mm256_castsi256_si128((__m256i)merged);
    if (depth) {
      ScatterHalf<true>(color, depth, lowAt, lowColor, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sb.depth + i)));
    } else {
      ScatterHalf<false>(color, nullptr, lowAt, lowColor, lowColor);
    }
    rest &= 0xF0u;
  }
  if (!rest) return;
  alignas(32) uint32_t out[kLanes];
  alignas(32) uint32_t where[kLanes];
  Store(where, at);
  Store(out, merged);
  for (; rest; rest &= rest - 1) {
    const int l = __builtin_ctz(rest);
    if (depth) depth[where[l]] = sb.depth[i + l];
    color[where[l]] = out[l];
  }
}

// Merges the groups of a buffer whose pixels shaded nothing kills, `shadeAt(i)` giving the functor
// for the group at i: loose pixels fill the buffer from lane 0 up, all covered, so every group
// but the last is whole and needs no coverage read; quads carry their coverage.
template <class ShadeAt>
SIMD_INLINE void MergeCoveredGroups(const MergeParams& mp, const ShadeBuffer& sb, const Target& t, const ShadeAt& shadeAt) {
  if (sb.perPixel) {
    const int n = sb.pixels;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) MergeGroup<true>(mp, sb, i, kLanes, 0xFFu, t, shadeAt(i));
    if (i < n) MergeGroup<true>(mp, sb, i, n - i, (1u << (n - i)) - 1, t, shadeAt(i));
    return;
  }
  const int n = 4 * sb.quads;
  for (int i = 0; i < n; i += kLanes) {
    const int lanes = n - i < kLanes ? n - i : kLanes;
    const uint32_t live = CoveredLanes(sb, i, lanes);
    if (live) MergeGroup(mp, sb, i, lanes, live, t, shadeAt(i));
  }
}

}  // namespace d3d9sw::merging

namespace d3d9sw {

struct PreparedMerge {
  merging::MergeParams params;
};

}  // namespace d3d9sw
