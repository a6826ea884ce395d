// triangle_blocks.h - the fast loop over a triangle's pixels in one tile: two quads (a 4 x 2
// block) at a time on eight-lane vectors.
//
// In: a TriangleRecord with block edges (raster_records.h), its attribute planes, the part of a
// tile to cover, the depth buffer. Out: the quads that hold a pixel inside the triangle and past
// the early depth test, appended to a ShadeBuffer exactly as the general loop (general_raster.cpp)
// appends them (same coverage, same depths, same attribute values to the bit), with `flush`
// called whenever the buffer is full.
#pragma once

#include <cstdint>

#include "raster_records.h"

namespace d3d9sw {

struct BlockTarget {
  ShadeBuffer* sb;
  uint32_t* depth;  // null: no depth buffer; rows `width` apart, readable 4 texels past
                          // the end of any row, including the last plus one
  int width;
  uint32_t depthMax;
  void (*flush)(void* context);  // shades and merges sb's quads and empties it
  void* context;
  // Pixels that pass the depth test write their depth at once, not when merged: the buffer may
  // then hold several triangles' pixels before it is shaded, each tested against the ones
  // before it. Only for states whose pixels are all written once they pass (no blending,
  // alpha test or discarding shader).
  bool writeDepthNow = false;
};

// Covers [x0, x1] x [y0, y1] (inclusive, within one tile and the triangle's bounds). Tiles must
// start at multiples of four columns and two rows: a block inside a row then lies in one tile,
// and its depths are written back whole. Returns false, having done nothing, when the triangle
// needs the general loop.
bool RasterizeTriangleBlocks(const TriangleRecord& t, const float* planes, int x0, int y0, int x1,
                             int y1, const BlockTarget& target);

}  // namespace d3d9sw
