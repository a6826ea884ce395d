// tile_loop.cpp - one tile's commands, in submission order, each by its own handler: clears (of
// the cells not known to hold the value already), triangles (dropped by the depth bounds where
// the plan allows, then by the block rasterizer or the general one), lines and points.
//
// In: the tile's bin and the target's buffers. Out: the tile's pixels drawn as one thread drawing
// every command in order would draw them, whichever thread draws the tile.
#include <algorithm>

#include "depth_bounds.h"
#include "fill_words.h"
#include "general_raster.h"
#include "renderer_impl.h"
#include "shade_and_merge.h"
#include "triangle_blocks.h"

namespace d3d9sw {
namespace {

static_assert(kTileSize % 4 == 0, "the block rasterizer's 4 x 2 blocks stay inside a tile");

// What the block rasterizer needs to shade and merge a full buffer.
struct ShadeContext {
  const DrawState* state;
  const DrawPlan* plan;
  ShadeBuffer* sb;
  uint32_t* color;
  uint32_t* depth;
  int width;
  bool colorHasAlpha;
  static void Flush(void* self) {
    auto* c = static_cast<ShadeContext*>(self);
    ShadeAndMerge(*c->state, *c->plan, *c->sb, c->color, c->depth, c->width, c->colorHasAlpha);
  }
};

// Tells the tile's depth bounds where a primitive drawn with `st` may write depth, and whether
// it can only lower what is there (the test lets through only depths at most the stored ones).
void NoteDepthWrites(const DrawState& st, CellSet cells, TileDepthBounds& bounds) {
  if (!st.rs[D3DRS_ZENABLE] || !st.rs[D3DRS_ZWRITEENABLE]) return;
  const DWORD func = st.rs[D3DRS_ZFUNC];
  if (!st.lateDepthStencil &&
      (func == D3DCMP_LESS || func == D3DCMP_LESSEQUAL || func == D3DCMP_EQUAL || func == D3DCMP_NEVER))
    bounds.MarkWritten(cells);
  else
    bounds.MarkUnknown(cells);
}

// One tile's drawing: the tile's place, its depth bounds, what is known of its cells, and the
// shading buffer with the triangles that share it.
class TileDrawer {
 public:
  TileDrawer(Renderer::Impl& im, int tileIndex, int tilesX, const TileTarget& target, ShadeBuffer& sb)
      : im_(im), target_(target), sb_(sb), knownDepth_(im.tileDepth[tileIndex]), knownColor_(im.tileColor[tileIndex]) {
    tx0_ = (tileIndex % tilesX) * kTileSize, ty0_ = (tileIndex / tilesX) * kTileSize;
    tx1_ = std::min(tx0_ + kTileSize, target.width), ty1_ = std::min(ty0_ + kTileSize, target.height);
    bounds_.Reset(tx0_, ty0_, tx1_, ty1_, target.width);
    sb.quads = 0;
    sb.stencil = target.stencil;
    sb.depthMax = target.depthMax;
    sb.height = target.height;
  }

  void Draw(const Command& cmd) {
    if (sharing_ && (cmd.kind != CommandKind::Triangle || im_.triangles[cmd.index].state != sharing_)) ShadeShared();
    switch (cmd.kind) {
      case CommandKind::Clear: return Clear(im_.clears[cmd.index]);
      case CommandKind::Triangle: return Triangle(cmd.index);
      case CommandKind::Line: return Line(im_.lines[cmd.index]);
      case CommandKind::Point: return Point(im_.points[cmd.index]);
    }
  }

  // Shades what still waits at the tile's end.
  void Finish() { ShadeShared(); }

 private:
  void Clear(const ClearRecord& c);
  void Triangle(uint32_t index);
  void Line(const LineRecord& l);
  void Point(const PointRecord& p);

  // Lines and points may write anywhere in the tile (triangles only within their boxes): nothing
  // is known of its cells afterwards, and depth may have been raised anywhere.
  void AnywhereInTile(const DrawState& st) {
    knownColor_.cells = knownDepth_.cells = 0;
    if (target_.depth) NoteDepthWrites(st, kAllCells, bounds_);
  }

  RasterContext Context(const DrawState& st, const DrawPlan& plan) const {
    return {&st, &plan, &sb_, target_.color, target_.depth, target_.width, target_.depthMax, target_.colorHasAlpha};
  }

  // Triangles of one state whose pixels are shaded one at a time share the buffer: the state of
  // the pixels waiting in it, until it is shaded (when full, before another command, at the
  // tile's end). Their depth is written already.
  void ShadeShared() {
    if (!sharing_) return;
    ShadeAndMerge(*sharing_, *sharingPlan_, sb_, target_.color, nullptr, target_.width, target_.colorHasAlpha);
    sb_.perPixel = false;
    sharing_ = nullptr;
  }

