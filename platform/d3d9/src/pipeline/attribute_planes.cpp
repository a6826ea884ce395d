// attribute_planes.cpp - see attribute_planes.h.
#include "attribute_planes.h"

#include <cstring>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

// GCC/Clang vector types holding four doubles and four floats.
typedef double v4d __attribute__((vector_size(32)));
typedef float v4f __attribute__((vector_size(16)));

SIMD_INLINE v4d Splat4(double d) {
  v4d v = {d};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0);
}

// Handles only whole groups of four attributes; SolveAttributePlanes finishes the remainder one at
// a time with the same operations.
SIMD_KERNEL void SolveVectors(const float* const attributes[3], const float invW[3], int count, const PlaneFrame& f,
                              float* out) {
  const v4d w0 = Splat4(invW[0]), w1 = Splat4(invW[1]), w2 = Splat4(invW[2]);
  const v4d e1x = Splat4(f.e1x), e1y = Splat4(f.e1y), e2x = Splat4(f.e2x), e2y = Splat4(f.e2y);
  const v4d invDet = Splat4(f.invDet);
  for (int j = 0; j + 4 <= count; j += 4) {
    v4f a0, a1, a2;
    std::memcpy(&a0, attributes[0] + j, sizeof a0);
    std::memcpy(&a1, attributes[1] + j, sizeof a1);
    std::memcpy(&a2, attributes[2] + j, sizeof a2);
    // Widened to double before the multiply by 1 / w, as in the scalar loop, so both paths round
    // alike.
    const v4d p0 = __builtin_convertvector(a0, v4d) * w0, p1 = __builtin_convertvector(a1, v4d) * w1;
    const v4d p2 = __builtin_convertvector(a2, v4d) * w2;
    const v4d d1 = p1 - p0, d2 = p2 - p0;
    const v4f value = __builtin_convertvector(p0, v4f);
    // Cramer's rule on d1 = dx e1x + dy e1y and d2 = dx e2x + dy e2y: with e1 = (1, 0), e2 = (0,
    // 1) and invDet 1, d1 = 3 and d2 = 5 give dx 3 and dy 5.
    const v4f dx = __builtin_convertvector((d1 * e2y - d2 * e1y) * invDet, v4f);
    const v4f dy = __builtin_convertvector((d2 * e1x - d1 * e2x) * invDet, v4f);
    float* to = out + 3 * j;
    {  // (value, dx, dy) of four attributes: twelve floats in three vectors
      // low is v0 dx0 v1 dx1 and high is v2 dx2 v3 dx3; the three stores then give v0 dx0 dy0 v1,
      // dx1 dy1 v2 dx2, dy2 v3 dx3 dy3.
      const v4f low = __builtin_shufflevector(value, dx, 0, 4, 1, 5), high = __builtin_shufflevector(value, dx, 2, 6, 3, 7);
      const v4f o0 = __builtin_shufflevector(low, dy, 0, 1, 4, 2);
      const v4f o1 = __builtin_shufflevector(__builtin_shufflevector(low, dy, 3, 5, 0, 0), high, 0, 1, 4, 5);
      const v4f o2 = __builtin_shufflevector(dy, high, 2, 6, 7, 3);
      std::memcpy(to, &o0, sizeof o0);
      std::memcpy(to + 4, &o1, sizeof o1);
      std::memcpy(to + 8, &o2, sizeof o2);
    }
  }
}

}  // namespace

void SolveAttributePlanes(const float* const attributes[3], const float invW[3], int count, const PlaneFrame& f,
                          float* out, bool vectors) {
  int j = 0;
  if (count >= 4 && vectors) {
    SolveVectors(attributes, invW, count, f, out);
    // With count 7, the vector lanes handle 0-3 and the loop below handles 4-6.
    j = count & ~3;
  }
  for (; j < count; ++j) {
    const double p0 = (double)attributes[0][j] * invW[0], p1 = (double)attributes[1][j] * invW[1];
    const double p2 = (double)attributes[2][j] * invW[2];
    const double d1 = p1 - p0, d2 = p2 - p0;
    out[3 * j] = (float)p0;
    out[3 * j + 1] = (float)((d1 * f.e2y - d2 * f.e1y) * f.invDet);
    out[3 * j + 2] = (float)((d2 * f.e1x - d1 * f.e2x) * f.invDet);
  }
}

}  // namespace d3d9sw
