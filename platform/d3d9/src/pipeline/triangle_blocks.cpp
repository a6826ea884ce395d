// triangle_blocks.cpp - see triangle_blocks.h. Coverage comes from the 32-bit block edges; depth,
// 1 / w and the attributes are evaluated per pixel with EvaluatePlane's expression, so that this
// loop and the general one give the same bits. Pixels shaded one at a time are packed first and
// their attributes interpolated afterwards, eight covered pixels at a time.
#include "triangle_blocks.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "simd_x86.h"

namespace d3d9sw {
namespace {

using namespace simd;

typedef uint32_t v4u __attribute__((vector_size(16)));

// Lane order: quad 0 then quad 1, each top-left, top-right, bottom-left, bottom-right.
const v8i kLaneX = {0, 1, 0, 1, 2, 3, 2, 3};
const v8i kLaneY = {0, 0, 1, 1, 0, 0, 1, 1};

// Stored depths of the block, in lane order.
SIMD_INLINE v8u LoadDepths(const uint32_t* row0, const uint32_t* row1) {
  v4u a, b;
  std::memcpy(&a, row0, sizeof a);
  std::memcpy(&b, row1, sizeof b);
  return __builtin_shufflevector(a, b, 0, 1, 4, 5, 2, 3, 6, 7);
}

// Writes the block's depths `d` (lane order) where `pass` is set, and nothing else: the lanes
// outside may belong to another thread's tile. Masked stores are slow on some processors (dozens
// of micro-ops on AMD's before Zen 4), so StoreDepthsWithin is used where it can be.
SIMD_INLINE void StoreDepths(uint32_t* row0, uint32_t* row1, v8u d, v8i pass) {
  typedef int32_t v4i __attribute__((vector_size(16)));
  const v4i m0 = __builtin_shufflevector(pass, pass, 0, 1, 4, 5), m1 = __builtin_shufflevector(pass, pass, 2, 3, 6, 7);
  const v4u d0 = __builtin_shufflevector(d, d, 0, 1, 4, 5), d1 = __builtin_shufflevector(d, d, 2, 3, 6, 7);
  _mm_maskstore_epi32(reinterpret_cast<int*>(row0), (__m128i)m0, (__m128i)d0);
  _mm_maskstore_epi32(reinterpret_cast<int*>(row1), (__m128i)m1, (__m128i)d1);
}

// StoreDepths for a block whose eight pixels all lie in this thread's tile or in no tile (beyond
// the target's right or bottom edge, not in the next row): the lanes that fail write back what
// `stored` read there, which nobody else can have changed.
SIMD_INLINE void StoreDepthsWithin(uint32_t* row0, uint32_t* row1, v8u d, v8u stored, v8i pass) {
  const v8u merged = (v8u)Select(pass, (v8i)d, (v8i)stored);
  const v4u d0 = __builtin_shufflevector(merged, merged, 0, 1, 4, 5), d1 = __builtin_shufflevector(merged, merged, 2, 3, 6, 7);
  std::memcpy(row0, &d0, sizeof d0);
  std::memcpy(row1, &d1, sizeof d1);
}

// QuantizeDepth for buffers of up to 24 bits: (0, 1) scaled and rounded, 0 below (and NaN), the
// maximum from 1 up.
struct DepthScale {
  v8f scale;
  v8i max;
};
SIMD_INLINE v8u Quantize(v8f z, const DepthScale& d) {
  // Saturate takes NaN and everything below 0 to 0, which the rounding keeps at 0.
  const v8u q = (v8u)ToInt(Saturate(z) * d.scale + Splat(0.5f));
  return (v8u)Select(z >= Splat(1.f), d.max, (v8i)q);
}

// kAnyDepthFunc: the function is read from the state at each block.
constexpr DWORD kAnyDepthFunc = 0;

template <DWORD kFunc>
SIMD_INLINE v8i DepthPasses(DWORD func, v8u incoming, v8u stored) {
  switch (kFunc == kAnyDepthFunc ? func : kFunc) {
    case D3DCMP_NEVER: return Splat(0);
    case D3DCMP_LESS: return (v8i)(incoming < stored);
    case D3DCMP_EQUAL: return (v8i)(incoming == stored);
    case D3DCMP_LESSEQUAL: return (v8i)(incoming <= stored);
    case D3DCMP_GREATER: return (v8i)(incoming > stored);
    case D3DCMP_NOTEQUAL: return (v8i)(incoming != stored);
    case D3DCMP_GREATEREQUAL: return (v8i)(incoming >= stored);
    default: return Splat(-1);
  }
}

typedef int8_t v8c __attribute__((vector_size(8)));

SIMD_INLINE v8i SwapQuads(v8i v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3); }

// Lane l's sign as bit l.
SIMD_INLINE uint32_t SignBits(v8i v) { return (uint32_t)__builtin_ia32_movmskps256((v8f)v); }

// Bit l set as an all-ones lane l.
SIMD_INLINE v8i LaneMask(uint32_t bits) {
  const v8i bit = {1, 2, 4, 8, 16, 32, 64, 128};
  return (Splat((int32_t)bits) & bit) != Splat(0);
}

// The lanes of a block's columns from c on, and up to c (kLaneX: columns 0 and 1 are lanes 0-3,
// columns 2 and 3 lanes 4-7).
constexpr uint32_t kFromColumn[4] = {0xFF, 0xFA, 0xF0, 0xA0};
constexpr uint32_t kToColumn[4] = {0x05, 0x0F, 0x5F, 0xFF};

// For each 8-bit mask, the set lanes first, in order (the rest repeat lane 0): a vector
// permuted by it holds the covered pixels in its low lanes.
struct CompressTable {
  int32_t order[256][8];
  constexpr CompressTable() : order() {
    for (int m = 0; m < 256; ++m) {
      int n = 0;
      for (int l = 0; l < 8; ++l)
        if ((m >> l) & 1) order[m][n++] = l;
      while (n < 8) order[m][n++] = 0;
    }
  }
};
constexpr CompressTable kCompress;

SIMD_INLINE v8f Permute(v8f v, v8i order) {
#if defined(__clang__)
  return __builtin_ia32_permvarsf256(v, order);
#else
  return __builtin_shuffle(v, order);
#endif
}
SIMD_INLINE v8i Permute(v8i v, v8i order) { return (v8i)Permute((v8f)v, order); }

// Each attribute's value + d/dy * dy, the part of its plane that depends on the row.
SIMD_INLINE void RowParts(const v8f* value, const v8f* ddy, v8f dy, int count, v8f* rowPart) {
#pragma GCC unroll 4
  for (int k = 0; k < count; ++k) rowPart[k] = value[k] + ddy[k] * dy;
}

// What the packed pixels' attributes are interpolated from.
struct PackedPlanes {
  int count, firstDivided;  // attributes, and the flat colours before the divided ones
  float* const* dst;
  const v8f *value, *ddx, *ddy;
  v8f anchorX, anchorY, w0, dwdx, dwdy;
};

// Stores a group's values; kKeep: the lanes set in `keep` keep what they hold.
template <bool kKeep>
SIMD_INLINE void Put(float* to, v8f v, v8i keep) {
  Store(to, kKeep ? Select(keep, Load(to), v) : v);
}

// kAnyCount: the number of attributes is read from the planes; otherwise it is this many, all
// divided by w, and the loop over them is unrolled.
constexpr int kAnyCount = -1;

// The attributes of the packed pixels of the group at `i`, from their positions. Each lane takes
// EvaluatePlane's steps, as the block loop does. kKeep: the lanes set in `keep` hold an earlier
// triangle's pixels and keep their values.
template <bool kKeep, int kCount>
SIMD_INLINE void InterpolateGroup(ShadeBuffer& sb, int i, const PackedPlanes& p, v8i keep) {
  const v8f dx = ToFloat(Load(sb.x + i)) - p.anchorX, dy = ToFloat(Load(sb.y + i)) - p.anchorY;
  const v8f w = Splat(1.f) / ((p.w0 + p.dwdy * dy) + p.dwdx * dx);
  if constexpr (kCount != kAnyCount) {
    // The plane pointers in locals: read from `p`, the compiler would read them again after each
    // store, which could change them as far as it knows.
    const v8f *value = p.value, *ddx = p.ddx, *ddy = p.ddy;
    float* const* dst = p.dst;
#pragma GCC unroll 40
    for (int k = 0; k < kCount; ++k) Put<kKeep>(dst[k] + i, ((value[k] + ddy[k] * dy) + ddx[k] * dx) * w, keep);
    return;
  }
  int k = 0;
  for (; k < p.firstDivided; ++k) Put<kKeep>(p.dst[k] + i, (p.value[k] + p.ddy[k] * dy) + p.ddx[k] * dx, keep);
#pragma GCC unroll 2
  for (; k < p.count; ++k) Put<kKeep>(p.dst[k] + i, ((p.value[k] + p.ddy[k] * dy) + p.ddx[k] * dx) * w, keep);
}

// The attributes of the packed pixels from `from` to the buffer's end, eight at a time: whole
// groups of covered pixels, rather than blocks with empty lanes. Groups stay inside the batch.
template <int kCount>
SIMD_KERNEL void InterpolatePacked(ShadeBuffer& sb, int from, const PackedPlanes& p) {
  int i = from & ~(kLanes - 1);
  if (i < from && i < sb.pixels) {  // a group begun by an earlier triangle in the buffer
    const v8i lane = {0, 1, 2, 3, 4, 5, 6, 7};
    InterpolateGroup<true, kCount>(sb, i, p, lane < Splat(from - i));
    i += kLanes;
  }
  for (; i < sb.pixels; i += kLanes) InterpolateGroup<false, kCount>(sb, i, p, Splat(0));
}

// InterpolatePacked for each count of divided attributes up to kUnrolledCounts - 1 (the demo's
// draws have 5 to 17).
using InterpolateFn = void (*)(ShadeBuffer&, int, const PackedPlanes&);
constexpr int kUnrolledCounts = 21;
template <int... kCounts>
constexpr std::array<InterpolateFn, sizeof...(kCounts)> InterpolateTable(std::integer_sequence<int, kCounts...>) {
  return {&InterpolatePacked<kCounts>...};
}
constexpr std::array<InterpolateFn, kUnrolledCounts> kInterpolateUnrolled =
    InterpolateTable(std::make_integer_sequence<int, kUnrolledCounts>{});

// kDepthTested: the demo's case, known when compiled: a depth buffer, the depth test on, packed
// pixels writing their depth at once, no pixel position read by the shader.
template <DWORD kFunc, bool kPerPixel, bool kDepthTested = false>
SIMD_KERNEL void Rasterize(const TriangleRecord& t, const float* planes, int x0, int y0, int x1, int y1,
                           const BlockTarget& target) {
  const DrawState& st = *t.state;
  ShadeBuffer& sb = *target.sb;
  const int count = t.use->count;
  uint32_t* depth = target.depth;
  constexpr bool perPixel = kPerPixel;  // a constant: each loop keeps only its own work
  const bool zTest = kDepthTested || (depth && st.rs[D3DRS_ZENABLE]);
  const bool zWriteNow = kDepthTested || (zTest && perPixel && target.writeDepthNow && st.rs[D3DRS_ZWRITEENABLE]);
  const DWORD zFunc = st.rs[D3DRS_ZFUNC];
  const DepthScale depthScale{Splat((float)target.depthMax), Splat((int32_t)target.depthMax)};
  const int width = target.width;
  // Flat-shaded colours come first in the list and are not divided by w.
  int firstDivided = 0;
  float* dst[kMaxAttributes];
  // Each attribute's plane (value at the anchor, d/dx, d/dy), in every lane.
  v8f value[kMaxAttributes], ddx[kMaxAttributes], ddy[kMaxAttributes];
  // The colour and texture rows follow one another in the batch, attribute k at row k.
  static_assert(offsetof(PixelBatch, tex) == offsetof(PixelBatch, color) + sizeof(PixelBatch::color));
  char* const rows = reinterpret_cast<char*>(&sb.batch) + offsetof(PixelBatch, color);
  auto splatPlanes = [&]() SIMD_TARGET {
    for (int j = 0; j < count; ++j) {
      const int k = t.use->index[j];
      dst[j] = reinterpret_cast<float*>(rows + (size_t)k * kPixelBatch * sizeof(float));
      value[j] = Splat(planes[3 * j]);
      ddx[j] = Splat(planes[3 * j + 1]);
      ddy[j] = Splat(planes[3 * j + 2]);
    }
  };
  // Packed pixels need the planes only once some pass (a visit of a back face that the depth
  // test rejects everywhere never does); quads need them at every row.
  bool planesReady = !perPixel;
  if (!perPixel) splatPlanes();
  if (t.flatColors)
    while (firstDivided < count && t.use->index[firstDivided] < kAttrTex0) ++firstDivided;
  // Edge values of the current block, lane by lane; stepped a block right, a row pair down.
  const int bx0 = x0 & ~3, lastBx = x1 & ~3;
  // The box cuts the lanes of a row's first and last block only.
  const uint32_t firstColumns = kFromColumn[x0 - bx0], lastColumns = kToColumn[x1 - lastBx];
  // Each row pair steps the edges across all of its blocks; the step to the next row pair's first
  // block undoes that (in the same wrapping arithmetic, so exactly), and nothing is kept per row.
  const uint32_t blocks = (uint32_t)(lastBx - bx0) / 4 + 1;
  v8i edge[3], blockStep[3], nextRow[3];
  for (int e = 0; e < 3; ++e) {
    edge[e] = Splat(t.ec[e] + t.ea[e] * (bx0 - t.minX) + t.eb[e] * ((y0 & ~1) - t.minY)) +
              Splat(t.ea[e]) * kLaneX + Splat(t.eb[e]) * kLaneY;
    blockStep[e] = Splat(4 * t.ea[e]);
    nextRow[e] = Splat((int32_t)((uint32_t)(2 * t.eb[e]) - blocks * (uint32_t)(4 * t.ea[e])));
  }
  // The record's planes in locals: the buffer stores below could alias it, as far as the compiler
  // knows, which would reload every field at every block.
  const v8f face = Splat(t.face);
  const v8f anchorX = Splat(t.x0), anchorY = Splat(t.y0);
  const v8f z0 = Splat(t.z0), dzdx = Splat(t.dzdx), dzdy = Splat(t.dzdy);
  const v8f w0 = Splat(t.w0), dwdx = Splat(t.dwdx), dwdy = Splat(t.dwdy);
  const bool position = !kDepthTested && t.use->position;
  const PackedPlanes planeSet{count, firstDivided, dst, value, ddx, ddy, anchorX, anchorY, w0, dwdx, dwdy};
  const InterpolateFn interpolatePacked =
      firstDivided == 0 && count < kUnrolledCounts ? kInterpolateUnrolled[count] : &InterpolatePacked<kAnyCount>;
  int interpolated = sb.pixels;  // packed pixels below this have their attributes
  // sb.pixels in a register: kept in the buffer, every block's count would wait for the store of
  // the block before (the compiler cannot tell the buffer's arrays from its count).
  int pixels = sb.pixels;
  v8f rowPart[kMaxAttributes];  // each attribute's value + d/dy * dy, for the two rows
  for (int by = y0 & ~1; by <= y1; by += 2) {
    // Lanes of the rows inside the box (kLaneY: the top row is lanes 0, 1, 4, 5).
    const uint32_t rowBits = (by >= y0 ? 0x33u : 0u) | (by + 1 <= y1 ? 0xCCu : 0u);
    const v8i py = Splat(by) + kLaneY;
    const v8f fpy = ToFloat(py), dy = fpy - anchorY;
    const v8f rowZ = z0 + dzdy * dy, rowW = w0 + dwdy * dy;
    bool rowReady = false;
    // The block at bx, whose lanes `bits` the edges and the box let in.
    auto visit = [&](int bx, uint32_t bits) SIMD_TARGET __attribute__((always_inline)) {
      v8i px = Splat(bx) + kLaneX;
      v8u dq = Splat(0u);
      if (kDepthTested || depth) {
        dq = Quantize(rowZ + dzdx * (ToFloat(px) - anchorX), depthScale);
        if (zTest) {
          uint32_t* row = depth + (size_t)by * width + bx;
          const v8u stored = LoadDepths(row, row + width);
          bits &= SignBits(DepthPasses<kFunc>(zFunc, dq, stored));
          if (!bits) return;
          if (zWriteNow) {
            // Tiles start at multiples of four columns and two rows, so a block inside the row
            // lies in one tile; past the row's end, its lanes would reach into the next row.
            if (bx + 4 <= width)
              StoreDepthsWithin(row, row + width, dq, stored, LaneMask(bits));
            else
              StoreDepths(row, row + width, dq, LaneMask(bits));
          }
        }
      }
      if constexpr (perPixel) {  // only the covered pixels go into the buffer, packed; attributes later
        const v8i order = Load(kCompress.order[bits]);
        const int base = pixels;
        pixels += __builtin_popcount(bits);
        Store(sb.x + base, Permute(px, order));
        Store(sb.y + base, Permute(py, order));
        Store(sb.depth + base, (v8u)Permute((v8i)dq, order));
        if (position) {
          Store(sb.batch.position[0] + base, Permute(ToFloat(px), order));
          Store(sb.batch.position[1] + base, Permute(fpy, order));
          Store(sb.batch.face + base, face);
        }
        std::memset(sb.covered + base, 1, kLanes);
        if (pixels > kPixelBatch - kLanes) {
          sb.pixels = pixels;
          if (!planesReady) splatPlanes(), planesReady = true;
          interpolatePacked(sb, interpolated, planeSet);
          target.flush(target.context);
          interpolated = pixels = sb.pixels;
        }
        return;
      }
      v8i inside = LaneMask(bits);
      const bool left4 = (bits & 0x0F) != 0, right4 = (bits & 0xF0) != 0;
      if (!left4) {  // the right quad alone: move it to the low lanes, which are stored first
        inside = SwapQuads(inside);
        px = SwapQuads(px);
        dq = (v8u)SwapQuads((v8i)dq);
      }
      if (!rowReady) {
        RowParts(value, ddy, dy, count, rowPart);
        rowReady = true;
      }
      // Whole vectors go into the buffer; with one quad, the high lanes are overwritten by the
      // next quad or never read. The buffer is flushed before a block could run past its end.
      const int base = 4 * sb.quads;
      sb.quads += left4 && right4 ? 2 : 1;
      const v8f fpx = ToFloat(px), dx = fpx - anchorX;
      const v8f w = Splat(1.f) / (rowW + dwdx * dx);
      int k = 0;
      for (; k < firstDivided; ++k) Store(dst[k] + base, rowPart[k] + ddx[k] * dx);
#pragma GCC unroll 2
      for (; k < count; ++k) Store(dst[k] + base, (rowPart[k] + ddx[k] * dx) * w);
      Store(sb.x + base, px);
      Store(sb.y + base, py);
      Store(sb.depth + base, dq);
      if (position) {
        Store(sb.batch.position[0] + base, fpx);
        Store(sb.batch.position[1] + base, fpy);
        Store(sb.batch.face + base, face);
      }
      v8c covered = __builtin_convertvector(inside & Splat(1), v8c);
      std::memcpy(sb.covered + base, &covered, sizeof covered);
      if (sb.quads > kQuadsPerBatch - 2) target.flush(target.context);
    };
    // The box's columns cut the first and last blocks only: the blocks before the last go
    // through a loop of their own, which tests no column.
    uint32_t boxBits = rowBits & firstColumns;
    int bx = bx0;
    for (; bx < lastBx; bx += 4, boxBits = rowBits) {
      // A lane is inside when no edge value is negative: the sign of their OR.
      const uint32_t bits = ~SignBits(edge[0] | edge[1] | edge[2]) & boxBits;
      for (int e = 0; e < 3; ++e) edge[e] += blockStep[e];
      if (bits) visit(bx, bits);
    }
    const uint32_t bits = ~SignBits(edge[0] | edge[1] | edge[2]) & boxBits & lastColumns;
    for (int e = 0; e < 3; ++e) edge[e] += blockStep[e];
    if (bits) visit(bx, bits);
    for (int e = 0; e < 3; ++e) edge[e] += nextRow[e];
  }
  if constexpr (perPixel) {
    sb.pixels = pixels;
    if (sb.pixels > interpolated) {
      if (!planesReady) splatPlanes();
      interpolatePacked(sb, interpolated, planeSet);
    }
  }
}

}  // namespace

