// depth_bounds.cpp - see depth_bounds.h.
#include "depth_bounds.h"

#include <algorithm>
#include <cstring>
#include <d3d9.h>

#include "simd.h"

namespace d3d9sw {
namespace {

using namespace simd;

SIMD_INLINE v8u Max(v8u a, v8u b) { return a > b ? a : b; }

// The largest of `rows` rows of a cell's width of values: two rows a step, each half of 16
// columns kept apart, so that the maxima form four independent chains.
SIMD_KERNEL uint32_t MaxOfFullRows(const uint32_t* p, int rows, int stride) {
  static_assert(TileDepthBounds::kCell % 16 == 0, "rows are read 16 values at a time");
  v8u m0 = Splat(0u), m1 = m0, m2 = m0, m3 = m0;
  int r = 0;
  for (; r + 2 <= rows; r += 2, p += 2 * stride)
    for (int c = 0; c < TileDepthBounds::kCell; c += 16) {
      m0 = Max(m0, Load(p + c)), m1 = Max(m1, Load(p + c + 8));
      m2 = Max(m2, Load(p + stride + c)), m3 = Max(m3, Load(p + stride + c + 8));
    }
  if (r < rows)
    for (int c = 0; c < TileDepthBounds::kCell; c += 16) m0 = Max(m0, Load(p + c)), m1 = Max(m1, Load(p + c + 8));
  const v8u m = Max(Max(m0, m1), Max(m2, m3));
  uint32_t out = 0;
  for (int l = 0; l < kLanes; ++l) out = std::max(out, m[l]);
  return out;
}

}  // namespace

void TileDepthBounds::Reset(int x0, int y0, int x1, int y1, int width) {
  x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1, width_ = width;
  std::fill(bound_, bound_ + kCells * kCells, UINT32_MAX);
  written_ = ~(Cells)0;
}

uint32_t TileDepthBounds::Compute(int cell, const uint32_t* depth) const {
  const int px0 = x0_ + (cell % kCells) * kCell, py0 = y0_ + (cell / kCells) * kCell;
  const int px1 = std::min(px0 + kCell, x1_), py1 = std::min(py0 + kCell, y1_);
  if (px0 >= px1 || py0 >= py1) return 0;  // beyond the buffer: no pixel to pass
  const uint32_t* p = depth + (size_t)py0 * width_ + px0;
  if (px1 - px0 == kCell) return MaxOfFullRows(p, py1 - py0, width_);
  uint32_t out = 0;
  for (int y = py0; y < py1; ++y, p += width_)
    for (int x = 0; x < px1 - px0; ++x) out = std::max(out, p[x]);
  return out;
}

bool TileDepthBounds::Refresh(int cell, uint64_t least, const uint32_t* depth) {
  bound_[cell] = Compute(cell, depth);
  written_ &= ~((Cells)1 << cell);
  return bound_[cell] >= least;
}

void TileDepthBounds::MarkUnknown(Cells cells) {
  for (Cells rest = cells; rest; rest &= rest - 1) bound_[__builtin_ctzll(rest)] = UINT32_MAX;
  written_ |= cells;
}

void TileDepthBounds::Cleared(int x0, int y0, int x1, int y1, uint32_t value) {
  // Only the cells the rectangle meets, found by their rows and columns (a clear of the whole
  // tile, the usual one, meets them all).
  x0 = std::max(x0, x0_), y0 = std::max(y0, y0_), x1 = std::min(x1, x1_), y1 = std::min(y1, y1_);
  if (x0 >= x1 || y0 >= y1) return;
  const int cx0 = (x0 - x0_) / kCell, cx1 = std::min(kCells - 1, (x1 - 1 - x0_) / kCell);
  const int cy0 = (y0 - y0_) / kCell, cy1 = std::min(kCells - 1, (y1 - 1 - y0_) / kCell);
  for (int cy = cy0; cy <= cy1; ++cy) {
    const int py0 = y0_ + cy * kCell, py1 = std::min(py0 + kCell, y1_);
    const bool rowsCovered = y0 <= py0 && y1 >= py1;
    for (int cx = cx0; cx <= cx1; ++cx) {
      const int cell = cy * kCells + cx;
      const int px0 = x0_ + cx * kCell, px1 = std::min(px0 + kCell, x1_);
      if (rowsCovered && x0 <= px0 && x1 >= px1) {
        bound_[cell] = value;
        written_ &= ~((Cells)1 << cell);
      } else {
        bound_[cell] = std::max(bound_[cell], value);
      }
    }
  }
}

}  // namespace d3d9sw
