// vertex_kernels_x86.cpp - see vertex_kernels.h: the kernels on AVX2 gathers and vectors.
#include "vertex_kernels.h"

#include <cstddef>
#include <cstring>

#include "simd_x86.h"

namespace d3d9sw {

using namespace simd;

SIMD_KERNEL void GatherFloats(const uint8_t* p, int stride, int count, float* out) {
  const __m256i step = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
  int i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_ps(out + i, _mm256_i32gather_ps((const float*)(p + (size_t)i * stride), step, 1));
  for (; i < count; ++i) std::memcpy(&out[i], p + (size_t)i * stride, 4);
}

// Gathers the x, y, z and w columns of eight records kFloats apart, sets one code bit per failed
// clip test, then overrides codes for non-finite input or positions off screen.
SIMD_KERNEL void ProjectEight(const EightProjection& c, const ClipVertex* v, ProjectedVertex* out) {
  constexpr int kStride = (int)(sizeof(ClipVertex) / sizeof(float));
  static_assert(sizeof(ClipVertex) % sizeof(float) == 0 && offsetof(ClipVertex, pos) == 0);
  const v8i at = v8i{0, 1, 2, 3, 4, 5, 6, 7} * kStride;
  // Index scale 4 makes each lane's index a float offset from v[0].pos + k.
  auto column = [&](int k) SIMD_TARGET {
    return (v8f)_mm256_i32gather_ps(v[0].pos + k, (__m256i)at, 4);
  };
  const v8f x = column(0), y = column(1), z = column(2), w = column(3);
  const v8f zero = Splat(0.f);
  // x - x is 0 exactly for finite x.
  const v8i finite = ((x - x) == zero) & ((y - y) == zero) & ((z - z) == zero) & ((w - w) == zero);
  const v8i one = Splat(1);
  // Each test is written as the negation of value >= 0, so a NaN comparison also sets its bit; for
  // example, z = -0.5 with w = 1 sets bit 1.
  v8i code = (~(z >= zero) & one) | (~((w - z) >= zero) & Splat(2)) | (~((w - Splat(c.minW)) >= zero) & Splat(4)) |
             (~((Splat(c.guardLeft) * w + x) >= zero) & Splat(8)) |
             (~((Splat(c.guardRight) * w - x) >= zero) & Splat(16)) |
             (~((Splat(c.guardTop) * w + y) >= zero) & Splat(32)) |
             (~((Splat(c.guardBottom) * w - y) >= zero) & Splat(64));
  // Bits of planes not in force are dropped.
  code &= Splat((int32_t)c.planes);
  const v8f invW = Splat(1.f) / w;
  const v8f sx = Splat(c.x) + (Splat(1.f) + x * invW) * Splat(c.halfW);
  const v8f sy = Splat(c.y) + (Splat(1.f) - y * invW) * Splat(c.halfH);
  const v8f sz = Splat(c.minZ) + z * invW * Splat(c.depthRange);
  const v8f limit = Splat(c.screenLimit);
  const v8i magnitude = Splat(0x7FFFFFFF);
  // Clearing the sign bit compares |sx| and |sy| with the limit.
  const v8i screenOk = ((sx - sx) == zero) & ((sy - sy) == zero) & ((sz - sz) == zero) & ((invW - invW) == zero) &
                       ((v8f)((v8i)sx & magnitude) < limit) & ((v8f)((v8i)sy & magnitude) < limit);
  constexpr int32_t kNotFinite = (int32_t)(1u << 31), kOffScreen = 1 << 30;
  // Non-finite input wins over everything; otherwise only a code of 0 can become kOffScreen, and
  // nonzero codes stay as they are.
  code = Select(finite, Select(code == Splat(0), Select(screenOk, code, Splat(kOffScreen)), code), Splat(kNotFinite));
  // Positions are written for every lane, including those with a nonzero code.
  for (int l = 0; l < kLanes; ++l) {
    out[l].screen = {sx[l], sy[l], sz[l], invW[l]};
    out[l].code = (uint32_t)code[l];
  }
}

// A group's unused lanes spill onto the records after it, which are written after it (or never
// read); only where the spill would leave this call's records, which may be another thread's, is
// the store masked (masked stores are slow on some processors).
SIMD_KERNEL void KeepEight(const ClipVertex* vertices, const ProjectedVertex* out, UINT count, const AttributeUse& use,
                           int stride, float* keptOut) {
  // Attributes are gathered in groups of eight. With use.count = 10 there are 2 groups; lanes 10
  // to 15 of the second group read index 0 and have mask 0.
  constexpr int kGroups = (kMaxAttributes + kLanes - 1) / kLanes;
  v8i from[kGroups], mask[kGroups];
  const int groups = (use.count + kLanes - 1) / kLanes;
  for (int g = 0; g < groups; ++g)
    for (int l = 0; l < kLanes; ++l) {
      const int j = g * kLanes + l;
      from[g][l] = j < use.count ? use.index[j] : 0;
      mask[g][l] = j < use.count ? -1 : 0;
    }
  // This call's records end here; a store reaching past it could land on records another thread
  // writes.
  const float* const end = keptOut + (size_t)count * stride;
  for (UINT i = 0; i < count; ++i) {
    const ProjectedVertex& p = out[i];
    // A vertex with a nonzero code gets no record, and its slot is left untouched.
    if (p.code != 0) continue;
    float* kept = keptOut + (size_t)i * stride;
    kept[0] = p.screen.x, kept[1] = p.screen.y, kept[2] = p.screen.z, kept[3] = p.screen.invW;
    // A full store writes 4 + groups * 8 floats from kept. Only records near the end fail this
    // check and take the masked store.
    const bool spillStaysHere = kept + 4 + groups * kLanes <= end;
    for (int g = 0; g < groups; ++g) {
      // from holds float indices into attr, and scale 4 turns them into byte offsets.
      const __m256 values = _mm256_i32gather_ps(vertices[i].attr, (__m256i)from[g], 4);
      if (spillStaysHere)
        _mm256_storeu_ps(kept + 4 + g * kLanes, values);
      else
        _mm256_maskstore_ps(kept + 4 + g * kLanes, (__m256i)mask[g], values);
    }
  }
}

SIMD_KERNEL uint32_t OrientEight(const ProjectedVertex* projected, const int32_t at[3][8], double area[8]) {
  constexpr int kFloats = (int)(sizeof(ProjectedVertex) / sizeof(float));
  static_assert(sizeof(ProjectedVertex) % sizeof(float) == 0 && offsetof(ProjectedVertex, screen) == 0 &&
                offsetof(ProjectedVertex, code) == 4 * sizeof(float));
  const float* base = &projected[0].screen.x;
  v8i code = Splat(0);
  v8f x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    // at holds vertex indices; multiplying by kFloats gives float offsets, with the code at float
    // 4 of each record.
    const v8i place = Load(at[k]) * kFloats;
    x[k] = (v8f)_mm256_i32gather_ps(base, (__m256i)place, 4);
    y[k] = (v8f)_mm256_i32gather_ps(base + 1, (__m256i)place, 4);
    code |= (v8i)_mm256_i32gather_epi32(reinterpret_cast<const int*>(base + 4), (__m256i)place, 4);
  }
  // The four lanes of each half are widened to double, so the shoelace sum x_k y_n - x_n y_k over
  // k = 0, 1, 2 is computed in double.
  for (int h = 0; h < 2; ++h) {
    __m256d xd[3], yd[3];
    for (int k = 0; k < 3; ++k) {
      xd[k] = _mm256_cvtps_pd(h ? _mm256_extractf128_ps((__m256)x[k], 1) : _mm256_castps256_ps128((__m256)x[k]));
      yd[k] = _mm256_cvtps_pd(h ? _mm256_extractf128_ps((__m256)y[k], 1) : _mm256_castps256_ps128((__m256)y[k]));
    }
    __m256d sum = _mm256_setzero_pd();
    for (int k = 0; k < 3; ++k) {
      const int n = (k + 1) % 3;
      sum = _mm256_add_pd(sum, _mm256_sub_pd(_mm256_mul_pd(xd[k], yd[n]), _mm256_mul_pd(xd[n], yd[k])));
    }
    _mm256_storeu_pd(area + 4 * h, sum);
  }
  // Bit l is set when any of triangle l's three vertices has a nonzero code.
  return (uint32_t)_mm256_movemask_ps((__m256)(code != Splat(0)));
}

}  // namespace d3d9sw
