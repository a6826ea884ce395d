// renderer.cpp - primitive setup into plain records, binning into tiles, and the tile rasterizer
// with depth test, alpha test, blending and the colour write mask.
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstring>
#include <atomic>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <deque>
#include <thread>

#include "../shader/decoded_program.h"
#include "attribute_planes.h"
#include "depth_bounds.h"
#include "fast_paths.h"
#include "draw_plan.h"
#include "fast_ps1x.h"
#include "fast_stages.h"
#include "fill_words.h"
#include "float_buffer.h"
#include "fog.h"
#include "pixel_merge.h"
#include "pixel_shading.h"
#include "srgb.h"
#include "texel_merge.h"
#include "raster_records.h"
#include "simd_target.h"
#include "triangle_blocks.h"

namespace d3d9sw {
namespace {

// Vertex positions snap to 1/256 pixel. With the guard band at +-8192 pixels, fixed-point
// coordinates stay within 2^21, edge products within 2^43: exact in 64-bit integers.
constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixel = 1 << kSubpixelBits;

// llround for the coordinates the guard band allows: with |d| < 2^52, d +- 0.5 is exact, and
// truncating it rounds half-way cases away from zero.
int64_t RoundHalfAway(double d) { return (int64_t)(d + std::copysign(0.5, d)); }

// Whole pixels of a subpixel value, rounded down and up: arithmetic shifts round towards minus
// infinity.
int64_t FloorPixels(int64_t a) { return a >> kSubpixelBits; }
int64_t CeilPixels(int64_t a) { return -((-a) >> kSubpixelBits); }

// NaN saturates to 0, so that a shader's NaN output still converts to a defined byte.
float Saturate(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

uint32_t ToByte(float v) { return (uint32_t)(Saturate(v) * 255.f + 0.5f); }

enum class Kind : uint8_t { Clear, Triangle, Line, Point };

struct Command {
  Kind kind;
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

}  // namespace

// A tile's colour or depth as far as the renderer knows: every pixel of the cells (TileDepthBounds'
// cells, one bit each) holds `value`. Draws take the cells their boxes touch away.
struct KnownCells {
  uint32_t value = 0;
  TileDepthBounds::Cells cells = 0;
};

namespace {

// Fills the words (colour or depth, rows `width` apart) of [x0, x1) x [y0, y1) that lie in `cells`
// of the tile whose corner is at (tx0, ty0): a row of cells at a time, one run of neighbouring
// cells at a time.
void FillCells(uint32_t* words, int width, int x0, int y0, int x1, int y1, int tx0, int ty0,
               TileDepthBounds::Cells cells, uint32_t fill) {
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
bool ClearKnownCells(KnownCells& known, uint32_t value, TileDepthBounds::Cells cells, bool wholeTile,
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

}  // namespace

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
    Kind kind;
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
#if defined(__x86_64__)
  // What the vector setup clips boxes and tile rectangles with, for one draw state:
  // (left, top, -, -) and (-, -, right - 1, bottom - 1), and (-, -, tilesX - 1, tilesY - 1).
  struct VectorClip {
    __m128i least, most, tiles;
    int tilesX, tilesY;
  };
#endif
  std::vector<uint32_t> zMinDepth;  // each triangle's zMin, quantised for the depth buffer
  std::unique_ptr<std::atomic<uint8_t>[]> finished;  // 0 not yet, 1 being finished, 2 done
  size_t finishedSize = 0;

  // Records a command for binning at Flush.
  void Bin(Kind kind, uint32_t index, int minX, int minY, int maxX, int maxY, int, int) {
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
    sequence.push_back({Kind::Triangle, index, 0, 0, -1, -1});
  }

  bool SetUpTriangle(const PendingTriangle& p, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                     uint32_t& zMinDepth);
#if defined(__x86_64__)
  SIMD_TARGET bool SetUpTriangleVector(const PendingTriangle& p, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                                       uint32_t& zMinDepth, TileRect& rect, const VectorClip& clip);
#endif
  void SetUpDepth(const PendingTriangle& p, const float* const v[3], int64_t X0, int64_t Y0, int64_t dX1,
                  int64_t dY1, int64_t dX2, int64_t dY2, TriangleRecord& t, Deferred& d, uint32_t depthMax,
                  uint32_t& zMinDepth);
#if defined(__x86_64__)
  // Sets up triangles [first, end), each by the path its plan chose.
  SIMD_KERNEL void SetUpRangeVector(int first, int end, int tilesX, int tilesY, uint32_t depthMax);
#endif
  void SetUpScalar(int i, int tilesX, int tilesY, uint32_t depthMax);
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
  void SetUpAndBin(WorkerPool& pool, int tilesX, int tilesY, uint32_t depthMax);

  // Bins a command into the tiles it touches among the tile rows [rowFirst, rowEnd).
  void BinNow(Kind kind, uint32_t index, int minX, int minY, int maxX, int maxY, int tilesX,
              int rowFirst, int rowEnd) {
    int tx0 = std::max(0, minX / kTileSize), ty0 = std::max(rowFirst, minY / kTileSize);
    int tx1 = std::min(tilesX - 1, maxX / kTileSize), ty1 = std::min(rowEnd - 1, maxY / kTileSize);
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx) bins[ty * tilesX + tx].push_back({kind, index});
  }
};

size_t DepthBufferSize(int width, int height) { return (size_t)width * (height + 1) + 4; }

namespace {

// QuantizeDepth, inline for setup's use once per triangle.
[[gnu::always_inline]] inline uint32_t QuantizeDepthInline(float z, uint32_t depthMax) {
  if (!(z > 0.f)) return 0;  // NaN lands at the near plane rather than anywhere undefined
  if (z >= 1.f) return depthMax;
  // Up to 24 bits the product and the rounding are exact enough in single precision (the
  // result differs from the double-precision one only for values exactly half-way).
  if (depthMax <= 0xFFFFFF) return (uint32_t)(z * (float)depthMax + 0.5f);
  return (uint32_t)((double)z * depthMax + 0.5);
}

}  // namespace

uint32_t QuantizeDepth(float z, uint32_t depthMax) { return QuantizeDepthInline(z, depthMax); }

Renderer::Renderer(int threads) : pool_(threads), impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::Resize(int width, int height, D3DFORMAT colorFormat, D3DFORMAT depthFormat) {
  Flush();
  impl_->colorHasAlpha = colorFormat == D3DFMT_A8R8G8B8;
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  tilesX_ = (width_ + kTileSize - 1) / kTileSize;
  tilesY_ = (height_ + kTileSize - 1) / kTileSize;
  color_.assign((size_t)width_ * height_, 0xFF000000u);
  switch (depthFormat) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: depthMax_ = 0xFFFF; break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8: depthMax_ = 0xFFFFFF; break;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE: depthMax_ = 0xFFFFFFFF; break;
    case D3DFMT_D15S1: depthMax_ = 0x7FFF; break;
    default: depthMax_ = 0; break;
  }
  impl_->hasDepth = depthMax_ != 0;
  // One row and a vector more than the picture: the block rasterizer reads whole 4 x 2 blocks,
  // which may reach past the last row and column.
  depth_.assign(depthMax_ ? DepthBufferSize(width_, height_) : 0, depthMax_);
  const bool stencilBits = depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D15S1 ||
                           depthFormat == D3DFMT_D24X4S4 || depthFormat == D3DFMT_D24FS8;
  stencil_.assign(stencilBits ? (size_t)width_ * height_ : 0, 0);
  impl_->bins.assign((size_t)tilesX_ * tilesY_, {});
  impl_->tileDepth.assign(impl_->bins.size(), KnownCells{});
  ForgetTileColors(true);
}

void Renderer::SwapColorBuffer(std::vector<uint32_t>& pixels, int width, int height,
                               bool hasAlpha) {
  Flush();
  color_.swap(pixels);
  impl_->colorHasAlpha = hasAlpha;
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  tilesX_ = (width_ + kTileSize - 1) / kTileSize;
  tilesY_ = (height_ + kTileSize - 1) / kTileSize;
  impl_->bins.assign((size_t)tilesX_ * tilesY_, {});
  impl_->tileDepth.assign(impl_->bins.size(), KnownCells{});
  ForgetTileColors(true);
}

void Renderer::SwapDepthBuffer(std::vector<uint32_t>& depth, std::vector<uint8_t>& stencil,
                               uint32_t depthMax) {
  Flush();
  depth_.swap(depth);
  stencil_.swap(stencil);
  depthMax_ = depth_.empty() ? 0 : depthMax;
  impl_->hasDepth = depthMax_ != 0;
  impl_->tileDepth.assign(impl_->bins.size(), KnownCells{});
}

void Renderer::ForgetTileColors(bool handedOverToo) {
  impl_->tileColor.assign(impl_->bins.size(), KnownCells{});
  if (!handedOverToo) return;
  impl_->handedTileColor.clear();
  impl_->handedTag = 0;
}

uint32_t* Renderer::ColorToWrite() {
  Flush();
  ForgetTileColors(false);
  return color_.data();
}

uint64_t Renderer::NewColorTag() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void Renderer::ColorHandedOver(uint64_t tag, uint64_t returned) {
  Impl& im = *impl_;
  const size_t pixels = (size_t)width_ * height_;
  const bool known = returned != 0 && returned == im.handedTag && im.handedWidth == width_ &&
                     im.handedHeight == height_ && color_.size() == pixels;
  im.tileColor.swap(im.handedTileColor);
  if (!known) im.tileColor.assign(im.bins.size(), KnownCells{});
  if (color_.size() != pixels) color_.resize(pixels);  // storage of another size: never drawn past
  im.handedTag = tag;
  im.handedWidth = width_;
  im.handedHeight = height_;
}

int Renderer::KnownColorCells() const {
  int cells = 0;
  for (const KnownCells& known : impl_->tileColor) cells += __builtin_popcountll(known.cells);
  return cells;
}

void Renderer::Retain(std::shared_ptr<const DrawState> state) {
  impl_->retained.push_back(std::move(state));
}

void Renderer::Clear(const RECT& rect, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  RECT r = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
            std::min<LONG>(rect.right, width_), std::min<LONG>(rect.bottom, height_)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!HasDepth()) flags &= ~(DWORD)(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
  if (!HasStencil()) flags &= ~(DWORD)D3DCLEAR_STENCIL;
  if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return;
  uint32_t index = (uint32_t)impl_->clears.size();
  impl_->clears.push_back({r, flags, color, QuantizeDepth(z, depthMax_), (uint8_t)stencil});
  impl_->Bin(Kind::Clear, index, r.left, r.top, r.right - 1, r.bottom - 1, tilesX_, tilesY_);
  pending_ = true;
}

void Renderer::AddTriangle(const DrawState* state, const ScreenVertexRef& a,
                           const ScreenVertexRef& b, const ScreenVertexRef& c, float face,
                           bool flatColors) {
  // Only what setup reads is kept: position, depth, 1 / w and the attributes the pixels use. The
  // triangle is set up at Flush, on the worker threads, and binned there in submission order.
  Impl& im = *impl_;
  PendingTriangle p = im.NewPending(state, face, flatColors);
  const int count = p.use->count;
  float* out = im.vertexFloats.data() + p.v[0];
  for (const ScreenVertexRef* v : {&a, &b, &c}) {
    const ScreenPosition& s = *v->position;
    out[0] = s.x, out[1] = s.y, out[2] = s.z, out[3] = s.invW;
    for (int j = 0; j < count; ++j) out[kVertexHeader + j] = v->attr[p.use->index[j]];
    out += kVertexHeader + count;
  }
  im.Pend(p);
  pending_ = true;
}

void Renderer::AddTriangle(const DrawState* state, const float* a, const float* b,
                           const float* c, float face, bool flatColors) {
  // As above, with each vertex already in the form kept.
  Impl& im = *impl_;
  PendingTriangle p = im.NewPending(state, face, flatColors);
  const int stride = kVertexHeader + p.use->count;
  float* out = im.vertexFloats.data() + p.v[0];
  for (const float* v : {a, b, c}) {
    for (int j = 0; j < stride; ++j) out[j] = v[j];
    out += stride;
  }
  im.Pend(p);
  pending_ = true;
}

static_assert(TriangleBatch::kVertexHeader == kVertexHeader, "batches keep vertices as AddTriangle");

const AttributeUse* Renderer::KeptAttributes(const DrawState* state) { return impl_->UseOf(state); }

const DrawPlan& Renderer::PlanFor(const DrawState* state) { return *impl_->PlanFor(state); }

void Renderer::AddTriangles(const TriangleBatch& batch) {
  if (batch.triangles_.empty()) return;
  Impl& im = *impl_;
  PendingTriangle p;
  p.state = batch.state_;
  p.plan = im.PlanFor(batch.state_);
  p.use = &p.plan->use;  // the same attributes as batch.use_: the same state
  const int count = p.use->count;
  const uint32_t stride = kVertexHeader + count;
  uint32_t vertices = (uint32_t)im.vertexFloats.size();
  im.vertexFloats.Append(batch.vertices_.data(), batch.size_);
  uint32_t planes = (uint32_t)im.floats.Grow(batch.triangles_.size() * 3 * count);
  for (const TriangleBatch::Triangle& t : batch.triangles_) {
    if (t.kept) {
      p.base = batch.kept_;
      for (int i = 0; i < 3; ++i) p.v[i] = t.v[i];
    } else {
      p.base = nullptr;
      for (int i = 0; i < 3; ++i) p.v[i] = vertices + i * stride;
      vertices += 3 * stride;
    }
    p.planes = planes;
    p.face = t.face;
    p.flatColors = t.flatColors;
    planes += 3 * count;
    const uint32_t index = (uint32_t)im.pendingTriangles.size();
    im.pendingTriangles.push_back(p);
    im.sequence.push_back({Kind::Triangle, index, 0, 0, -1, -1});
  }
  pending_ = true;
}

float* Renderer::KeptVertexStorage(size_t floats, bool* stays) {
  Impl& im = *impl_;
  // Storage kept until Flush grows with every draw; past the budget (the first draw after a Flush
  // always gets its own), draws fall back to one scratch block and copies.
  *stays = im.keptBlocksUsed == 0 || im.keptFloats + floats <= Impl::kKeptBudget;
  Impl::KeptBlock* block = &im.keptScratch;
  if (*stays) {
    if (im.keptBlocksUsed == im.keptBlocks.size()) im.keptBlocks.emplace_back();
    block = &im.keptBlocks[im.keptBlocksUsed++];
    im.keptFloats += floats;
  }
  if (block->capacity < floats) {
    block->data.reset(new float[floats]);
    block->capacity = floats;
  }
  return block->data.get();
}

void Renderer::AddKeptTriangle(const DrawState* state, const float* kept, uint32_t a, uint32_t b,
                               uint32_t c, float face, bool flatColors) {
  Impl& im = *impl_;
  PendingTriangle p;
  p.state = state;
  p.plan = im.PlanFor(state);
  p.use = &p.plan->use;
  p.base = kept;
  p.v[0] = a, p.v[1] = b, p.v[2] = c;
  p.face = face;
  p.flatColors = flatColors;
  im.Pend(p);
  pending_ = true;
}

// The part of setup both snapping paths share: the depth plane through the snapped positions
// (vertex 0 at X0, Y0 subpixels, vertices 1 and 2 at dX1, dY1 and dX2, dY2 from it), its least
// depth, and what the record takes from the pending triangle.
[[gnu::always_inline]] inline void Renderer::Impl::SetUpDepth(const PendingTriangle& p, const float* const v[3],
                                                              int64_t X0, int64_t Y0, int64_t dX1, int64_t dY1,
                                                              int64_t dX2, int64_t dY2, TriangleRecord& t, Deferred& d,
                                                              uint32_t depthMax, uint32_t& zMinDepth) {
  t.state = p.state;
  t.face = p.face;
  t.flatColors = p.flatColors;
  // Planes through the snapped positions, solved in double precision once per triangle.
  double x0 = (double)X0 / kSubpixel, y0 = (double)Y0 / kSubpixel;
  double e1x = (double)dX1 / kSubpixel, e1y = (double)dY1 / kSubpixel;
  double e2x = (double)dX2 / kSubpixel, e2y = (double)dY2 / kSubpixel;
  double det = e1x * e2y - e2x * e1y;
  // One division per triangle: the planes multiply by its reciprocal.
  const double invDet = 1.0 / det;
  d.invDet = invDet;
  t.x0 = (float)x0;
  t.y0 = (float)y0;
  {
    const double d1 = (double)v[1][2] - v[0][2], d2 = (double)v[2][2] - v[0][2];
    t.z0 = v[0][2];
    t.dzdx = (float)((d1 * e2y - d2 * e1y) * invDet);
    t.dzdy = (float)((d2 * e1x - d1 * e2x) * invDet);
  }
  // Inside the triangle the plane lies between its vertices' depths; its float evaluation can
  // round a few units in the last place of its largest term below the least of them.
  const double reachX = std::max(std::fabs(t.minX - x0), std::fabs(t.maxX - x0)) + 1.0;
  const double reachY = std::max(std::fabs(t.minY - y0), std::fabs(t.maxY - y0)) + 1.0;
  const double largest = std::fabs(t.z0) + std::fabs(t.dzdx) * reachX + std::fabs(t.dzdy) * reachY;
  t.zMin = (float)(std::min({(double)v[0][2], (double)v[1][2], (double)v[2][2]}) - 1e-6 * largest - 1e-7);
  zMinDepth = QuantizeDepthInline(t.zMin, depthMax);
  t.plan = p.plan;
  t.use = p.use;
  t.planes = p.planes;
}

bool Renderer::Impl::SetUpTriangle(const PendingTriangle& p, TriangleRecord& t, Deferred& d,
                                   uint32_t depthMax, uint32_t& zMinDepth) {
  const float* base = VertexBase(p);
  const float* v[3] = {base + p.v[0], base + p.v[1], base + p.v[2]};
  const DrawState* state = p.state;
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    // The caller guarantees finite coordinates within the guard band.
    X[i] = RoundHalfAway((double)v[i][0] * kSubpixel);
    Y[i] = RoundHalfAway((double)v[i][1] * kSubpixel);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  d.swapped = area < 0;
  d.snappedInVectors = false;
  if (d.swapped) {  // make the vertex order clockwise on screen, so that inside is positive
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    t.A[i] = -dy * kSubpixel;
    t.B[i] = dx * kSubpixel;
    t.C[i] = dy * X[i] - dx * Y[i];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t.bias[i] = topLeft ? 0 : 1;
  }
  int64_t minXf = std::min({X[0], X[1], X[2]}), maxXf = std::max({X[0], X[1], X[2]});
  int64_t minYf = std::min({Y[0], Y[1], Y[2]}), maxYf = std::max({Y[0], Y[1], Y[2]});
  t.minX = (int)std::max<int64_t>(CeilPixels(minXf), state->clip.left);
  t.maxX = (int)std::min<int64_t>(FloorPixels(maxXf), state->clip.right - 1);
  t.minY = (int)std::max<int64_t>(CeilPixels(minYf), state->clip.top);
  t.maxY = (int)std::min<int64_t>(FloorPixels(maxYf), state->clip.bottom - 1);
  if (t.minX > t.maxX || t.minY > t.maxY) return false;
  SetUpDepth(p, v, X[0], Y[0], X[1] - X[0], Y[1] - Y[0], X[2] - X[0], Y[2] - Y[0], t, d, depthMax, zMinDepth);
  return true;
}

#if defined(__x86_64__)
// Snapping, edges and box of SetUpTriangle in vector registers, for coordinates below 2^22
// pixels (subpixels fit 32 bits, their differences too): the same integers, so the same record.
// Larger or NaN coordinates go to SetUpTriangle. Writes the tile rectangle too.
SIMD_TARGET bool Renderer::Impl::SetUpTriangleVector(const PendingTriangle& p, TriangleRecord& t, Deferred& d,
                                                     uint32_t depthMax, uint32_t& zMinDepth, TileRect& rect,
                                                     const VectorClip& clip) {
  const float* base = VertexBase(p);
  const float* v[3] = {base + p.v[0], base + p.v[1], base + p.v[2]};
  // x, y, z, 1 / w of each vertex; x and y of vertices 0, 1, 2, 0.
  const __m128 r0 = _mm_loadu_ps(v[0]), r1 = _mm_loadu_ps(v[1]), r2 = _mm_loadu_ps(v[2]);
  const __m128 lo01 = _mm_unpacklo_ps(r0, r1), lo20 = _mm_unpacklo_ps(r2, r0);
  const __m256d xs = _mm256_mul_pd(_mm256_cvtps_pd(_mm_movelh_ps(lo01, lo20)), _mm256_set1_pd(kSubpixel));
  const __m256d ys = _mm256_mul_pd(_mm256_cvtps_pd(_mm_movehl_ps(lo20, lo01)), _mm256_set1_pd(kSubpixel));
  const __m256d sign = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(0x1p30);
  const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, xs), limit, _CMP_LT_OQ),
                                        _mm256_cmp_pd(_mm256_andnot_pd(sign, ys), limit, _CMP_LT_OQ));
  if (_mm256_movemask_pd(inRange) != 0xF) {
    if (!SetUpTriangle(p, t, d, depthMax, zMinDepth)) return false;
    rect = {(uint16_t)(std::max(0, t.minX) / kTileSize), (uint16_t)(std::max(0, t.minY) / kTileSize),
            (uint16_t)std::min(clip.tilesX - 1, std::max(0, t.maxX) / kTileSize),
            (uint16_t)std::min(clip.tilesY - 1, std::max(0, t.maxY) / kTileSize)};
    return true;
  }
  // RoundHalfAway: add a half of the value's sign, truncate.
  const __m256d half = _mm256_set1_pd(0.5);
  __m128i X = _mm256_cvttpd_epi32(_mm256_add_pd(xs, _mm256_or_pd(_mm256_and_pd(xs, sign), half)));
  __m128i Y = _mm256_cvttpd_epi32(_mm256_add_pd(ys, _mm256_or_pd(_mm256_and_pd(ys, sign), half)));
  // Edge i runs from vertex i to vertex i + 1: lane i of next - this.
  __m128i dX = _mm_sub_epi32(_mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
  __m128i dY = _mm_sub_epi32(_mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
  // (X1 - X0)(Y2 - Y0) - (X2 - X0)(Y1 - Y0), with X2 - X0 = -dX2.
  const int64_t area = (int64_t)_mm_extract_epi32(dX, 2) * _mm_extract_epi32(dY, 0) -
                       (int64_t)_mm_extract_epi32(dX, 0) * _mm_extract_epi32(dY, 2);
  if (area == 0) return false;
  d.swapped = area < 0;
  d.snappedInVectors = true;
  if (d.swapped) {
    std::swap(v[1], v[2]);
    X = _mm_shuffle_epi32(X, _MM_SHUFFLE(3, 1, 2, 0));
    Y = _mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 1, 2, 0));
    dX = _mm_sub_epi32(_mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), X);
    dY = _mm_sub_epi32(_mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), Y);
  }
  {
    // A = -256 dy, B = 256 dx, C = dy X - dx Y (exact 64-bit products of 32-bit values), bias 1
    // off the top and left edges. Each store's fourth lane lands on the next array, which the
    // following store writes: the record's arrays lie back to back.
    static_assert(offsetof(TriangleRecord, B) == offsetof(TriangleRecord, A) + 24 &&
                      offsetof(TriangleRecord, C) == offsetof(TriangleRecord, B) + 24 &&
                      offsetof(TriangleRecord, bias) == offsetof(TriangleRecord, C) + 24 &&
                      offsetof(TriangleRecord, minX) == offsetof(TriangleRecord, bias) + 24 &&
                      offsetof(TriangleRecord, maxY) == offsetof(TriangleRecord, minX) + 12,
                  "the stores below rely on the record's layout");
    const __m256i dx = _mm256_cvtepi32_epi64(dX), dy = _mm256_cvtepi32_epi64(dY);
    const __m256i x = _mm256_cvtepi32_epi64(X), y = _mm256_cvtepi32_epi64(Y);
    const __m256i a = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_slli_epi64(dy, kSubpixelBits));
    const __m256i b = _mm256_slli_epi64(dx, kSubpixelBits);
    const __m256i c = _mm256_sub_epi64(_mm256_mul_epi32(dy, x), _mm256_mul_epi32(dx, y));
    const __m128i zero = _mm_setzero_si128();
    const __m128i topLeft = _mm_or_si128(_mm_cmplt_epi32(dY, zero),
                                         _mm_and_si128(_mm_cmpeq_epi32(dY, zero), _mm_cmpgt_epi32(dX, zero)));
    const __m256i bias = _mm256_cvtepi32_epi64(_mm_add_epi32(topLeft, _mm_set1_epi32(1)));
    _mm256_storeu_si256((__m256i*)t.A, a);
    _mm256_storeu_si256((__m256i*)t.B, b);
    _mm256_storeu_si256((__m256i*)t.C, c);
    _mm256_storeu_si256((__m256i*)t.bias, bias);
  }
  // Least and greatest X and Y, as (minX, minY, maxX, maxY) in subpixels.
  const __m128i xy = _mm_unpacklo_epi32(X, Y), xy2 = _mm_unpackhi_epi32(X, Y);  // lanes 0, 1 and 2, 0
  __m128i least = _mm_min_epi32(xy, xy2), most = _mm_max_epi32(xy, xy2);
  least = _mm_min_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  most = _mm_max_epi32(most, _mm_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
  // Pixels: ceilings of the least (negate, shift, negate), floors of the greatest; then clipped.
  const __m128i ceilFloor = _mm_setr_epi32(-1, -1, 1, 1);
  __m128i box = _mm_sign_epi32(_mm_srai_epi32(_mm_sign_epi32(_mm_unpacklo_epi64(least, most), ceilFloor), kSubpixelBits),
                               ceilFloor);
  box = _mm_min_epi32(_mm_max_epi32(box, clip.least), clip.most);
  _mm_storeu_si128((__m128i*)&t.minX, box);
  if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, _mm_shuffle_epi32(box, _MM_SHUFFLE(1, 0, 3, 2))))) & 3)
    return false;
  {
    __m128i tiles = _mm_srai_epi32(_mm_max_epi32(box, _mm_setzero_si128()), 7);
    static_assert(kTileSize == 128, "tiles are 2^7 pixels");
    tiles = _mm_min_epi32(tiles, clip.tiles);
    _mm_storel_epi64((__m128i*)&rect, _mm_packus_epi32(tiles, tiles));
  }
  const int dx0 = _mm_extract_epi32(dX, 0), dy0 = _mm_extract_epi32(dY, 0);
  const int dx2 = _mm_extract_epi32(dX, 2), dy2 = _mm_extract_epi32(dY, 2);
  SetUpDepth(p, v, _mm_cvtsi128_si32(X), _mm_cvtsi128_si32(Y), dx0, dy0, -(int64_t)dx2, -(int64_t)dy2, t, d,
             depthMax, zMinDepth);
  return true;
}

