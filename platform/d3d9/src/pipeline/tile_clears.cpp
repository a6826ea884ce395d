// tile_clears.cpp - see tile_clears.h.
#include "tile_clears.h"

#include <algorithm>

#include "fill_words.h"

namespace d3d9sw {

// Fills the words (colour or depth, rows `width` apart) of [x0, x1) x [y0, y1) that lie in `cells`
// of the tile whose corner is at (tx0, ty0): a row of cells at a time, one run of neighbouring
// cells at a time.
void FillCells(uint32_t* words, int width, int x0, int y0, int x1, int y1, int tx0, int ty0,
               CellSet cells, uint32_t fill) {
  constexpr int kCell = TileDepthBounds::kCell, kCells = TileDepthBounds::kCells;
  for (int cy = (y0 - ty0) / kCell; cy < kCells; ++cy) {
    const int ya = std::max(y0, ty0 + cy * kCell), yb = std::min(y1, ty0 + (cy + 1) * kCell);
    if (ya >= yb) break;
    unsigned row = (unsigned)(cells >> (kCells * cy)) & ((1u << kCells) - 1);
    while (row) {
      const int first = __builtin_ctz(row);
      const int end = first + __builtin_ctz(~(row >> first));  // past the run's last cell
      row &= ~0u << end;
      const int a = std::max(x0, tx0 + first * kCell), b = std::min(x1, tx0 + end * kCell);
      if (a < b)
        for (int y = ya; y < yb; ++y) FillWords(words + (size_t)y * width + a, (size_t)(b - a), fill);
    }
  }
}

// A clear of [x0, x1) x [y0, y1), which touches `cells`, of the tile at (tx0, ty0) to `value`:
// where `known` holds the value already, fills only the cells not known to hold it and returns
// false; otherwise returns true, the rectangle to be filled whole. `known` follows either way.
bool ClearKnownCells(KnownCells& known, uint32_t value, CellSet cells, bool wholeTile,
                     uint32_t* words, int width, int x0, int y0, int x1, int y1, int tx0, int ty0) {
  if (known.value == value && known.cells) {
    FillCells(words, width, x0, y0, x1, y1, tx0, ty0, cells & ~known.cells, value);
    if (wholeTile) known.cells = cells;
    return false;
  }
  if (wholeTile)
    known = {value, cells};
  else
    known.cells &= ~cells;
  return true;
}

}  // namespace d3d9sw
