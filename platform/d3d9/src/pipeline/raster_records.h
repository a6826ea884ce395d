// raster_records.h - what primitive setup hands the tile rasterizer for a triangle, and the
// buffer in which a tile gathers a primitive's pixels for shading.
//
// In: AddTriangle fills one TriangleRecord per triangle (triangle_setup.cpp). Out: the tile loops
// (general_raster.cpp's general one and triangle_blocks.cpp's fast one) read it and fill a
// ShadeBuffer, whose pixels are shaded and merged into the buffers a batch at a time.
#pragma once

#include <cstdint>

#include "attribute_use.h"
#include "fast_paths.h"
#include "draw_state.h"

namespace d3d9sw {

struct DrawPlan;

constexpr int kQuadsPerBatch = kPixelBatch / 4;

struct TriangleRecord {
  const DrawState* state;
  int64_t A[3], B[3], C[3];  // edge i at pixel (x, y): A x + B y + C, in 1/256^2 pixel units
  int64_t bias[3];           // 0 for top and left edges (a pixel on them is covered), else 1
  int minX, minY, maxX, maxY;  // inclusive pixel bounds, clipped
  float x0, y0;              // where the planes below are anchored
  float z0, dzdx, dzdy;      // depth, linear in screen space
  float w0, dwdx, dwdy;      // 1 / w
  const DrawPlan* plan;      // the state's
  const AttributeUse* use;   // the attributes the pixels read: the plan's
  uint32_t planes;           // offset of use->count (value, d/dx, d/dy) triples of attr / w
  float face;
  bool flatColors;
  float zMin;  // no pixel of the triangle gets a smaller depth (rounding of the plane included)
  // The same edges in whole 1/256-pixel units, for the block rasterizer: pixel (x, y) is inside
  // edge i when ea[i] (x - minX) + eb[i] (y - minY) + ec[i] >= 0, which holds exactly when
  // A x + B y + C - bias >= 0. Set only when every value the blocks of the bounding box reach
  // fits in 32 bits (blockEdges); huge triangles keep the 64-bit loop.
  int32_t ea[3], eb[3], ec[3];
  bool blockEdges;
};

// A plane's value `dx`, `dy` pixels from its anchor. Every loop evaluates planes with this one
// expression, in this order, so that all give the same bits for the same pixel.
[[gnu::always_inline]] inline float EvaluatePlane(float p0, float dpdx, float dpdy, float dx, float dy) {
  return (p0 + dpdy * dy) + dpdx * dx;
}

// The pixels being shaded for one primitive: up to kQuadsPerBatch quads.
struct ShadeBuffer {
  PixelBatch batch;
  int x[kPixelBatch];
  int y[kPixelBatch];
  uint32_t depth[kPixelBatch];
  bool covered[kPixelBatch];
  int quads = 0;
  // Pixels one at a time instead of quads (AttributeUse::perPixel): `pixels` lanes are used.
  bool perPixel = false;
  int pixels = 0;
  uint8_t* stencil = nullptr;  // the target's stencil bytes, null without
  uint32_t depthMax = 0;
  int height = 0;  // of the target
  // Every quad is 2 x 2 pixels at even x and y, lanes in the order top-left, top-right,
  // bottom-left, bottom-right (triangles); lines and points use lane 0 of a quad alone.
  bool quadLayout = false;
  float z[kPixelBatch];  // depth before quantising, for table fog (the general loops fill it)
  PathId raster = PathId::RasterQuads;  // the rasterizer that filled the buffer, for the counts
};

}  // namespace d3d9sw