namespace {

// FinishSetUp's block edges, four lanes at once, for triangles the vector setup snapped: their
// A / 256 and B / 256 fit 32 bits, which 32 x 32 -> 64-bit products take. The same integers
// as the scalar loop (which stops at the first edge out of reach: blockEdges false either way,
// and then nothing reads the edges).
SIMD_KERNEL void BlockEdgesVector(TriangleRecord& t) {
  static_assert(offsetof(TriangleRecord, B) == offsetof(TriangleRecord, A) + 24 &&
                    offsetof(TriangleRecord, C) == offsetof(TriangleRecord, B) + 24 &&
                    offsetof(TriangleRecord, bias) == offsetof(TriangleRecord, C) + 24 &&
                    offsetof(TriangleRecord, eb) == offsetof(TriangleRecord, ea) + 12 &&
                    offsetof(TriangleRecord, ec) == offsetof(TriangleRecord, eb) + 12 &&
                    offsetof(TriangleRecord, blockEdges) == offsetof(TriangleRecord, ec) + 12 &&
                    offsetof(TriangleRecord, blockEdges) + 4 <= sizeof(TriangleRecord),
                "the loads and stores below rely on the record's layout");
  // Lane e of each: edge e (a fourth lane reads the next array and is never used).
  const __m256i A = _mm256_loadu_si256((const __m256i*)t.A), B = _mm256_loadu_si256((const __m256i*)t.B);
  const __m256i C = _mm256_loadu_si256((const __m256i*)t.C), bias = _mm256_loadu_si256((const __m256i*)t.bias);
  // a and b in each lane's low 32 bits (A and B are whole multiples of 256), which is all the
  // products read.
  const __m256i a = _mm256_srli_epi64(A, kSubpixelBits), b = _mm256_srli_epi64(B, kSubpixelBits);
  // floor((C - bias) / 256): a 64-bit arithmetic shift, as a logical one with the sign copied in.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i n = _mm256_sub_epi64(C, bias);
  const __m256i floorC = _mm256_or_si256(_mm256_srli_epi64(n, kSubpixelBits),
                                         _mm256_slli_epi64(_mm256_cmpgt_epi64(zero, n), 64 - kSubpixelBits));
  const __m256i c = _mm256_add_epi64(_mm256_add_epi64(floorC, _mm256_mul_epi32(a, _mm256_set1_epi64x(t.minX))),
                                     _mm256_mul_epi32(b, _mm256_set1_epi64x(t.minY)));
  const __m256i cSign = _mm256_cmpgt_epi64(zero, c);
  const __m256i reach = _mm256_add_epi64(
      _mm256_add_epi64(_mm256_mul_epu32(_mm256_abs_epi32(a), _mm256_set1_epi64x((int64_t)t.maxX - t.minX + 8)),
                       _mm256_mul_epu32(_mm256_abs_epi32(b), _mm256_set1_epi64x((int64_t)t.maxY - t.minY + 4))),
      _mm256_sub_epi64(_mm256_xor_si256(c, cSign), cSign));
  const bool inReach =
      (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(int64_t(1) << 30), reach))) & 7) == 7;
  if (inReach) {
    // Low 32 bits of each lane; each store's fourth value lands on the next array, which the
    // following store writes (the last on blockEdges, written after).
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    _mm_storeu_si128((__m128i*)t.ea, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(a, low)));
    _mm_storeu_si128((__m128i*)t.eb, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, low)));
    _mm_storeu_si128((__m128i*)t.ec, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(c, low)));
  }
  t.blockEdges = inReach;
}

}  // namespace
#endif

