// renderer.h - the back end of the device: primitives in, pixels out.
//
// In: clears and screen-space primitives (vertices after the viewport mapping, with their
// attributes), each with the DrawState it is drawn with. AddTriangle/AddLine/AddPoint set a
// primitive up once (fixed-point edges, attribute planes) into a plain record and bin it into the
// screen tiles it touches (tile_geometry.h). Out, at Flush: the worker pool rasterizes the tiles in
// parallel, each tile applying its records in submission order, so the colour and depth buffers
// come out bit-identical whatever the number of threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <d3d9.h>

#include "attribute_use.h"
#include "draw_plan.h"
#include "draw_state.h"
#include "tile_geometry.h"
#include "worker_pool.h"

namespace d3d9sw {

// Where a vertex lands after clipping, perspective division and the viewport mapping.
struct ScreenPosition {
  float x, y;  // pixels; pixel centres lie on integer coordinates
  float z;     // depth in [MinZ, MaxZ] of the viewport
  float invW;  // 1 / clip-space w, for perspective-correct interpolation
};

// A vertex after clipping, perspective division and the viewport mapping.
struct ScreenVertex : ScreenPosition {
  float attr[kMaxAttributes];
};

// A screen vertex whose position and attributes are kept apart: primitive assembly maps each
// vertex once and hands its attributes over from where vertex processing left them.
struct ScreenVertexRef {
  const ScreenPosition* position;
  const float* attr;  // the draw state's attributeCount values
};


// Triangles made ready for the renderer away from it (on any thread) and handed over in one
// piece by Renderer::AddTriangles, which is the same as adding each with AddTriangle, in order.
// A batch keeps its storage from one use to the next.
class TriangleBatch {
 public:
  // Empties the batch, for triangles drawn with `state`; `use` is Renderer::KeptAttributes(state)
  // and `kept`, where given, the draw's Renderer::KeptVertexStorage for AddKept.
  void Reset(const DrawState* state, const AttributeUse* use, const float* kept = nullptr) {
    state_ = state;
    use_ = use;
    kept_ = kept;
    size_ = 0;
    triangles_.clear();
  }

  // As Renderer::AddTriangle.
  void Add(const ScreenVertexRef& a, const ScreenVertexRef& b, const ScreenVertexRef& c,
           float face, bool flatColors) {
    const int count = use_->count;
    float* out = Grow((size_t)3 * (kVertexHeader + count));
    for (const ScreenVertexRef* v : {&a, &b, &c}) {
      const ScreenPosition& s = *v->position;
      out[0] = s.x, out[1] = s.y, out[2] = s.z, out[3] = s.invW;
      for (int j = 0; j < count; ++j) out[kVertexHeader + j] = v->attr[use_->index[j]];
      out += kVertexHeader + count;
    }
    triangles_.push_back({face, flatColors, false, {}});
  }

  // As Renderer::AddTriangle with kept vertices.
  void Add(const float* a, const float* b, const float* c, float face, bool flatColors) {
    const int stride = kVertexHeader + use_->count;
    float* out = Grow((size_t)3 * stride);
    for (const float* v : {a, b, c}) {
      std::memcpy(out, v, sizeof(float) * stride);
      out += stride;
    }
    triangles_.push_back({face, flatColors, false, {}});
  }

  // As Renderer::AddKeptTriangle with the storage given to Reset.
  void AddKept(uint32_t a, uint32_t b, uint32_t c, float face, bool flatColors) {
    triangles_.push_back({face, flatColors, true, {a, b, c}});
  }

  // Per vertex: x, y, z, 1 / w, then the kept attributes.
  static constexpr int kVertexHeader = 4;

 private:
  friend class Renderer;
  struct Triangle {
    float face;
    bool flatColors;
    bool kept;        // vertices at kept_ + v[i]; otherwise the next three in vertices_
    uint32_t v[3];
  };
  float* Grow(size_t floats) {
    if (vertices_.size() < size_ + floats) vertices_.resize(std::max(2 * vertices_.size(), size_ + floats));
    float* out = vertices_.data() + size_;
    size_ += floats;
    return out;
  }

  const DrawState* state_ = nullptr;
  const AttributeUse* use_ = nullptr;
  const float* kept_ = nullptr;
  std::vector<float> vertices_;  // the first size_ are in use: 3 vertices per triangle
  size_t size_ = 0;
  std::vector<Triangle> triangles_;
};

class Renderer {
 public:
  explicit Renderer(int threads);
  ~Renderer();

  // Allocates the colour buffer (0xAARRGGBB; alpha is kept only for D3DFMT_A8R8G8B8, other
  // formats read it as 1) and the depth buffer; contents become opaque black and depth 1.
  // `depthFormat` D3DFMT_UNKNOWN means no depth buffer.
  void Resize(int width, int height, D3DFORMAT colorFormat, D3DFORMAT depthFormat);

  void Clear(const RECT& rect, DWORD flags, D3DCOLOR color, float z, DWORD stencil = 0);

