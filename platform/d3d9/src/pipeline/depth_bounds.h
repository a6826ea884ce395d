// depth_bounds.h - the largest depth in each 16 x 16 cell of a tile, so that a triangle lying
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

namespace d3d9sw {

class TileDepthBounds {
 public:
  static constexpr int kCell = 16;
  static constexpr int kCells = 4;  // a side: tiles are 64 pixels

  // Forgets every bound; the tile spans [x0, x1) x [y0, y1) of a buffer `width` wide.
  void Reset(int x0, int y0, int x1, int y1, int width);

  // The cells [x0, x1] x [y0, y1] (pixels, inside the tile) touch, as bits.
  uint16_t CellsOf(int x0, int y0, int x1, int y1) const {
    const unsigned cx0 = (unsigned)(x0 - x0_) / kCell, cx1 = (unsigned)(x1 - x0_) / kCell;
    const unsigned cy0 = (unsigned)(y0 - y0_) / kCell, cy1 = (unsigned)(y1 - y0_) / kCell;
    // The columns' bits of one cell row, times a bit at 4 cy for each cell row: the product
    // copies them to every row without carries. Both from tables: shifts by variable amounts
    // cost more.
    return (uint16_t)(kColumnSpan[cx0 * kCells + cx1] * kRowSpan[cy0 * kCells + cy1]);
  }

  // Whether any pixel of the cells could pass `func` (D3DCMP_LESS, LESSEQUAL or EQUAL) with a
  // quantised depth of at least `minDepth`; written cells have their bounds found again first.
  bool MayPass(uint16_t cells, uint32_t minDepth, uint32_t func, const uint32_t* depth) {
    // A bound lets a pixel through when it is at least `least`.
    const uint64_t least = (uint64_t)minDepth + (func == D3DCMP_LESS ? 1 : 0);
    for (uint32_t rest = cells; rest; rest &= rest - 1) {
      const int cell = __builtin_ctz(rest);
      if (bound_[cell] < least) continue;
      if (!((written_ >> cell) & 1) || Refresh(cell, least, depth)) return true;
    }
    return false;
  }

  // Depth in the cells may have been lowered (written), or changed any way (Unknown).
  void MarkWritten(uint16_t cells) { written_ |= cells; }
  void MarkUnknown(uint16_t cells);

  // The rectangle [x0, x1) x [y0, y1) was cleared to `value`.
  void Cleared(int x0, int y0, int x1, int y1, uint32_t value);

 private:
  uint32_t Compute(int cell, const uint32_t* depth) const;
  // Finds a written cell's bound again; true when it still lets a pixel through.
  bool Refresh(int cell, uint64_t least, const uint32_t* depth);

  // Bits first..last of a row, and bits 4 first..4 last a row apart, at [first * kCells + last].
  static constexpr uint8_t kColumnSpan[kCells * kCells] = {0x1, 0x3, 0x7, 0xF, 0, 0x2, 0x6, 0xE,
                                                           0, 0, 0x4, 0xC, 0, 0, 0, 0x8};
  static constexpr uint16_t kRowSpan[kCells * kCells] = {0x1, 0x11, 0x111, 0x1111, 0, 0x10, 0x110, 0x1110,
                                                         0, 0, 0x100, 0x1100, 0, 0, 0, 0x1000};

  uint32_t bound_[kCells * kCells];
  uint16_t written_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, width_ = 0;
};

}  // namespace d3d9sw