void Renderer::Impl::FinishSetUp(const PendingTriangle& p, const Deferred& d, TriangleRecord& t) {
  // The block rasterizer's edges. E = 256 (-dy x + dx y) + (C - bias), and the bracket is a whole
  // number, so E >= 0 exactly when -dy x + dx y + floor((C - bias) / 256) >= 0. Blocks start up
  // to 3 pixels left of and 1 above the box and end as far beyond it: every value they reach
  // is bounded by `reach`, kept below 2^30 so that 32-bit sums never overflow.
#if defined(__x86_64__)
  if (d.snappedInVectors) {
    BlockEdgesVector(t);
  } else
#endif
  {
    t.blockEdges = true;
    for (int e = 0; e < 3; ++e) {
      // A and B are whole multiples of 256: the shifts are exact.
      int64_t a = t.A[e] >> kSubpixelBits, b = t.B[e] >> kSubpixelBits;
      int64_t c = FloorPixels(t.C[e] - t.bias[e]) + a * t.minX + b * t.minY;
      int64_t reach = std::abs(a) * ((int64_t)t.maxX - t.minX + 8) +
                      std::abs(b) * ((int64_t)t.maxY - t.minY + 4) + std::abs(c);
      if (reach >= (int64_t(1) << 30)) {
        t.blockEdges = false;
        break;
      }
      t.ea[e] = (int32_t)a, t.eb[e] = (int32_t)b, t.ec[e] = (int32_t)c;
    }
  }

  const int count = p.use->count;
  const float* base = VertexBase(p);
  const float* v[3] = {base + p.v[0], base + p.v[1], base + p.v[2]};
  if (d.swapped) std::swap(v[1], v[2]);
  // The edge vectors in pixels, as setup found them: B is 256 dx and A is -256 dy, both of
  // whole subpixels, so these are exact.
  constexpr double kUnit = 1.0 / (kSubpixel * kSubpixel);
  const double e1x = (double)t.B[0] * kUnit, e1y = (double)-t.A[0] * kUnit;
  const double e2x = (double)-t.B[2] * kUnit, e2y = (double)t.A[2] * kUnit;
  {
    const double d1 = (double)v[1][3] - v[0][3], d2 = (double)v[2][3] - v[0][3];
    t.w0 = v[0][3];
    t.dwdx = (float)((d1 * e2y - d2 * e1y) * d.invDet);
    t.dwdy = (float)((d2 * e1x - d1 * e2x) * d.invDet);
  }
  float* planes = floats.data() + t.planes;
  // The provoking vertex of flat shading is the first one the application gave.
  const float* provoking = base + p.v[0];
  const float* const attributes[3] = {v[0] + kVertexHeader, v[1] + kVertexHeader, v[2] + kVertexHeader};
  const float invW[3] = {v[0][3], v[1][3], v[2][3]};
  SolveAttributePlanes(attributes, invW, count, PlaneFrame{e1x, e1y, e2x, e2y, d.invDet}, planes,
                       p.plan->vectorSetup);
  if (p.flatColors)
    for (int j = 0; j < count && t.use->index[j] < kAttrTex0; ++j) {
      float* out = planes + 3 * j;
      out[0] = provoking[kVertexHeader + j], out[1] = 0.f, out[2] = 0.f;
    }
}