  // Render targets other than the back buffer: the device lends the renderer the buffers of the
  // surfaces it draws into. Each call rasterizes what is recorded, then exchanges the renderer's
  // colour buffer (or depth and stencil buffers) with the caller's vectors; afterwards the
  // renderer draws into what the caller passed. The colour buffer is width x height words
  // (0xAARRGGBB); depth, when not empty, has DepthBufferSize(width, height) entries (rows `width`
  // apart) and stencil width x height.
  void SwapColorBuffer(std::vector<uint32_t>& pixels, int width, int height, bool hasAlpha);
  void SwapDepthBuffer(std::vector<uint32_t>& depth, std::vector<uint8_t>& stencil,
                       uint32_t depthMax);
  // `face` is +1 for front-facing, -1 for back-facing (as vFace sees it).
  void AddTriangle(const DrawState* state, const ScreenVertexRef& v0, const ScreenVertexRef& v1,
                   const ScreenVertexRef& v2, float face, bool flatColors);
  void AddLine(const DrawState* state, const ScreenVertexRef& v0, const ScreenVertexRef& v1,
               bool flatColors);
  void AddPoint(const DrawState* state, const ScreenVertexRef& v);
  // A triangle of kept vertices: each is x, y, z, 1 / w and then the values of the attributes
  // KeptAttributes(state) lists, in its order.
  void AddTriangle(const DrawState* state, const float* v0, const float* v1, const float* v2,
                   float face, bool flatColors);
  void AddTriangles(const TriangleBatch& batch);
  // Room for `floats` values for a draw's vertices in the kept form. Where *stays comes back true
  // it stays where it is until Flush, and AddKeptTriangle may refer to it instead of copying;
  // otherwise (past a budget of such storage since the last Flush) it is scratch room that lasts
  // only until the next call, and triangles must be added with copies (AddTriangle).
  float* KeptVertexStorage(size_t floats, bool* stays);
  // As AddTriangle with kept vertices, which lie at kept + a, kept + b and kept + c, `kept` from
  // KeptVertexStorage since the last Flush.
  void AddKeptTriangle(const DrawState* state, const float* kept, uint32_t a, uint32_t b, uint32_t c,
                       float face, bool flatColors);
  // The attributes the renderer keeps of triangles drawn with `state` (valid until Flush).
  const AttributeUse* KeptAttributes(const DrawState* state);
  // The plan `state`'s primitives are drawn by into the current target (draw_plan.h).
  const DrawPlan& PlanFor(const DrawState* state);
  void AddTriangle(const DrawState* state, const ScreenVertex& v0, const ScreenVertex& v1,
                   const ScreenVertex& v2, float face, bool flatColors) {
    AddTriangle(state, Ref(v0), Ref(v1), Ref(v2), face, flatColors);
  }
  void AddLine(const DrawState* state, const ScreenVertex& v0, const ScreenVertex& v1,
               bool flatColors) {
    AddLine(state, Ref(v0), Ref(v1), flatColors);
  }
  void AddPoint(const DrawState* state, const ScreenVertex& v) { AddPoint(state, Ref(v)); }
  // Keeps a snapshot alive until the next Flush.
  void Retain(std::shared_ptr<const DrawState> state);

  // Rasterizes everything recorded; afterwards the buffers are current.
  void Flush();
  bool HasPending() const { return pending_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  const uint32_t* Color() const { return color_.data(); }
  // The pixels, drawn up to date, for writing outside the renderer's clears and draws: the
  // renderer forgets which tiles it knew to hold one colour.
  uint32_t* ColorToWrite();
  // Hands the colour buffer over whole, drawn up to date, and takes storage of the same size in
  // its place. `exchange(pixels, tag, &returned)` swaps `pixels` for that storage and returns
  // true, or changes nothing and returns false. What the renderer knows of the tiles goes with
  // the buffer under `tag` (nonzero, never used twice); `exchange` writes into `returned` the tag
  // the storage it gives back was handed over with where its pixels are exactly what they were
  // then, and 0 where anything may have changed them. Returns what `exchange` returned.
  template <class Exchange>
  bool HandOverColor(Exchange&& exchange) {
    Flush();
    const uint64_t tag = NewColorTag();
    uint64_t returned = 0;
    if (!exchange(color_, tag, &returned)) return false;
    ColorHandedOver(tag, returned);
    return true;
  }
  // How many cells of 16 x 16 pixels (fewer at the right and bottom edges) the renderer knows to
  // hold their tile's known colour, which a clear to that colour leaves alone: for tests.
  int KnownColorCells() const;
  // Quantised depths, 0 .. DepthMax().
  const uint32_t* Depth() const { return depth_.data(); }
  uint32_t DepthMax() const { return depthMax_; }
  bool HasDepth() const { return depthMax_ != 0; }
  bool HasStencil() const { return !stencil_.empty(); }
  uint8_t* Stencil() { return stencil_.data(); }
  int Threads() const { return pool_.Threads(); }
  // The threads, lent to the device's front end between flushes (vertex processing and
  // triangle assembly of large draws); never used while Flush runs.
  WorkerPool& Pool() { return pool_; }

  struct Impl;  // records, bins and the tile rasterizer (renderer_impl.h)

 private:
  static ScreenVertexRef Ref(const ScreenVertex& v) { return {&v, v.attr}; }
  static uint64_t NewColorTag();
  // After HandOverColor's exchange: what is known of the storage that came back, given the tag it
  // came back with, and of the buffer handed over under `tag`.
  void ColorHandedOver(uint64_t tag, uint64_t returned);
  void ForgetTileColors(bool handedOverToo);

  int width_ = 0, height_ = 0;
  int tilesX_ = 0, tilesY_ = 0;
  uint32_t depthMax_ = 0;
  std::vector<uint32_t> color_;
  std::vector<uint32_t> depth_;
  bool pending_ = false;
  std::vector<uint8_t> stencil_;  // one byte per pixel where the depth format has stencil bits
  WorkerPool pool_;
  std::unique_ptr<Impl> impl_;
};

// The size a depth buffer of width x height pixels must have for the renderer, which reads whole
// 4 x 2 blocks past the last row and column: depth buffers lent to it have at least this many.
size_t DepthBufferSize(int width, int height);

// Quantises a depth in [0, 1] the way a depth buffer with `depthMax` steps stores it.
uint32_t QuantizeDepth(float z, uint32_t depthMax);

}  // namespace d3d9sw
