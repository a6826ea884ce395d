// triangle_setup_x86.cpp - triangle setup on x86-64 vectors (AVX2): snapping, edges, box and
// tile rectangle of several coordinates at once, and the block rasterizer's edges four lanes at a
// time. The same integers and floats as triangle_setup.cpp's scalar setup, which draws where the
// plan does not choose this one. Built for x86-64 only.
#include <climits>
#include <cstddef>
#include <immintrin.h>

#include "renderer_impl.h"

namespace d3d9sw {

// What the vector setup clips boxes and tile rectangles with, for one draw state:
// (left, top, -, -) and (-, -, right - 1, bottom - 1), and (-, -, tilesX - 1, tilesY - 1).
struct Renderer::Impl::VectorClip {
  __m128i least, most, tiles;
  int tilesX, tilesY;
};

// Snapping, edges and box of SetUpTriangle in vector registers, for coordinates below 2^22
// pixels (subpixels fit 32 bits, their differences too): the same integers, so the same record.
// Larger or NaN coordinates go to SetUpTriangle. Writes the tile rectangle too.
SIMD_TARGET bool Renderer::Impl::SetUpTriangleVector(const PendingTriangle& p, TriangleRecord& t, Deferred& d,
                                                     uint32_t depthMax, uint32_t& zMinDepth, TileRect& rect,
                                                     const VectorClip& clip) {
  const float* base = VertexBase(p);
  const float* v[3] = {base + p.v[0], base + p.v[1], base + p.v[2]};
  // x, y, z, 1 / w of each vertex; x and y of vertices 0, 1, 2, 0.
  const __m128 r0 = _mm_loadu_ps(v[0]), r1 = _mm_loadu_ps(v[1]), r2 = _mm_loadu_ps(v[2]);
  const __m128 lo01 = _mm_unpacklo_ps(r0, r1), lo20 = _mm_unpacklo_ps(r2, r0);
  const __m256d xs = _mm256_mul_pd(_mm256_cvtps_pd(_mm_movelh_ps(lo01, lo20)), _mm256_set1_pd(kSubpixel));
  const __m256d ys = _mm256_mul_pd(_mm256_cvtps_pd(_mm_movehl_ps(lo20, lo01)), _mm256_set1_pd(kSubpixel));
  const __m256d sign = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(0x1p30);
  const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, xs), limit, _CMP_LT_OQ),
                                        _mm256_cmp_pd(_mm256_andnot_pd(sign, ys), limit, _CMP_LT_OQ));
  if (_mm256_movemask_pd(inRange) != 0xF) {
    if (!SetUpTriangle(p, t, d, depthMax, zMinDepth)) return false;
    rect = {(uint16_t)(std::max(0, t.minX) / kTileSize), (uint16_t)(std::max(0, t.minY) / kTileSize),
            (uint16_t)std::min(clip.tilesX - 1, std::max(0, t.maxX) / kTileSize),
            (uint16_t)std::min(clip.tilesY - 1, std::max(0, t.maxY) / kTileSize)};
    return true;
  }
  // RoundHalfAway: add a half of the value's sign, truncate.
  const __m256d half = _mm256_set1_pd(0.5);
  __m128i X = _mm256_cvttpd_epi32(_mm256_add_pd(xs, _mm256_or_pd(_mm256_and_pd(xs, sign), half)));
  __m128i Y = _mm256_cvttpd_epi32(_mm256_add_pd(ys, _mm256_or_pd(_mm256_and_pd(ys, sign), half)));
  // Edge i runs from vertex i to vertex i + 1: lane i of next - this.
  __m128i dX = _mm_sub_epi32(_mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
  __m128i dY = _mm_sub_epi32(_mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
  // (X1 - X0)(Y2 - Y0) - (X2 - X0)(Y1 - Y0), with X2 - X0 = -dX2.
  const int64_t area = (int64_t)_mm_extract_epi32(dX, 2) * _mm_extract_epi32(dY, 0) -
                       (int64_t)_mm_extract_epi32(dX, 0) * _mm_extract_epi32(dY, 2);
  if (area == 0) return false;
  d.swapped = area < 0;
  d.snappedInVectors = true;
  if (d.swapped) {
    std::swap(v[1], v[2]);
    X = _mm_shuffle_epi32(X, _MM_SHUFFLE(3, 1, 2, 0));
    Y = _mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 1, 2, 0));
    dX = _mm_sub_epi32(_mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
    dY = _mm_sub_epi32(_mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
  }
  {
    // A = -256 dy, B = 256 dx, C = dy X - dx Y (exact 64-bit products of 32-bit values), bias 1
    // off the top and left edges. Each store's fourth lane lands on the next array, which the
    // following store writes: the record's arrays lie back to back.
    static_assert(offsetof(TriangleRecord, B) == offsetof(TriangleRecord, A) + 24 &&
                      offsetof(TriangleRecord, C) == offsetof(TriangleRecord, B) + 24 &&
                      offsetof(TriangleRecord, bias) == offsetof(TriangleRecord, C) + 24 &&
                      offsetof(TriangleRecord, minX) == offsetof(TriangleRecord, bias) + 24 &&
                      offsetof(TriangleRecord, maxY) == offsetof(TriangleRecord, minX) + 12,
                  "the stores below rely on the record's layout");
    const __m256i dx = _mm256_cvtepi32_epi64(dX), dy = _mm256_cvtepi32_epi64(dY);
    const __m256i x = _mm256_cvtepi32_epi64(X), y = _mm256_cvtepi32_epi64(Y);
    const __m256i a = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_slli_epi64(dy, kSubpixelBits));
    const __m256i b = _mm256_slli_epi64(dx, kSubpixelBits);
    const __m256i c = _mm256_sub_epi64(_mm256_mul_epi32(dy, x), _mm256_mul_epi32(dx, y));
    const __m128i zero = _mm_setzero_si128();
    const __m128i topLeft = _mm_or_si128(_mm_cmplt_epi32(dY, zero),
                                         _mm_and_si128(_mm_cmpeq_epi32(dY, zero), _mm_cmpgt_epi32(dX, zero)));
    const __m256i bias = _mm256_cvtepi32_epi64(_mm_add_epi32(topLeft, _mm_set1_epi32(1)));
    _mm256_storeu_si256((__m256i*)t.A, a);
    _mm256_storeu_si256((__m256i*)t.B, b);
    _mm256_storeu_si256((__m256i*)t.C, c);
    _mm256_storeu_si256((__m256i*)t.bias, bias);
  }
  // Least and greatest X and Y, as (minX, minY, maxX, maxY) in subpixels.
  const __m128i xy = _mm_unpacklo_epi32(X, Y), xy2 = _mm_unpackhi_epi32(X, Y);  // lanes 0, 1 and 2, 0
  __m128i least = _mm_min_epi32(xy, xy2), most = _mm_max_epi32(xy, xy2);
  least = _mm_min_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  most = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
  // Pixels: ceilings of the least (negate, shift, negate), floors of the greatest; then clipped.
  const __m128i ceilFloor = _mm_setr_epi32(-1, -1, 1, 1);
  __m128i box = _mm_sign_epi32(_mm_srai_epi32(_mm_sign_epi32(_mm_unpacklo_epi64(least, most), ceilFloor), kSubpixelBits),
                               ceilFloor);
  box = _mm_min_epi32(_mm_max_epi32(box, clip.least), clip.most);
  _mm_storeu_si128((__m128i*)&t.minX, box);
  if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, _mm_shuffle_epi32(box, _MM_SHUFFLE(1, 0, 3, 2))))) & 3)
    return false;
  {
    __m128i tiles = _mm_srai_epi32(_mm_max_epi32(box, _mm_setzero_si128()), kTileShift);
    tiles = _mm_min_epi32(tiles, clip.tiles);
    _mm_storel_epi64((__m128i*)&rect, _mm_packus_epi32(tiles, tiles));
  }
  const int dx0 = _mm_extract_epi32(dX, 0), dy0 = _mm_extract_epi32(dY, 0);
  const int dx2 = _mm_extract_epi32(dX, 2), dy2 = _mm_extract_epi32(dY, 2);
  SetUpDepth(p, v, _mm_cvtsi128_si32(X), _mm_cvtsi128_si32(Y), dx0, dy0, -(int64_t)dx2, -(int64_t)dy2, t, d,
             depthMax, zMinDepth);
  return true;
}

