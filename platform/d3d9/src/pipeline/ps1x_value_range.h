// ps1x_value_range.h - bounds of what a 1.x pixel shader's register components can hold, found
// when the program is prepared, so that the fast path leaves out the clamps of results that
// cannot leave the range they would be clamped to.
//
// A range bounds every value but NaN: clamps let NaN through, so a lane holding NaN is the same
// with or without one. Bounds are computed with the same float operations, in the same order, as
// the shader's own arithmetic: rounding to nearest is monotonic, so the rounded result of any
// operands inside their ranges lies between the rounded results at the ranges' ends. A bound
// that comes out NaN (infinity times 0, infinity less infinity) makes the range unbounded.
#pragma once

#include <algorithm>
#include <limits>

namespace d3d9sw::ps1x {

struct ValueRange {
  float lo, hi;
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr ValueRange kAnyValue{-kInfinity, kInfinity};

inline ValueRange Bounds(float lo, float hi) {
  if (lo != lo || hi != hi) return kAnyValue;
  return {lo, hi};
}

inline ValueRange Exactly(float v) { return Bounds(v, v); }

inline ValueRange Sum(ValueRange a, ValueRange b) { return Bounds(a.lo + b.lo, a.hi + b.hi); }

inline ValueRange Difference(ValueRange a, ValueRange b) { return Bounds(a.lo - b.hi, a.hi - b.lo); }

// A product's ends lie at corners of the operands' ranges (which corners depends on the signs).
inline ValueRange Product(ValueRange a, ValueRange b) {
  const float p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
  for (float v : p)
    if (v != v) return kAnyValue;
  return {std::min({p[0], p[1], p[2], p[3]}), std::max({p[0], p[1], p[2], p[3]})};
}

inline ValueRange Union(ValueRange a, ValueRange b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; }

inline ValueRange Negated(ValueRange a) { return {-a.hi, -a.lo}; }

// |a|: 0 is in it when a spans 0.
inline ValueRange Magnitude(ValueRange a) {
  if (a.lo >= 0) return a;
  if (a.hi <= 0) return Negated(a);
  return {0.f, std::max(-a.lo, a.hi)};
}

// Times a positive power of two (the results' shift).
inline ValueRange Scaled(ValueRange a, float scale) { return Bounds(a.lo * scale, a.hi * scale); }

// What a clamp to [lo, hi] leaves.
inline ValueRange Clamped(ValueRange a, float lo, float hi) {
  return {std::clamp(a.lo, lo, hi), std::clamp(a.hi, lo, hi)};
}

// Whether a clamp to [lo, hi] changes no value of the range.
inline bool Within(ValueRange a, float lo, float hi) { return a.lo >= lo && a.hi <= hi; }

}  // namespace d3d9sw::ps1x