void Renderer::Impl::SetUpScalar(int i, int tilesX, int tilesY, uint32_t depthMax) {
  const TriangleRecord& t = triangles[i];
  if (SetUpTriangle(pendingTriangles[i], triangles[i], deferred[i], depthMax, zMinDepth[i]))
    tileRects[i] = {(uint16_t)(std::max(0, t.minX) / kTileSize), (uint16_t)(std::max(0, t.minY) / kTileSize),
                    (uint16_t)std::min(tilesX - 1, std::max(0, t.maxX) / kTileSize),
                    (uint16_t)std::min(tilesY - 1, std::max(0, t.maxY) / kTileSize)};
  else
    tileRects[i] = {1, 1, 0, 0};
}

#if defined(__x86_64__)
SIMD_KERNEL void Renderer::Impl::SetUpRangeVector(int first, int end, int tilesX, int tilesY, uint32_t depthMax) {
  VectorClip clip{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setr_epi32(INT32_MAX, INT32_MAX, tilesX - 1, tilesY - 1),
                  tilesX, tilesY};
  const DrawState* clipState = nullptr;
  for (int i = first; i < end; ++i) {
    const PendingTriangle& p = pendingTriangles[i];
    if (p.state != clipState) {  // runs of triangles share their draw's state
      clipState = p.state;
      const RECT& r = p.state->clip;
      clip.least = _mm_setr_epi32(r.left, r.top, INT32_MIN, INT32_MIN);
      clip.most = _mm_setr_epi32(INT32_MAX, INT32_MAX, r.right - 1, r.bottom - 1);
    }
    if (!p.plan->vectorSetup) {
      SetUpScalar(i, tilesX, tilesY, depthMax);
      continue;
    }
    if (!SetUpTriangleVector(p, triangles[i], deferred[i], depthMax, zMinDepth[i], tileRects[i], clip))
      tileRects[i] = {1, 1, 0, 0};
  }
}
#endif