  Renderer::Impl& im_;
  const TileTarget& target_;
  ShadeBuffer& sb_;
  KnownCells& knownDepth_;
  KnownCells& knownColor_;
  int tx0_, ty0_, tx1_, ty1_;
  TileDepthBounds bounds_;
  // What the depth bounds do for the state of the last triangle, found once a run of its state.
  const DrawState* boundsState_ = nullptr;
  bool boundsTest_ = false, boundsDrop_ = false;
  const DrawState* sharing_ = nullptr;
  const DrawPlan* sharingPlan_ = nullptr;
};

void TileDrawer::Clear(const ClearRecord& c) {
  uint32_t* color = target_.color;
  uint32_t* depth = target_.depth;
  const int width = target_.width;
  const int x0 = std::max<int>(c.rect.left, tx0_), x1 = std::min<int>(c.rect.right, tx1_);
  const int y0 = std::max<int>(c.rect.top, ty0_), y1 = std::min<int>(c.rect.bottom, ty1_);
  const uint32_t fill = target_.colorHasAlpha ? c.color : (c.color | 0xFF000000u);
  const bool wholeTile = x0 == tx0_ && y0 == ty0_ && x1 == tx1_ && y1 == ty1_;
  const CellSet cells = x0 < x1 && y0 < y1 ? bounds_.CellsOf(x0, y0, x1 - 1, y1 - 1) : 0;
  const bool fillColor = (c.flags & D3DCLEAR_TARGET) && cells &&
                         ClearKnownCells(knownColor_, fill, cells, wholeTile, color, width, x0, y0, x1, y1, tx0_, ty0_);
  bool fillDepth = false;
  if ((c.flags & D3DCLEAR_ZBUFFER) && depth && cells) {
    bounds_.Cleared(x0, y0, x1, y1, c.depth);
    fillDepth = ClearKnownCells(knownDepth_, c.depth, cells, wholeTile, depth, width, x0, y0, x1, y1, tx0_, ty0_);
  }
  for (int y = y0; y < y1; ++y) {
    if (fillColor) FillWords(color + (size_t)y * width + x0, x1 - x0, fill);
    if (fillDepth) FillWords(depth + (size_t)y * width + x0, x1 - x0, c.depth);
    if (c.flags & D3DCLEAR_STENCIL)
      std::fill(target_.stencil + (size_t)y * width + x0, target_.stencil + (size_t)y * width + x1, c.stencil);
  }
}

void TileDrawer::Triangle(uint32_t index) {
  const TriangleRecord& t = im_.triangles[index];
  const DrawState& st = *t.state;
  const DrawPlan& plan = *t.plan;
  const int x0 = std::max(t.minX, tx0_), x1 = std::min(t.maxX, tx1_ - 1);
  const int y0 = std::max(t.minY, ty0_), y1 = std::min(t.maxY, ty1_ - 1);
  if (x0 > x1 || y0 > y1) return;
  const CellSet boxCells = bounds_.CellsOf(x0, y0, x1, y1);
  knownColor_.cells &= ~boxCells;
  knownDepth_.cells &= ~boxCells;
  if (&st != boundsState_) {
    boundsState_ = &st;
    boundsTest_ = target_.depth && st.rs[D3DRS_ZENABLE];
    boundsDrop_ = boundsTest_ && plan.depthBoundsDrop;
  }
  if (boundsTest_) {
    if (boundsDrop_ && !bounds_.MayPass(boxCells, im_.zMinDepth[index], st.rs[D3DRS_ZFUNC], target_.depth)) return;
    NoteDepthWrites(st, boxCells, bounds_);
  }
  im_.Finish(index);
  const float* planes = im_.floats.data() + t.planes;
  uint32_t* depth = target_.depth;
  sb_.quadLayout = true;
  if (plan.blockRaster) {
    // Pixels that share the buffer have their depth written already.
    const bool shares = plan.shareShadingBuffer && t.use->perPixel;
    ShadeContext context{&st, &plan, &sb_, target_.color, shares ? nullptr : depth, target_.width,
                         target_.colorHasAlpha};
    BlockTarget blocks{&sb_, depth, target_.width, target_.depthMax, &ShadeContext::Flush, &context, shares};
    sb_.raster = PathId::RasterBlocks;
    if (RasterizeTriangleBlocks(t, planes, x0, y0, x1, y1, blocks)) {
      if (shares) {
        sharing_ = &st;
        sharingPlan_ = &plan;
        return;
      }
      ShadeAndMerge(st, plan, sb_, target_.color, depth, target_.width, target_.colorHasAlpha);
      sb_.perPixel = false;
      return;
    }
  }
  ShadeShared();  // the general loop fills the buffer with quads of its own
  sb_.raster = PathId::RasterQuads;
  RasterizeTriangleQuads(t, planes, x0, y0, x1, y1, Context(st, plan));
}

void TileDrawer::Line(const LineRecord& l) {
  AnywhereInTile(*l.state);
  sb_.raster = PathId::RasterLines;
  RasterizeLine(l, im_.floats.data() + l.ends, tx0_, ty0_, tx1_, ty1_, Context(*l.state, *l.plan));
}

void TileDrawer::Point(const PointRecord& p) {
  AnywhereInTile(*p.state);
  sb_.raster = PathId::RasterPoints;
  RasterizePoint(p, im_.floats.data() + p.attrs, Context(*p.state, *p.plan));
}

}  // namespace

void Renderer::Impl::RasterizeTile(int tileIndex, int tilesX, const TileTarget& target) {
  std::vector<Command>& bin = bins[tileIndex];
  if (bin.empty()) return;
  // One shading buffer per thread, reused: it is large, and needs no clearing.
  thread_local std::unique_ptr<ShadeBuffer> sbStorage(new ShadeBuffer);
  TileDrawer drawer(*this, tileIndex, tilesX, target, *sbStorage);
  for (const Command& cmd : bin) drawer.Draw(cmd);
  drawer.Finish();
  bin.clear();
  PublishPathPixels();
}

}  // namespace d3d9sw
