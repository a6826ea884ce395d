// tile_clears.h - clears that skip what a tile is known to hold already.
//
// In: a clear's rectangle within one tile, the value, and what the renderer knows of the tile
// (KnownCells: the cells last cleared whole to one value and drawn in by nothing since). Out: the
// words of the cells not known to hold the value filled, and what is known updated. The
// background, cleared frame after frame, is written once.
#pragma once

#include <cstdint>

#include "depth_bounds.h"

namespace d3d9sw {

// A tile's colour or depth as far as the renderer knows: every pixel of the cells (TileDepthBounds'
// cells, one bit each) holds `value`. Draws take the cells their boxes touch away.
struct KnownCells {
  uint32_t value = 0;
  TileDepthBounds::Cells cells = 0;
};


// Fills the words (colour or depth, rows `width` apart) of [x0, x1) x [y0, y1) that lie in `cells`
// of the tile whose corner is at (tx0, ty0).
void FillCells(uint32_t* words, int width, int x0, int y0, int x1, int y1, int tx0, int ty0, CellSet cells,
               uint32_t fill);

// A clear of [x0, x1) x [y0, y1), which touches `cells`, of the tile at (tx0, ty0) to `value`:
// where `known` holds the value already, fills only the cells not known to hold it and returns
// false; otherwise returns true, the rectangle to be filled whole. `known` follows either way.
bool ClearKnownCells(KnownCells& known, uint32_t value, CellSet cells, bool wholeTile, uint32_t* words, int width,
                     int x0, int y0, int x1, int y1, int tx0, int ty0);

}  // namespace d3d9sw