void Renderer::Impl::SetUpAndBin(WorkerPool& pool, int tilesX, int tilesY, uint32_t depthMax) {
  const int n = (int)pendingTriangles.size();
  // Grown only: every entry a triangle uses is written by its setup, so what the last Flush
  // left needs no clearing (a resize after clear() would zero every record).
  if (triangles.size() < (size_t)n) {
    triangles.resize(n);
    tileRects.resize(n);
    deferred.resize(n);
    zMinDepth.resize(n);
  }
  if (finishedSize < (size_t)n) {
    finishedSize = std::max<size_t>(n, 2 * finishedSize);
    finished.reset(new std::atomic<uint8_t>[finishedSize]);
  }
  for (int i = 0; i < n; ++i) finished[i].store(0, std::memory_order_relaxed);
  // Chunks big enough that handing them out costs nothing next to setting them up.
  constexpr int kChunk = 128;
  pool.Run((n + kChunk - 1) / kChunk, [&](int chunk) {
#if defined(__x86_64__)
    SetUpRangeVector(chunk * kChunk, std::min(n, (chunk + 1) * kChunk), tilesX, tilesY, depthMax);
#else
    for (int i = chunk * kChunk; i < std::min(n, (chunk + 1) * kChunk); ++i) SetUpScalar(i, tilesX, tilesY, depthMax);
#endif
  });
  // Binning in submission order, each band of tile rows by one task: the bins of a band are
  // filled by its task alone, in order.
  const int bands = std::min(pool.Threads(), tilesY);
  pool.Run(bands, [&](int band) {
    const int rowFirst = band * tilesY / bands, rowEnd = (band + 1) * tilesY / bands;
    for (const Pending& p : sequence) {
      if (p.kind == Kind::Triangle) {
        const TileRect r = tileRects[p.index];
        const int ty1 = std::min<int>(r.y1, rowEnd - 1);
        for (int ty = std::max<int>(r.y0, rowFirst); ty <= ty1; ++ty)
          for (int tx = r.x0; tx <= r.x1; ++tx) bins[ty * tilesX + tx].push_back({Kind::Triangle, p.index});
      } else {
        BinNow(p.kind, p.index, p.minX, p.minY, p.maxX, p.maxY, tilesX, rowFirst, rowEnd);
      }
    }
  });
  sequence.clear();
}

void Renderer::AddLine(const DrawState* state, const ScreenVertexRef& refA,
                       const ScreenVertexRef& refB, bool flatColors) {
  const ScreenPosition &a = *refA.position, &b = *refB.position;
  LineRecord l;
  l.state = state;
  l.plan = impl_->PlanFor(state);
  l.x0 = a.x, l.y0 = a.y, l.x1 = b.x, l.y1 = b.y;
  l.z0 = a.z, l.z1 = b.z, l.w0 = a.invW, l.w1 = b.invW;
  l.flatColors = flatColors;
  float dx = b.x - a.x, dy = b.y - a.y;
  l.xMajor = std::fabs(dx) >= std::fabs(dy);
  // The major coordinate runs over the pixels whose centres are nearest the two ends; the end
  // pixel is drawn only with D3DRS_LASTPIXEL.
  float s = l.xMajor ? a.x : a.y, e = l.xMajor ? b.x : b.y;
  int first = (int)std::floor(s + 0.5f), last = (int)std::floor(e + 0.5f);
  if (!state->rs[D3DRS_LASTPIXEL]) {
    if (first == last) return;
    last += first < last ? -1 : 1;
  }
  l.first = std::min(first, last);
  l.last = std::max(first, last);
  int count = state->attributeCount;
  l.ends = (uint32_t)impl_->floats.Grow((size_t)count * 2);
  float* ends = impl_->floats.data() + l.ends;
  for (int k = 0; k < count; ++k) {
    bool flat = flatColors && k < kAttrTex0;
    ends[k] = flat ? refA.attr[k] : refA.attr[k] * a.invW;
    ends[count + k] = flat ? refA.attr[k] : refB.attr[k] * b.invW;
  }
  float minor0 = l.xMajor ? a.y : a.x, minor1 = l.xMajor ? b.y : b.x;
  int minMinor = (int)std::floor(std::min(minor0, minor1) + 0.5f) - 1;
  int maxMinor = (int)std::floor(std::max(minor0, minor1) + 0.5f) + 1;
  int minX = l.xMajor ? l.first : minMinor, maxX = l.xMajor ? l.last : maxMinor;
  int minY = l.xMajor ? minMinor : l.first, maxY = l.xMajor ? maxMinor : l.last;
  minX = std::max<int>(minX, state->clip.left);
  maxX = std::min<int>(maxX, state->clip.right - 1);
  minY = std::max<int>(minY, state->clip.top);
  maxY = std::min<int>(maxY, state->clip.bottom - 1);
  if (minX > maxX || minY > maxY) return;
  uint32_t index = (uint32_t)impl_->lines.size();
  impl_->lines.push_back(l);
  impl_->Bin(Kind::Line, index, minX, minY, maxX, maxY, tilesX_, tilesY_);
  pending_ = true;
}

void Renderer::AddPoint(const DrawState* state, const ScreenVertexRef& ref) {
  const ScreenPosition& v = *ref.position;
  PointRecord p;
  p.state = state;
  p.plan = impl_->PlanFor(state);
  p.x = (int)std::floor(v.x + 0.5f);
  p.y = (int)std::floor(v.y + 0.5f);
  p.z = v.z;
  if (p.x < state->clip.left || p.x >= state->clip.right || p.y < state->clip.top ||
      p.y >= state->clip.bottom)
    return;
  p.attrs = (uint32_t)impl_->floats.size();
  impl_->floats.Append(ref.attr, state->attributeCount);
  uint32_t index = (uint32_t)impl_->points.size();
  impl_->points.push_back(p);
  impl_->Bin(Kind::Point, index, p.x, p.y, p.x, p.y, tilesX_, tilesY_);
  pending_ = true;
}

namespace {

bool DepthPasses(DWORD func, uint32_t incoming, uint32_t stored) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return true;
  }
}

struct Rgba {
  float r, g, b, a;
};

[[gnu::always_inline]] inline Rgba BlendFactor(DWORD factor, const Rgba& s, const Rgba& d,
                                               const Rgba& constant, bool source) {
  switch (factor) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_ONE: return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA: return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA: return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case D3DBLEND_SRCALPHASAT: {
      float f = std::min(s.a, 1 - d.a);
      return {f, f, f, 1};
    }
    // The BOTH factors set source and destination together from the source blend.
    case D3DBLEND_BOTHSRCALPHA:
      return source ? Rgba{s.a, s.a, s.a, s.a} : Rgba{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? Rgba{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a} : Rgba{s.a, s.a, s.a, s.a};
    case D3DBLEND_BLENDFACTOR: return constant;
    case D3DBLEND_INVBLENDFACTOR:
      return {1 - constant.r, 1 - constant.g, 1 - constant.b, 1 - constant.a};
    default: return {1, 1, 1, 1};
  }
}

[[gnu::always_inline]] inline float BlendOp(DWORD op, float s, float d) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return s - d;
    case D3DBLENDOP_REVSUBTRACT: return d - s;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s + d;
  }
}

Rgba Unpack(uint32_t c, bool hasAlpha) {
  return {((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f,
          hasAlpha ? (c >> 24) / 255.f : 1.f};
}

bool AlphaPasses(DWORD func, uint32_t alpha, uint32_t ref) { return DepthPasses(func, alpha, ref); }

uint8_t StencilOp(DWORD op, uint8_t value, uint8_t ref) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref;
    case D3DSTENCILOP_INCRSAT: return value == 255 ? 255 : value + 1;
    case D3DSTENCILOP_DECRSAT: return value == 0 ? 0 : value - 1;
    case D3DSTENCILOP_INVERT: return (uint8_t)~value;
    case D3DSTENCILOP_INCR: return (uint8_t)(value + 1);
    case D3DSTENCILOP_DECR: return (uint8_t)(value - 1);
    default: return value;  // keep
  }
}

