// renderer_impl.h - what the renderer's files share: the recorded commands, the records of lines,
// points and triangles waiting for setup, and Renderer::Impl, which holds them with the bins.
//
// The renderer's stages, each in a file of its own: recording (renderer.cpp), triangle setup
// (triangle_setup.cpp, its vector twin triangle_setup_x86.cpp), binning (binning.cpp), the tile
// loop (tile_loop.cpp), the general rasterizer (general_raster.cpp, beside triangle_blocks.cpp),
// shading and merging (shade_and_merge.cpp), and the general merge (general_merge.cpp, beside
// pixel_merge.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "draw_plan.h"
#include "float_buffer.h"
#include "raster_records.h"
#include "renderer.h"
#include "simd_target.h"
#include "tile_clears.h"

namespace d3d9sw {

// Vertex positions snap to 1/256 pixel. With the guard band at +-8192 pixels, fixed-point
// coordinates stay within 2^21, edge products within 2^43: exact in 64-bit integers.
constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixel = 1 << kSubpixelBits;

// llround for the coordinates the guard band allows: with |d| < 2^52, d +- 0.5 is exact, and
// truncating it rounds half-way cases away from zero.
inline int64_t RoundHalfAway(double d) { return (int64_t)(d + std::copysign(0.5, d)); }

// Whole pixels of a subpixel value, rounded down and up: arithmetic shifts round towards minus
// infinity.
inline int64_t FloorPixels(int64_t a) { return a >> kSubpixelBits; }
inline int64_t CeilPixels(int64_t a) { return -((-a) >> kSubpixelBits); }

// NaN saturates to 0, so that a shader's NaN output still converts to a defined byte.
inline float Saturate(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

inline uint32_t ToByte(float v) { return (uint32_t)(Saturate(v) * 255.f + 0.5f); }

enum class CommandKind : uint8_t { Clear, Triangle, Line, Point };

struct Command {
  CommandKind kind;
  uint32_t index;
};

struct ClearRecord {
  RECT rect;
  DWORD flags;
  uint32_t color;
  uint32_t depth;
  uint8_t stencil;
};

struct LineRecord {
  const DrawState* state;
  const DrawPlan* plan;
  float x0, y0, x1, y1;
  float z0, z1, w0, w1;
  bool xMajor;
  int first, last;   // inclusive range of the major coordinate
  uint32_t ends;     // offset of 2 x attributeCount values: attr / w at each end
  bool flatColors;
};

// A triangle waiting for setup: each vertex is kVertexHeader + use->count floats, in a draw's
// kept vertex storage or in Impl::vertexFloats.
struct PendingTriangle {
  const DrawState* state;
  const DrawPlan* plan;
  const AttributeUse* use;
  const float* base;  // the kept storage; null: Impl::vertexFloats
  uint32_t v[3];      // where each vertex starts from base
  uint32_t planes;    // where its planes go in Impl::floats
  float face;
  bool flatColors;
};
constexpr int kVertexHeader = 4;  // x, y, z, 1 / w

struct PointRecord {
  const DrawState* state;
  const DrawPlan* plan;
  int x, y;
  float z;
  uint32_t attrs;  // offset of attributeCount values
};

// Where a tile's commands draw: the target's buffers as the renderer holds them during Flush.
struct TileTarget {
  uint32_t* color;
  uint32_t* depth;     // null without a depth buffer
  uint8_t* stencil;    // null without stencil bits
  int width, height;
  uint32_t depthMax;
  bool colorHasAlpha;
};

struct Renderer::Impl {
  std::vector<std::vector<Command>> bins;
  // Per tile, the value the last whole-tile clear left in the depth of the cells nothing has drawn
  // in since: clearing them to the same value again writes nothing (the background, frame after
  // frame).
  std::vector<KnownCells> tileDepth;
  // The same for colour, of the buffer the renderer draws into now: the background needs no
  // clearing when the buffer comes back from being shown one Present later.
  std::vector<KnownCells> tileColor;
  // What tileColor was for the buffer handed over last (HandOverColor) while it is away, good
  // only for storage that comes back under handedTag to a buffer of the same size.
  std::vector<KnownCells> handedTileColor;
  uint64_t handedTag = 0;
  int handedWidth = 0, handedHeight = 0;
  std::vector<ClearRecord> clears;
  std::vector<TriangleRecord> triangles;
  std::vector<LineRecord> lines;
  std::vector<PointRecord> points;
  FloatBuffer floats;  // attribute planes and end values
  std::vector<std::shared_ptr<const DrawState>> retained;
  bool colorHasAlpha = false;
  // The plan of the state drawn last, for the target drawn into now (states live until the next
  // Flush, and the target stays until then).
  const DrawState* lastPlanState = nullptr;
  const DrawPlan* lastPlan = nullptr;
  bool hasDepth = false;

  const DrawPlan* PlanFor(const DrawState* state) {
    if (state != lastPlanState) {
      lastPlan = &PlanOf(*state, colorHasAlpha, hasDepth);
      lastPlanState = state;
    }
    return lastPlan;
  }
  const AttributeUse* UseOf(const DrawState* state) { return &PlanFor(state)->use; }
  void ForgetPlans() { lastPlanState = nullptr, lastPlan = nullptr; }

  // Commands in submission order, binned at Flush once the triangles are set up.
  struct Pending {
    CommandKind kind;
    uint32_t index;
    int minX, minY, maxX, maxY;  // triangles: from their records
  };
  std::vector<Pending> sequence;
  std::vector<PendingTriangle> pendingTriangles;
  FloatBuffer vertexFloats;  // vertices copied for pending triangles: x, y, z, 1 / w, attributes
  // Draws' kept vertices (KeptVertexStorage): blocks that never move, reused from Flush to Flush.
  struct KeptBlock {
    std::unique_ptr<float[]> data;
    size_t capacity = 0;
  };
  std::vector<KeptBlock> keptBlocks;
  size_t keptBlocksUsed = 0;
  size_t keptFloats = 0;  // in the blocks used since the last Flush
  static constexpr size_t kKeptBudget = size_t(1) << 24;  // floats: 64 MB
  KeptBlock keptScratch;  // for draws past the budget, which copy their triangles' vertices

  const float* VertexBase(const PendingTriangle& p) const { return p.base ? p.base : vertexFloats.data(); }
  // The tiles each triangle's box touches, inclusive; none (x0 > x1) when it was dropped at setup
  // (no area, or outside the clip rectangle).
  struct TileRect {
    uint16_t x0, y0, x1, y1;
  };
  std::vector<TileRect> tileRects;
  // Setup in two parts: edges, box and depth at Flush's start, for binning and the depth bounds;
  // the rest (block edges, 1 / w and attribute planes) by the first tile that draws a pixel of
  // the triangle. Back faces that the depth bounds drop everywhere never need it.
  struct Deferred {
    double invDet;  // 1 / the determinant of the edge vectors
    bool swapped;   // vertices 1 and 2 exchanged to make the order clockwise
    bool snappedInVectors;  // by the vector setup: every edge's A / 256 and B / 256 fit 32 bits
  };
  std::vector<Deferred> deferred;
  // What the vector setup clips boxes and tile rectangles with (triangle_setup_x86.cpp).
  struct VectorClip;
  std::vector<uint32_t> zMinDepth;  // each triangle's zMin, quantised for the depth buffer
  std::unique_ptr<std::atomic<uint8_t>[]> finished;  // 0 not yet, 1 being finished, 2 done
  size_t finishedSize = 0;

  // Records a command for binning at Flush.
  void Bin(CommandKind kind, uint32_t index, int minX, int minY, int maxX, int maxY, int, int) {
    sequence.push_back({kind, index, minX, minY, maxX, maxY});
  }

  // A triangle about to be recorded: its vertices go at the end of vertexFloats.
  PendingTriangle NewPending(const DrawState* state, float face, bool flatColors) {
    PendingTriangle p;
    p.state = state;
    p.plan = PlanFor(state);
    p.use = &p.plan->use;
    p.face = face;
    p.flatColors = flatColors;
    const uint32_t stride = kVertexHeader + p.use->count;
    p.base = nullptr;
    p.v[0] = (uint32_t)vertexFloats.Grow((size_t)3 * stride);
    p.v[1] = p.v[0] + stride;
    p.v[2] = p.v[1] + stride;
    return p;
  }

  // Records a triangle whose vertices are in place (p.base, p.v). The planes' place
  // is fixed now, so that setup on any thread writes where binning expects.
  void Pend(PendingTriangle& p) {
    p.planes = (uint32_t)floats.Grow((size_t)p.use->count * 3);
    const uint32_t index = (uint32_t)pendingTriangles.size();
    pendingTriangles.push_back(p);
    sequence.push_back({CommandKind::Triangle, index, 0, 0, -1, -1});
  }

  bool SetUpTriangle(const PendingTriangle& p, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                     uint32_t& zMinDepth);
  SIMD_TARGET bool SetUpTriangleVector(const PendingTriangle& p, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                                       uint32_t& zMinDepth, TileRect& rect, const VectorClip& clip);
  void SetUpDepth(const PendingTriangle& p, const float* const v[3], int64_t X0, int64_t Y0, int64_t dX1,
                  int64_t dY1, int64_t dX2, int64_t dY2, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                  uint32_t& zMinDepth);
  // Sets up triangles [first, end), each by the path its plan chose (triangle_setup.cpp).
  void SetUpRange(int first, int end, int tilesX, int tilesY, uint32_t depthMax);
  void SetUpScalar(int i, int tilesX, int tilesY, uint32_t depthMax);
  // Sets up triangles [first, end), all of plans that chose the vector setup
  // (triangle_setup_x86.cpp).
  SIMD_KERNEL void SetUpVectorRun(int first, int end, int tilesX, int tilesY, uint32_t depthMax);
  void FinishSetUp(const PendingTriangle& p, const Deferred& d, TriangleRecord& t);
  // Makes sure triangle `index` is wholly set up; any thread, any number of times.
  void Finish(uint32_t index) {
    std::atomic<uint8_t>& state = finished[index];
    if (state.load(std::memory_order_acquire) == 2) return;
    uint8_t expected = 0;
    if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      FinishSetUp(pendingTriangles[index], deferred[index], triangles[index]);
      state.store(2, std::memory_order_release);
      return;
    }
    while (state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
  }
  // Sets every pending triangle up and bins every command in submission order (binning.cpp).
  void SetUpAndBin(WorkerPool& pool, int tilesX, int tilesY, uint32_t depthMax);

  // Draws tile `tileIndex`'s commands in order into the buffers (tile_loop.cpp).
  void RasterizeTile(int tileIndex, int tilesX, const TileTarget& target);

  // Bins a command into the tiles it touches among the tile rows [rowFirst, rowEnd).
  void BinNow(CommandKind kind, uint32_t index, int minX, int minY, int maxX, int maxY, int tilesX,
              int rowFirst, int rowEnd) {
    int tx0 = std::max(0, minX / kTileSize), ty0 = std::max(rowFirst, minY / kTileSize);
    int tx1 = std::min(tilesX - 1, maxX / kTileSize), ty1 = std::min(rowEnd - 1, maxY / kTileSize);
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx) bins[ty * tilesX + tx].push_back({kind, index});
  }
};

// QuantizeDepth, inline for setup's use once per triangle.
[[gnu::always_inline]] inline uint32_t QuantizeDepthInline(float z, uint32_t depthMax) {
  if (!(z > 0.f)) return 0;  // NaN lands at the near plane rather than anywhere undefined
  if (z >= 1.f) return depthMax;
  // Up to 24 bits the product and the rounding are exact enough in single precision (the
  // result differs from the double-precision one only for values exactly half-way).
  if (depthMax <= 0xFFFFFF) return (uint32_t)(z * (float)depthMax + 0.5f);
  return (uint32_t)((double)z * depthMax + 0.5);
}

}  // namespace d3d9sw