// FinishSetUp's block edges, four lanes at once, for triangles the vector setup snapped: their
// A / 256 and B / 256 fit 32 bits, which 32 x 32 -> 64-bit products take. The same integers
// as the scalar loop (which stops at the first edge out of reach: blockEdges false either way,
// and then nothing reads the edges).
SIMD_KERNEL void BlockEdgesVector(TriangleRecord& t) {
  static_assert(offsetof(TriangleRecord, B) == offsetof(TriangleRecord, A) + 24 &&
                    offsetof(TriangleRecord, C) == offsetof(TriangleRecord, B) + 24 &&
                    offsetof(TriangleRecord, bias) == offsetof(TriangleRecord, C) + 24 &&
                    offsetof(TriangleRecord, eb) == offsetof(TriangleRecord, ea) + 12 &&
                    offsetof(TriangleRecord, ec) == offsetof(TriangleRecord, eb) + 12 &&
                    offsetof(TriangleRecord, blockEdges) == offsetof(TriangleRecord, ec) + 12 &&
                    offsetof(TriangleRecord, blockEdges) + 4 <= sizeof(TriangleRecord),
                "the loads and stores below rely on the record's layout");
  // Lane e of each: edge e (a fourth lane reads the next array and is never used).
  const __m256i A = _mm256_loadu_si256((const __m256i*)t.A), B = _mm256_loadu_si256((const __m256i*)t.B);
  const __m256i C = _mm256_loadu_si256((const __m256i*)t.C), bias = _mm256_loadu_si256((const __m256i*)t.bias);
  // a and b in each lane's low 32 bits (A and B are whole multiples of 256), which is all the
  // products read.
  const __m256i a = _mm256_srli_epi64(A, kSubpixelBits), b = _mm256_srli_epi64(B, kSubpixelBits);
  // floor((C - bias) / 256): a 64-bit arithmetic shift, as a logical one with the sign copied in.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i n = _mm256_sub_epi64(C, bias);
  const __m256i floorC = _mm256_or_si256(_mm256_srli_epi64(n, kSubpixelBits),
                                         _mm256_slli_epi64(_mm256_cmpgt_epi64(zero, n), 64 - kSubpixelBits));
  const __m256i c = _mm256_add_epi64(_mm256_add_epi64(floorC, _mm256_mul_epi32(a, _mm256_set1_epi64x(t.minX))),
                                     _mm256_mul_epi32(b, _mm256_set1_epi64x(t.minY)));
  const __m256i cSign = _mm256_cmpgt_epi64(zero, c);
  const __m256i reach = _mm256_add_epi64(
      _mm256_add_epi64(_mm256_mul_epu32(_mm256_abs_epi32(a), _mm256_set1_epi64x((int64_t)t.maxX - t.minX + 8)),
                       _mm256_mul_epu32(_mm256_abs_epi32(b), _mm256_set1_epi64x((int64_t)t.maxY - t.minY + 4))),
      _mm256_sub_epi64(_mm256_xor_si256(c, cSign), cSign));
  const bool inReach =
      (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(int64_t(1) << 30), reach))) & 7) == 7;
  if (inReach) {
    // Low 32 bits of each lane; each store's fourth value lands on the next array, which the
    // following store writes (the last on blockEdges, written after).
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    _mm_storeu_si128((__m128i*)t.ea, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(a, low)));
    _mm_storeu_si128((__m128i*)t.eb, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, low)));
    _mm_storeu_si128((__m128i*)t.ec, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(c, low)));
  }
  t.blockEdges = inReach;
}

SIMD_KERNEL void Renderer::Impl::SetUpVectorRun(int first, int end, int tilesX, int tilesY, uint32_t depthMax) {
  VectorClip clip{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setr_epi32(INT32_MAX, INT32_MAX, tilesX - 1, tilesY - 1),
                  tilesX, tilesY};
  const DrawState* clipState = nullptr;
  for (int i = first; i < end; ++i) {
    const PendingTriangle& p = pendingTriangles[i];
    if (p.state != clipState) {  // runs of triangles share their draw's state
      clipState = p.state;
      const RECT& r = p.state->clip;
      clip.least = _mm_setr_epi32(r.left, r.top, INT32_MIN, INT32_MIN);
      clip.most = _mm_setr_epi32(INT32_MAX, INT32_MAX, r.right - 1, r.bottom - 1);
    }
    if (!SetUpTriangleVector(p, triangles[i], deferred[i], depthMax, zMinDepth[i], tileRects[i], clip))
      tileRects[i] = {1, 1, 0, 0};
  }
}

}  // namespace d3d9sw
