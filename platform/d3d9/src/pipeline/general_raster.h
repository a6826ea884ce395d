// general_raster.h - the general rasterizer: triangles a 2 x 2 quad at a time in 64-bit edge
// arithmetic, lines by their major axis, points as single pixels. triangle_blocks.h is the
// triangles' fast twin (4 x 2 blocks on vectors), which appends the same quads.
//
// In: a primitive's record, the part of one tile to cover, the depth buffer for the early depth
// test. Out: the pixels that pass, appended to the ShadeBuffer with their depths and attributes,
// shaded and merged by the state's plan whenever the buffer fills and once at the end.
#pragma once

#include <cstdint>

#include "renderer_impl.h"

namespace d3d9sw {

// The buffer the rasterizer fills and what shading it needs.
struct RasterContext {
  const DrawState* state;
  const DrawPlan* plan;
  ShadeBuffer* sb;
  uint32_t* color;
  uint32_t* depth;  // null without a depth buffer
  int width;
  uint32_t depthMax;
  bool colorHasAlpha;
};

// Covers [x0, x1] x [y0, y1] (inclusive, within one tile and the triangle's box).
void RasterizeTriangleQuads(const TriangleRecord& t, const float* planes, int x0, int y0, int x1, int y1,
                            const RasterContext& c);

// The line's pixels within the tile [tx0, tx1) x [ty0, ty1); `ends` holds 2 x attributeCount
// values, attribute / w at each end.
void RasterizeLine(const LineRecord& l, const float* ends, int tx0, int ty0, int tx1, int ty1, const RasterContext& c);

// The point's pixel with its attributes `attrs` (attributeCount values).
void RasterizePoint(const PointRecord& p, const float* attrs, const RasterContext& c);

}  // namespace d3d9sw
