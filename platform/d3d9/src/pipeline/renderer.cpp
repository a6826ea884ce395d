// renderer.cpp - the renderer's front: buffers and their sizes, recording clears and primitives in
// submission order, handing the colour buffer over, and Flush, which sets up and bins what was
// recorded (binning.cpp) and draws the tiles on the worker threads (tile_loop.cpp).
#include "renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "renderer_impl.h"

namespace d3d9sw {

size_t DepthBufferSize(int width, int height) { return (size_t)width * (height + 1) + 4; }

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
  impl_->Bin(CommandKind::Clear, index, r.left, r.top, r.right - 1, r.bottom - 1, tilesX_, tilesY_);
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
    im.sequence.push_back({CommandKind::Triangle, index, 0, 0, -1, -1});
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
  impl_->Bin(CommandKind::Line, index, minX, minY, maxX, maxY, tilesX_, tilesY_);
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
  impl_->Bin(CommandKind::Point, index, p.x, p.y, p.x, p.y, tilesX_, tilesY_);
  pending_ = true;
}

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
  const TileTarget target{color_.data(), depthMax_ ? depth_.data() : nullptr,
                          stencil_.empty() ? nullptr : stencil_.data(), width_, height_, depthMax_,
                          im.colorHasAlpha};
  pool_.Run(tilesX_ * tilesY_, [&](int tile) { im.RasterizeTile(tile, tilesX_, target); });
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