// For draws with lateDepthStencil: after shading, in Direct3D's order, the alpha test, the
// stencil test and the depth test (with the shader's depth where it writes one), updating the
// stencil by the outcome. Pixels that fail are marked killed; the merge below writes the rest.
// Counter-clockwise triangles use the D3DRS_CCW_ states when two-sided stencil is on.
void TestDepthStencilLate(const DrawState& st, ShadeBuffer& sb, const uint32_t* depth, int width) {
  PixelBatch& batch = sb.batch;
  const DWORD* rs = st.rs;
  const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  const bool zTest = depth && rs[D3DRS_ZENABLE];
  uint8_t* stencil = rs[D3DRS_STENCILENABLE] ? sb.stencil : nullptr;
  const uint8_t ref = (uint8_t)rs[D3DRS_STENCILREF];
  const uint8_t mask = (uint8_t)rs[D3DRS_STENCILMASK], writeMask = (uint8_t)rs[D3DRS_STENCILWRITEMASK];
  const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
  for (int i = 0; i < batch.count; ++i) {
    if (!sb.covered[i] || batch.killed[i]) continue;
    if (alphaTest && !AlphaPasses(rs[D3DRS_ALPHAFUNC], ToByte(Saturate(batch.outColor[0][3][i])),
                                  rs[D3DRS_ALPHAREF] & 255)) {
      batch.killed[i] = true;
      continue;
    }
    if (batch.depthWritten) sb.depth[i] = QuantizeDepth(batch.outDepth[i], sb.depthMax);
    const size_t at = (size_t)sb.y[i] * width + sb.x[i];
    const bool ccw = twoSided && batch.face[i] < 0.f;
    bool pass = true;
    DWORD op = D3DSTENCILOP_KEEP;
    if (stencil && !DepthPasses(rs[ccw ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC], ref & mask,
                                stencil[at] & mask)) {
      pass = false;
      op = rs[ccw ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL];
    } else if (zTest && !DepthPasses(rs[D3DRS_ZFUNC], sb.depth[i], depth[at])) {
      pass = false;
      op = rs[ccw ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL];
    } else {
      op = rs[ccw ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS];
    }
    if (stencil) {
      uint8_t value = StencilOp(op, stencil[at], ref);
      stencil[at] = (uint8_t)((stencil[at] & ~writeMask) | (value & writeMask));
    }
    if (!pass) batch.killed[i] = true;
  }
}

// Pixels each path took on this thread, added to the process-wide counts once a tile is done.
thread_local uint64_t t_pathPixels[(int)PathId::kCount];

void CountPixels(PathId path, uint64_t pixels) { t_pathPixels[(int)path] += pixels; }

void PublishPathPixels() {
  for (int i = 0; i < (int)PathId::kCount; ++i)
    if (t_pathPixels[i]) {
      CountPath((PathId)i, 0, t_pathPixels[i]);
      t_pathPixels[i] = 0;
    }
}

// The covered pixels waiting in the buffer.
int PixelsWaiting(const ShadeBuffer& sb) {
  if (sb.perPixel) return sb.pixels;
  int n = 0;
  for (int i = 0; i < 4 * sb.quads; ++i) n += sb.covered[i];
  return n;
}

// Runs the pixel pipeline over the buffered quads, by the paths of the state's plan, and writes
// what survives.
void ShadeAndMerge(const DrawState& st, const DrawPlan& plan, ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                   int width, bool colorHasAlpha) {
  const int waiting = PixelsWaiting(sb);
  CountPixels(sb.raster, waiting);
  // Shading and merging in one pass: by a 1.x shader's steps, or by one texel stage.
  if (plan.shadeMerge != DrawPlan::ShadeMerge::None) {
    if (plan.shadeMerge == DrawPlan::ShadeMerge::Ps1x) {
      ShadeAndMergePixelShader1xFast(*plan.ps1x, *plan.merge, sb, color, depth, width);
      CountPixels(PathId::ShadeMergePs1x, waiting);
    } else if (waiting) {
      ShadeAndMergeTexelFast(*plan.texelMerge, sb, color, depth, width);
      CountPixels(PathId::ShadeMergeTexel, waiting);
    }
    sb.quads = 0, sb.pixels = 0;
    return;
  }
  if (sb.perPixel) {
    // Whole vectors were stored: the lanes past the last pixel hold copies and are not covered.
    const int n = sb.pixels;
    sb.pixels = 0;
    sb.quads = (n + 3) / 4;
    for (int i = n; i < 4 * sb.quads; ++i) sb.covered[i] = false;
  }
  if (sb.quads == 0) return;
  PixelBatch& batch = sb.batch;
  batch.count = sb.quads * 4;
  batch.depthWritten = false;
  for (int i = 0; i < batch.count; ++i) batch.killed[i] = false;
  // Lanes a depth-writing shader leaves unwritten keep the interpolated depth.
  if (st.lateDepthStencil && sb.depthMax)
    for (int i = 0; i < batch.count; ++i) batch.outDepth[i] = (float)sb.depth[i] / (float)sb.depthMax;
  ShadePixels(st, plan, batch);
  static constexpr PathId kShading[] = {PathId::ShadeStages, PathId::ShadeStagesFast, PathId::ShadeVm,
                                        PathId::ShadePs1xFast};
  CountPixels(kShading[(int)plan.shading], waiting);
  if (st.fogMode != DrawState::kFogOff) ApplyFog(st, batch, sb.z);
  if (st.rs[D3DRS_SRGBWRITEENABLE])  // stored as sRGB; blending then works on the stored values
    for (int c = 0; c < 3; ++c) LinearToSrgb(batch.outColor[0][c], batch.count);
  if (st.lateDepthStencil) TestDepthStencilLate(st, sb, depth, width);
  CountPixels(plan.fastMerge ? PathId::MergeFast : PathId::MergeGeneral, waiting);
  if (plan.fastMerge) {
    MergePixelsFast(*plan.merge, sb, color, depth, width);
    sb.quads = 0;
    return;
  }

  const DWORD* rs = st.rs;
  bool zWrite = depth && rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE];
  bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  uint32_t alphaRef = rs[D3DRS_ALPHAREF] & 255;
  bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  DWORD writeMask = rs[D3DRS_COLORWRITEENABLE] & 15;
  uint32_t keepMask = 0;
  if (!(writeMask & D3DCOLORWRITEENABLE_RED)) keepMask |= 0x00FF0000u;
  if (!(writeMask & D3DCOLORWRITEENABLE_GREEN)) keepMask |= 0x0000FF00u;
  if (!(writeMask & D3DCOLORWRITEENABLE_BLUE)) keepMask |= 0x000000FFu;
  // X8R8G8B8 has no alpha to keep: its unused byte is written 0xFF, as a clear writes it.
  if (colorHasAlpha && !(writeMask & D3DCOLORWRITEENABLE_ALPHA)) keepMask |= 0xFF000000u;
  D3DCOLOR bf = rs[D3DRS_BLENDFACTOR];
  Rgba constant = Unpack(bf, true);
  if (!blend && !alphaTest) {  // the common case: write what the pixels computed
    for (int i = 0; i < batch.count; ++i) {
      if (!sb.covered[i] || batch.killed[i]) continue;
      size_t at = (size_t)sb.y[i] * width + sb.x[i];
      if (zWrite) depth[at] = sb.depth[i];
      uint32_t packed = (ToByte(batch.outColor[0][3][i]) << 24) | (ToByte(batch.outColor[0][0][i]) << 16) |
                        (ToByte(batch.outColor[0][1][i]) << 8) | ToByte(batch.outColor[0][2][i]);
      if (!colorHasAlpha) packed |= 0xFF000000u;
      color[at] = (color[at] & keepMask) | (packed & ~keepMask);
    }
    sb.quads = 0;
    return;
  }
  const DWORD srcBlend = rs[D3DRS_SRCBLEND], destBlend = rs[D3DRS_DESTBLEND], op = rs[D3DRS_BLENDOP];
  // The BOTH factors set the destination factor from the source blend state.
  const bool bothSource = srcBlend == D3DBLEND_BOTHSRCALPHA || srcBlend == D3DBLEND_BOTHINVSRCALPHA;
  for (int i = 0; i < batch.count; ++i) {
    if (!sb.covered[i] || batch.killed[i]) continue;
    Rgba s = {Saturate(batch.outColor[0][0][i]), Saturate(batch.outColor[0][1][i]),
              Saturate(batch.outColor[0][2][i]), Saturate(batch.outColor[0][3][i])};
    if (alphaTest && !AlphaPasses(rs[D3DRS_ALPHAFUNC], ToByte(s.a), alphaRef)) continue;
    size_t at = (size_t)sb.y[i] * width + sb.x[i];
    if (zWrite) depth[at] = sb.depth[i];
    uint32_t old = color[at];
    Rgba out = s;
    if (blend) {
      Rgba d = Unpack(old, colorHasAlpha);
      Rgba fs = BlendFactor(srcBlend, s, d, constant, true);
      Rgba fd = BlendFactor(bothSource ? srcBlend : destBlend, s, d, constant, false);
      out.r = BlendOp(op, s.r * fs.r, d.r * fd.r);
      out.g = BlendOp(op, s.g * fs.g, d.g * fd.g);
      out.b = BlendOp(op, s.b * fs.b, d.b * fd.b);
      if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        Rgba as = BlendFactor(rs[D3DRS_SRCBLENDALPHA], s, d, constant, true);
        Rgba ad = BlendFactor(rs[D3DRS_DESTBLENDALPHA], s, d, constant, false);
        out.a = BlendOp(rs[D3DRS_BLENDOPALPHA], s.a * as.a, d.a * ad.a);
      } else {
        out.a = BlendOp(op, s.a * fs.a, d.a * fd.a);
      }
    }
    uint32_t packed = (ToByte(out.a) << 24) | (ToByte(out.r) << 16) | (ToByte(out.g) << 8) |
                      ToByte(out.b);
    if (!colorHasAlpha) packed |= 0xFF000000u;
    color[at] = (old & keepMask) | (packed & ~keepMask);
  }
  sb.quads = 0;
}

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
void NoteDepthWrites(const DrawState& st, TileDepthBounds::Cells cells, TileDepthBounds& bounds) {
  if (!st.rs[D3DRS_ZENABLE] || !st.rs[D3DRS_ZWRITEENABLE]) return;
  const DWORD func = st.rs[D3DRS_ZFUNC];
  if (!st.lateDepthStencil &&
      (func == D3DCMP_LESS || func == D3DCMP_LESSEQUAL || func == D3DCMP_EQUAL || func == D3DCMP_NEVER))
    bounds.MarkWritten(cells);
  else
    bounds.MarkUnknown(cells);
}