bool RasterizeTriangleBlocks(const TriangleRecord& t, const float* planes, int x0, int y0, int x1,
                             int y1, const BlockTarget& target) {
  // Late depth and stencil (shader depth, stencil test) and per-pixel fog, which reads each
  // pixel's depth, stay with the general loop.
  if (!t.blockEdges || target.depthMax > 0xFFFFFFu || t.state->lateDepthStencil ||
      t.state->fogMode == DrawState::kFogTable)
    return false;
  target.sb->perPixel = t.use->perPixel;
  // The demo's depth functions get loops of their own, free of the per-block choice.
  const bool perPixel = t.use->perPixel;
  const DWORD* rs = t.state->rs;
  const bool depthTested = perPixel && target.depth && rs[D3DRS_ZENABLE] && target.writeDepthNow &&
                           rs[D3DRS_ZWRITEENABLE] && !t.use->position;
  if (depthTested && rs[D3DRS_ZFUNC] == D3DCMP_LESSEQUAL) {
    Rasterize<D3DCMP_LESSEQUAL, true, true>(t, planes, x0, y0, x1, y1, target);
    return true;
  }
  switch (rs[D3DRS_ZFUNC]) {
    case D3DCMP_LESS:
      (perPixel ? Rasterize<D3DCMP_LESS, true> : Rasterize<D3DCMP_LESS, false>)(t, planes, x0, y0, x1, y1, target);
      break;
    case D3DCMP_LESSEQUAL:
      (perPixel ? Rasterize<D3DCMP_LESSEQUAL, true> : Rasterize<D3DCMP_LESSEQUAL, false>)(t, planes, x0, y0, x1, y1,
                                                                                        target);
      break;
    default:
      (perPixel ? Rasterize<kAnyDepthFunc, true> : Rasterize<kAnyDepthFunc, false>)(t, planes, x0, y0, x1, y1, target);
      break;
  }
  return true;
}

}  // namespace d3d9sw
