// depth_bounds.h - the largest depth in each cell of a tile (tile_geometry.h), so that a triangle lying
// wholly behind what a cell holds is dropped before any of its pixels is visited.
//
// A closed mesh drawn without culling sends its back faces through the rasterizer after the front
// ones have been drawn; their every pixel fails the depth test. One comparison per cell the
// triangle's box touches finds them.
//
// A bound stays an upper bound as long as depth writes only lower the values (the depth tests
// less, less-equal, equal and never): the tile loop marks the cells a triangle's box touches
// as written, and a bound that fails to reject is computed again from the buffer when its cell was
// written since. Any other writer makes the cell unknown. Bounds live for one tile of one Flush:
// between Flushes the buffer may change under them (locks, copies).
#pragma once

#include <cstdint>

#include <d3d9.h>

#include "tile_geometry.h"

namespace d3d9sw {

// At [first * n + last]: bits first..last of a row of n cells (columns), and bits n first ..
// n last, a row of cells apart (rows).
template <int n>
struct CellSpans {
  static_assert(n <= 8, "a row's cells fit a byte");
  uint8_t columns[n * n] = {};
  uint64_t rows[n * n] = {};
  constexpr CellSpans() {
    for (int first = 0; first < n; ++first)
      for (int last = first; last < n; ++last)
        for (int k = first; k <= last; ++k) {
          columns[first * n + last] |= (uint8_t)(1u << k);
          rows[first * n + last] |= (uint64_t)1 << (n * k);
        }
  }
};

class TileDepthBounds {
 public:
  static constexpr int kCell = kCellSize;
  static constexpr int kCells = kCellsPerSide;  // a side
  using Cells = CellSet;                        // one bit a cell, row by row

  // Forgets every bound; the tile spans [x0, x1) x [y0, y1) of a buffer `width` wide.
  void Reset(int x0, int y0, int x1, int y1, int width);

  // The cells [x0, x1] x [y0, y1] (pixels, inside the tile) touch, as bits.
  Cells CellsOf(int x0, int y0, int x1, int y1) const {
    const unsigned cx0 = (unsigned)(x0 - x0_) / kCell, cx1 = (unsigned)(x1 - x0_) / kCell;
    const unsigned cy0 = (unsigned)(y0 - y0_) / kCell, cy1 = (unsigned)(y1 - y0_) / kCell;
    // The columns' bits of one cell row, times a bit at kCells cy for each cell row: the product
    // copies them to every row without carries. Both from tables: shifts by variable amounts
    // cost more.
    return (Cells)kSpans.columns[cx0 * kCells + cx1] * kSpans.rows[cy0 * kCells + cy1];
  }

  // Whether any pixel of the cells could pass `func` (D3DCMP_LESS, LESSEQUAL or EQUAL) with a
  // quantised depth of at least `minDepth`; written cells have their bounds found again first.
  bool MayPass(Cells cells, uint32_t minDepth, uint32_t func, const uint32_t* depth) {
    // A bound lets a pixel through when it is at least `least`.
    const uint64_t least = (uint64_t)minDepth + (func == D3DCMP_LESS ? 1 : 0);
    for (Cells rest = cells; rest; rest &= rest - 1) {
      const int cell = __builtin_ctzll(rest);
      if (bound_[cell] < least) continue;
      if (!((written_ >> cell) & 1) || Refresh(cell, least, depth)) return true;
    }
    return false;
  }

  // Depth in the cells may have been lowered (written), or changed any way (Unknown).
  void MarkWritten(Cells cells) { written_ |= cells; }
  void MarkUnknown(Cells cells);

  // The rectangle [x0, x1) x [y0, y1) was cleared to `value`.
  void Cleared(int x0, int y0, int x1, int y1, uint32_t value);

 private:
  uint32_t Compute(int cell, const uint32_t* depth) const;
  // Finds a written cell's bound again; true when it still lets a pixel through.
  bool Refresh(int cell, uint64_t least, const uint32_t* depth);

  static constexpr CellSpans<kCells> kSpans{};

  uint32_t bound_[kCells * kCells];
  Cells written_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, width_ = 0;
};

}  // namespace d3d9sw