// Starts a new quad in the buffer and returns its first lane.
int NewQuad(ShadeBuffer& sb) { return 4 * sb.quads++; }

void StoreAttributes(PixelBatch& batch, int lane, const float* values, int count) {
  for (int k = 0; k < count; ++k) {
    float v = values[k];
    if (k < kAttrTex0)
      batch.color[k / 4][k % 4][lane] = v;
    else
      batch.tex[(k - kAttrTex0) / 4][k % 4][lane] = v;
  }
}

}  // namespace

void Renderer::Flush() {
  if (!pending_) {
    impl_->keptBlocksUsed = 0;
    impl_->keptFloats = 0;
    impl_->retained.clear();
    impl_->ForgetPlans();
    return;
  }
  Impl& im = *impl_;
  im.SetUpAndBin(pool_, tilesX_, tilesY_, depthMax_);
  const bool colorHasAlpha = im.colorHasAlpha;
  auto rasterizeTile = [&](int tileIndex) {
    std::vector<Command>& bin = im.bins[tileIndex];
    if (bin.empty()) return;
    const int tx0 = (tileIndex % tilesX_) * kTileSize, ty0 = (tileIndex / tilesX_) * kTileSize;
    const int tx1 = std::min(tx0 + kTileSize, width_), ty1 = std::min(ty0 + kTileSize, height_);
    // One shading buffer per thread, reused: it is large, and needs no clearing.
    thread_local std::unique_ptr<ShadeBuffer> sbStorage(new ShadeBuffer);
    ShadeBuffer& sb = *sbStorage;
    sb.quads = 0;
    sb.stencil = stencil_.empty() ? nullptr : stencil_.data();
    sb.depthMax = depthMax_;
    sb.height = height_;
    uint32_t* color = color_.data();
    uint32_t* depth = depthMax_ ? depth_.data() : nullptr;
    float values[kMaxAttributes];
    TileDepthBounds bounds;
    bounds.Reset(tx0, ty0, tx1, ty1, width_);
    const DrawState* boundsState = nullptr;
    bool boundsTest = false, boundsDrop = false, shareBuffer = false;
    // Triangles of one state whose pixels are shaded one at a time share the buffer: the state
    // of the pixels waiting in it, until it is shaded (when full, before another command, at
    // the tile's end).
    const DrawState* sharing = nullptr;
    const DrawPlan* sharingPlan = nullptr;
    auto shadeShared = [&] {
      if (!sharing) return;
      ShadeAndMerge(*sharing, *sharingPlan, sb, color, nullptr, width_, colorHasAlpha);  // depth is written
      sb.perPixel = false;
      sharing = nullptr;
    };

    KnownCells& knownDepth = im.tileDepth[tileIndex];
    KnownCells& knownColor = im.tileColor[tileIndex];
    for (const Command& cmd : bin) {
      if (sharing && (cmd.kind != Kind::Triangle || im.triangles[cmd.index].state != sharing)) shadeShared();
      if (cmd.kind == Kind::Clear) {
        const ClearRecord& c = im.clears[cmd.index];
        int x0 = std::max<int>(c.rect.left, tx0), x1 = std::min<int>(c.rect.right, tx1);
        int y0 = std::max<int>(c.rect.top, ty0), y1 = std::min<int>(c.rect.bottom, ty1);
        uint32_t fill = colorHasAlpha ? c.color : (c.color | 0xFF000000u);
        const bool wholeTile = x0 == tx0 && y0 == ty0 && x1 == tx1 && y1 == ty1;
        const TileDepthBounds::Cells cells = x0 < x1 && y0 < y1 ? bounds.CellsOf(x0, y0, x1 - 1, y1 - 1) : 0;
        const bool fillColor = (c.flags & D3DCLEAR_TARGET) && cells &&
                               ClearKnownCells(knownColor, fill, cells, wholeTile, color, width_, x0, y0, x1, y1, tx0, ty0);
        bool fillDepth = false;
        if ((c.flags & D3DCLEAR_ZBUFFER) && depth && cells) {
          bounds.Cleared(x0, y0, x1, y1, c.depth);
          fillDepth = ClearKnownCells(knownDepth, c.depth, cells, wholeTile, depth, width_, x0, y0, x1, y1, tx0, ty0);
        }
        for (int y = y0; y < y1; ++y) {
          if (fillColor) FillWords(color + (size_t)y * width_ + x0, x1 - x0, fill);
          if (fillDepth) FillWords(depth + (size_t)y * width_ + x0, x1 - x0, c.depth);
          if (c.flags & D3DCLEAR_STENCIL)
            std::fill(stencil_.data() + (size_t)y * width_ + x0,
                      stencil_.data() + (size_t)y * width_ + x1, c.stencil);
        }
        continue;
      }
      // Lines and points may write anywhere in the tile; triangles within their boxes.
      if (cmd.kind != Kind::Triangle) knownColor.cells = knownDepth.cells = 0;
      if (cmd.kind == Kind::Triangle) {
        const TriangleRecord& t = im.triangles[cmd.index];
        const DrawState& st = *t.state;
        const DrawPlan& plan = *t.plan;
        const DWORD zFunc = st.rs[D3DRS_ZFUNC];
        int x0 = std::max(t.minX, tx0), x1 = std::min(t.maxX, tx1 - 1);
        int y0 = std::max(t.minY, ty0), y1 = std::min(t.maxY, ty1 - 1);
        if (x0 > x1 || y0 > y1) continue;
        const TileDepthBounds::Cells boxCells = bounds.CellsOf(x0, y0, x1, y1);
        knownColor.cells &= ~boxCells;
        knownDepth.cells &= ~boxCells;
        if (&st != boundsState) {  // what the depth bounds do for this state, found once a run
          boundsState = &st;
          shareBuffer = plan.shareShadingBuffer;
          boundsTest = depth && st.rs[D3DRS_ZENABLE];
          boundsDrop = boundsTest && plan.depthBoundsDrop;
        }
        if (boundsTest) {
          if (boundsDrop && !bounds.MayPass(boxCells, im.zMinDepth[cmd.index], zFunc, depth))
            continue;
          NoteDepthWrites(st, boxCells, bounds);
        }
        im.Finish(cmd.index);
        const int count = t.use->count;
        const float* planes = im.floats.data() + t.planes;
        const bool zTest = depth && st.rs[D3DRS_ZENABLE] && !st.lateDepthStencil;
        sb.quadLayout = true;
        // Pixels that share the buffer have their depth written already.
        const bool shares = shareBuffer && t.use->perPixel;
        ShadeContext context{&st, &plan, &sb, color, shares ? nullptr : depth, width_, colorHasAlpha};
        BlockTarget target{&sb, depth, width_, depthMax_, &ShadeContext::Flush, &context, shares};
        sb.raster = PathId::RasterBlocks;
        if (plan.blockRaster && RasterizeTriangleBlocks(t, planes, x0, y0, x1, y1, target)) {
          if (shares) {
            sharing = &st;
            sharingPlan = &plan;
            continue;
          }
          ShadeAndMerge(st, plan, sb, color, depth, width_, colorHasAlpha);
          sb.perPixel = false;
          continue;
        }
        shadeShared();  // the general loop fills the buffer with quads of its own
        sb.raster = PathId::RasterQuads;
        // Where each attribute lands in the batch, and whether it is perspective-divided.
        float* dst[kMaxAttributes];
        bool divided[kMaxAttributes];
        for (int j = 0; j < count; ++j) {
          const int k = t.use->index[j];
          dst[j] = k < kAttrTex0 ? sb.batch.color[k / 4][k % 4] : sb.batch.tex[(k - kAttrTex0) / 4][k % 4];
          divided[j] = !(t.flatColors && k < kAttrTex0);
        }
        const int qx0 = x0 & ~1;
        for (int qy = y0 & ~1; qy <= y1; qy += 2) {
          // Edge values at the quad's top-left pixel, stepped exactly in integers.
          int64_t rowE[3];
          for (int e = 0; e < 3; ++e) rowE[e] = t.A[e] * qx0 + t.B[e] * qy + t.C[e] - t.bias[e];
          for (int qx = qx0; qx <= x1; qx += 2) {
            int64_t e0 = rowE[0], e1 = rowE[1], e2 = rowE[2];
            for (int e = 0; e < 3; ++e) rowE[e] += 2 * t.A[e];
            // A quad lies wholly outside when one edge is negative at all four corners.
            if ((e0 < 0 && e0 + t.A[0] < 0 && e0 + t.B[0] < 0 && e0 + t.A[0] + t.B[0] < 0) ||
                (e1 < 0 && e1 + t.A[1] < 0 && e1 + t.B[1] < 0 && e1 + t.A[1] + t.B[1] < 0) ||
                (e2 < 0 && e2 + t.A[2] < 0 && e2 + t.B[2] < 0 && e2 + t.A[2] + t.B[2] < 0))
              continue;
            bool cov[4];
            uint32_t dq[4] = {};
            float zl[4] = {};  // the pixel depth before quantising, for fog
            bool any = false;
            for (int lane = 0; lane < 4; ++lane) {
              int px = qx + (lane & 1), py = qy + (lane >> 1);
              int64_t sx = (lane & 1), sy = (lane >> 1);
              bool in = px >= x0 && px <= x1 && py >= y0 && py <= y1 &&
                        e0 + sx * t.A[0] + sy * t.B[0] >= 0 && e1 + sx * t.A[1] + sy * t.B[1] >= 0 &&
                        e2 + sx * t.A[2] + sy * t.B[2] >= 0;
              if (in) {
                float dx = (float)px - t.x0, dy = (float)py - t.y0;
                float z = EvaluatePlane(t.z0, t.dzdx, t.dzdy, dx, dy);
                zl[lane] = z;
                dq[lane] = depth ? QuantizeDepth(z, depthMax_) : 0;
                if (zTest && !DepthPasses(zFunc, dq[lane], depth[(size_t)py * width_ + px])) in = false;
              }
              cov[lane] = in;
              any |= in;
            }
            if (!any) continue;
            int base = NewQuad(sb);
            // Attribute planes at each pixel (EvaluatePlane), divided by the pixel's 1 / w.
            for (int lane = 0; lane < 4; ++lane) {
              const float dx = (float)(qx + (lane & 1)) - t.x0, dy = (float)(qy + (lane >> 1)) - t.y0;
              const float w = 1.f / EvaluatePlane(t.w0, t.dwdx, t.dwdy, dx, dy);
              for (int j = 0; j < count; ++j) {
                const float* p = planes + 3 * j;
                const float v = EvaluatePlane(p[0], p[1], p[2], dx, dy);
                dst[j][base + lane] = divided[j] ? v * w : v;
              }
            }
            for (int lane = 0; lane < 4; ++lane) {
              int px = qx + (lane & 1), py = qy + (lane >> 1);
              int i = base + lane;
              sb.x[i] = px, sb.y[i] = py, sb.covered[i] = cov[lane], sb.depth[i] = dq[lane];
              sb.z[i] = zl[lane];
              sb.batch.position[0][i] = (float)px;
              sb.batch.position[1][i] = (float)py;
              sb.batch.face[i] = t.face;
            }
            if (sb.quads == kQuadsPerBatch) ShadeAndMerge(st, plan, sb, color, depth, width_, colorHasAlpha);
          }
        }
        ShadeAndMerge(st, plan, sb, color, depth, width_, colorHasAlpha);
        continue;
      }
      // Lines and points: each pixel is shaded as its own quad (lane 0), the other lanes copies.
      sb.quadLayout = false;
      if (depth) NoteDepthWrites(cmd.kind == Kind::Line ? *im.lines[cmd.index].state : *im.points[cmd.index].state,
                                 TileDepthBounds::kAllCells, bounds);
      auto emitPixel = [&](const DrawState& st, const DrawPlan& plan, int px, int py, float z, const float* attrs) {
        uint32_t dq = depth ? QuantizeDepth(z, depthMax_) : 0;
        if (depth && st.rs[D3DRS_ZENABLE] && !st.lateDepthStencil &&
            !DepthPasses(st.rs[D3DRS_ZFUNC], dq, depth[(size_t)py * width_ + px]))
          return;
        int base = NewQuad(sb);
        for (int lane = 0; lane < 4; ++lane) {
          int i = base + lane;
          sb.x[i] = px, sb.y[i] = py, sb.covered[i] = lane == 0, sb.depth[i] = dq;
          sb.z[i] = z;
          StoreAttributes(sb.batch, i, attrs, st.attributeCount);
          sb.batch.position[0][i] = (float)px;
          sb.batch.position[1][i] = (float)py;
          sb.batch.face[i] = 1.f;
        }
        if (sb.quads == kQuadsPerBatch) ShadeAndMerge(st, plan, sb, color, depth, width_, colorHasAlpha);
      };
      if (cmd.kind == Kind::Line) {
        const LineRecord& l = im.lines[cmd.index];
        const DrawState& st = *l.state;
        const DrawPlan& plan = *l.plan;
        sb.raster = PathId::RasterLines;
        const int count = st.attributeCount;
        const float* ends = im.floats.data() + l.ends;
        int lo = l.xMajor ? tx0 : ty0, hi = (l.xMajor ? tx1 : ty1) - 1;
        lo = std::max(lo, l.first);
        hi = std::min(hi, l.last);
        float s0 = l.xMajor ? l.x0 : l.y0, s1 = l.xMajor ? l.x1 : l.y1;
        float m0 = l.xMajor ? l.y0 : l.x0, m1 = l.xMajor ? l.y1 : l.x1;
        for (int major = lo; major <= hi; ++major) {
          float t = s1 != s0 ? ((float)major - s0) / (s1 - s0) : 0.f;
          t = Saturate(t);
          int minor = (int)std::floor(m0 + t * (m1 - m0) + 0.5f);
          int px = l.xMajor ? major : minor, py = l.xMajor ? minor : major;
          if (px < tx0 || px >= tx1 || py < ty0 || py >= ty1) continue;
          if (px < st.clip.left || px >= st.clip.right || py < st.clip.top || py >= st.clip.bottom)
            continue;
          float iw = l.w0 + t * (l.w1 - l.w0);
          float w = 1.f / iw;
          for (int k = 0; k < count; ++k) {
            float v = ends[k] + t * (ends[count + k] - ends[k]);
            values[k] = (l.flatColors && k < kAttrTex0) ? v : v * w;
          }
          emitPixel(st, plan, px, py, l.z0 + t * (l.z1 - l.z0), values);
        }
        ShadeAndMerge(st, plan, sb, color, depth, width_, colorHasAlpha);
        continue;
      }
      const PointRecord& p = im.points[cmd.index];
      sb.raster = PathId::RasterPoints;
      emitPixel(*p.state, *p.plan, p.x, p.y, p.z, im.floats.data() + p.attrs);
      ShadeAndMerge(*p.state, *p.plan, sb, color, depth, width_, colorHasAlpha);
    }
    shadeShared();
    bin.clear();
    PublishPathPixels();
  };
  pool_.Run(tilesX_ * tilesY_, rasterizeTile);
  im.clears.clear();
  im.pendingTriangles.clear();
  im.vertexFloats.clear();
  im.keptBlocksUsed = 0;
  im.keptFloats = 0;
  im.lines.clear();
  im.points.clear();
  im.floats.clear();
  im.ForgetPlans();
  im.retained.clear();
  pending_ = false;
}

}  // namespace d3d9sw
