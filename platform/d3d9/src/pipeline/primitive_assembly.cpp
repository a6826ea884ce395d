// primitive_assembly.cpp - primitive assembly, culling, homogeneous clipping and the viewport
// mapping.
#include "primitive_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "simd.h"
#include "vertex_kernels.h"

namespace d3d9sw {
namespace {

// Screen coordinates must stay within +-8192 pixels for the rasterizer's fixed point; the guard
// band keeps them within 4096 pixels beyond the viewport, which suffices for viewports up to
// 4096 pixels wide.
constexpr float kGuardPixels = 4096.f;
constexpr float kScreenLimit = 8192.f;
// Vertices closer than this to w = 0 are clipped away (only with matrices whose near plane does
// not already do it), so that 1 / w stays finite.
constexpr float kMinW = 1e-6f;

constexpr int kFixedPlanes = 7;  // near, far, w > 0 and the guard band's four sides
constexpr int kMaxPlanes = kFixedPlanes + 6;  // and up to six user clip planes
constexpr int kMaxPolygon = 3 + kMaxPlanes;  // a triangle gains at most one vertex per plane

bool Finite4(const float* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

constexpr unsigned kDepthPlanes = 3u;  // near and far: the planes D3DRS_CLIPPING turns off

struct Clipper {
  // Guard band in normalised device units: x within [guardLeft w, guardRight w], y likewise.
  float guardLeft, guardRight, guardTop, guardBottom;
  int attributeCount;
  unsigned planes = 0x7F;  // the planes in force
  const float (*user)[4] = nullptr;  // user clip planes, planes kFixedPlanes and up

  // Signed distance to plane `p`; inside when >= 0.
  float Distance(int p, const ClipVertex& v) const {
    const float* c = v.pos;
    switch (p) {
      case 0: return c[2];                // near: z >= 0
      case 1: return c[3] - c[2];         // far: z <= w
      case 2: return c[3] - kMinW;        // w > 0
      case 3: return guardLeft * c[3] + c[0];  // x >= -G w
      case 4: return guardRight * c[3] - c[0];  // x <= G w
      case 5: return guardTop * c[3] + c[1];
      case 6: return guardBottom * c[3] - c[1];
      default: {
        const float* u = user[p - kFixedPlanes];
        return u[0] * c[0] + u[1] * c[1] + u[2] * c[2] + u[3] * c[3];
      }
    }
  }

  // The planes in force that `v` lies outside of. The fixed planes are tested all at once, with
  // Distance's expressions; user planes one by one.
  unsigned Outcode(const ClipVertex& v) const {
    const float* c = v.pos;
    unsigned code = (unsigned)!(c[2] >= 0.f) | (unsigned)!(c[3] - c[2] >= 0.f) << 1 |
                    (unsigned)!(c[3] - kMinW >= 0.f) << 2 |
                    (unsigned)!(guardLeft * c[3] + c[0] >= 0.f) << 3 |
                    (unsigned)!(guardRight * c[3] - c[0] >= 0.f) << 4 |
                    (unsigned)!(guardTop * c[3] + c[1] >= 0.f) << 5 |
                    (unsigned)!(guardBottom * c[3] - c[1] >= 0.f) << 6;
    for (int p = kFixedPlanes; (planes >> p) != 0; ++p)
      if ((planes & (1u << p)) && !(Distance(p, v) >= 0.f)) code |= 1u << p;
    return code & planes;
  }

  void Lerp(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex& out) const {
    for (int c = 0; c < 4; ++c) out.pos[c] = a.pos[c] + (b.pos[c] - a.pos[c]) * t;
    for (int k = 0; k < attributeCount; ++k) out.attr[k] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
  }

  // Clips a convex polygon in place; returns the new vertex count.
  int ClipPolygon(ClipVertex* poly, int n, unsigned planes) const {
    ClipVertex scratch[kMaxPolygon];
    ClipVertex* in = poly;
    ClipVertex* out = scratch;
    for (int p = 0; p < kMaxPlanes && n > 0; ++p) {
      if (!(planes & (1u << p))) continue;
      int m = 0;
      for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % n];
        float da = Distance(p, a), db = Distance(p, b);
        if (da >= 0.f) out[m++] = a;
        if ((da >= 0.f) != (db >= 0.f) && m < kMaxPolygon) Lerp(a, b, da / (da - db), out[m++]);
      }
      n = m;
      std::swap(in, out);
    }
    if (in != poly)
      for (int i = 0; i < n; ++i) poly[i] = in[i];
    return n;
  }
};

// The viewport mapping and the tests on single vertices.
struct Viewing {
  const AssemblyParams& params;
  Clipper clipper;
  float halfW, halfH;

  ScreenPosition Map(const ClipVertex& v) const {
    ScreenPosition s;
    if (params.pretransformed) {
      s.x = v.pos[0], s.y = v.pos[1], s.z = v.pos[2], s.invW = v.pos[3];
    } else {
      float invW = 1.f / v.pos[3];
      const D3DVIEWPORT9& vp = params.viewport;
      s.x = (float)vp.X + (1.f + v.pos[0] * invW) * halfW;
      s.y = (float)vp.Y + (1.f - v.pos[1] * invW) * halfH;
      s.z = vp.MinZ + v.pos[2] * invW * (vp.MaxZ - vp.MinZ);
      s.invW = invW;
    }
    return s;
  }

  void ToScreen(const ClipVertex& v, ScreenVertex& s) const {
    static_cast<ScreenPosition&>(s) = Map(v);
    std::copy(v.attr, v.attr + clipper.attributeCount, s.attr);
  }

  static bool ScreenOk(const ScreenPosition& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.invW) &&
           std::fabs(s.x) < kScreenLimit && std::fabs(s.y) < kScreenLimit;
  }

  // Pre-transformed vertices are clipped to the depth range [0, 1] in homogeneous form, so that
  // the new vertices' attributes stay perspective-correct: (x, y, z, 1) / rhw.
  bool TransformedOutsideDepth(const ClipVertex& v) const {
    return (clipper.planes & kDepthPlanes) && !(v.pos[2] >= 0.f && v.pos[2] <= 1.f);
  }

  // Code 0 exactly when a primitive of such vertices needs no clipping and every vertex passes
  // ScreenOk: then the primitive goes straight to the renderer with these screen positions.
  ProjectedVertex Project(const ClipVertex& v) const {
    constexpr uint32_t kNotFinite = 1u << 31, kOffScreen = 1u << 30, kOutsideDepth = 1u << 29;
    ProjectedVertex out;
    if (!Finite4(v.pos)) {
      out.code = kNotFinite;
    } else if (params.pretransformed) {
      out.code = TransformedOutsideDepth(v) ? kOutsideDepth : 0;
    } else {
      out.code = clipper.Outcode(v);
    }
    if (out.code == 0) {
      out.screen = Map(v);
      if (!ScreenOk(out.screen)) out.code = kOffScreen;
    }
    return out;
  }
};

Viewing MakeViewing(const AssemblyParams& params, const DrawState* state) {
  const D3DVIEWPORT9& vp = params.viewport;
  Viewing view{params, {}, vp.Width * 0.5f, vp.Height * 0.5f};
  // The guard band reaches kGuardPixels beyond the viewport, and never past the fixed-point
  // range (a viewport may be larger than the render target).
  const float halfW = std::max(view.halfW, 0.5f), halfH = std::max(view.halfH, 0.5f);
  const float left = std::max(-kGuardPixels, -kScreenLimit + 1.f - (float)vp.X);
  const float right = std::min(kGuardPixels, kScreenLimit - 1.f - (float)vp.X - vp.Width);
  const float top = std::max(-kGuardPixels, -kScreenLimit + 1.f - (float)vp.Y);
  const float bottom = std::min(kGuardPixels, kScreenLimit - 1.f - (float)vp.Y - vp.Height);
  Clipper& clipper = view.clipper;
  clipper.guardLeft = 1.f - left / halfW;
  clipper.guardRight = 1.f + right / halfW;
  clipper.guardTop = 1.f + bottom / halfH;  // clip-space y points up: top of NDC is screen bottom
  clipper.guardBottom = 1.f - top / halfH;
  clipper.attributeCount = state->attributeCount;
  // With D3DRS_CLIPPING off the application vouches for its depths; the guard band and w > 0
  // still apply, since the rasterizer's range depends on them.
  if (!state->rs[D3DRS_CLIPPING]) {
    clipper.planes &= ~kDepthPlanes;
  } else {
    clipper.user = params.userPlanes;
    clipper.planes |= ((1u << params.userPlaneCount) - 1u) << kFixedPlanes;
  }
  return view;
}

// What ProjectEight reads of the viewing, for clip-space vertices without user clip planes.
EightProjection ForEight(const Viewing& view) {
  const Clipper& c = view.clipper;
  const D3DVIEWPORT9& vp = view.params.viewport;
  return {c.guardLeft, c.guardRight, c.guardTop, c.guardBottom, c.planes, kMinW, kScreenLimit,
          (float)vp.X, (float)vp.Y, view.halfW, view.halfH, vp.MinZ, vp.MaxZ - vp.MinZ};
}

struct Assembler {
  const Viewing& view;
  const AssemblyParams& params;
  const DrawState* state;
  Renderer& renderer;
  bool flat;
  DWORD fill, cull;
  TriangleBatch* batch = nullptr;  // where filled triangles go instead of the renderer

  static void ToHomogeneous(const ClipVertex& v, ClipVertex& out) {
    out = v;
    float w = 1.f / v.pos[3];
    out.pos[0] = v.pos[0] * w, out.pos[1] = v.pos[1] * w, out.pos[2] = v.pos[2] * w;
    out.pos[3] = w;
  }
  static void FromHomogeneous(ClipVertex& v) {
    float rhw = 1.f / v.pos[3];
    v.pos[0] *= rhw, v.pos[1] *= rhw, v.pos[2] *= rhw;
    v.pos[3] = rhw;
  }

  // A convex polygon on screen: culled by its orientation, then handed to the renderer as the
  // fill mode asks (triangles fanned from the first vertex, its edges, or its vertices).
  void Polygon(const ScreenVertexRef* v, int n) {
    // Orientation of the whole polygon on screen (y down): positive is clockwise, the front.
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const ScreenPosition& p = *v[i].position;
      const ScreenPosition& q = *v[(i + 1) % n].position;
      area += (double)p.x * q.y - (double)q.x * p.y;
    }
    if (area == 0) return;
    bool clockwise = area > 0;
    if (cull == D3DCULL_CCW && !clockwise) return;
    if (cull == D3DCULL_CW && clockwise) return;
    float face = clockwise ? 1.f : -1.f;
    if (fill == D3DFILL_POINT) {
      for (int i = 0; i < n; ++i) renderer.AddPoint(state, v[i]);
    } else if (fill == D3DFILL_WIREFRAME) {
      for (int i = 0; i < n; ++i) renderer.AddLine(state, v[i], v[(i + 1) % n], flat);
    } else {
      for (int i = 1; i + 1 < n; ++i) {
        if (batch)
          batch->Add(v[0], v[i], v[i + 1], face, flat);
        else
          renderer.AddTriangle(state, v[0], v[i], v[i + 1], face, flat);
      }
    }
  }

  // A triangle whose vertices have code 0 (no clipping, screen positions known); filled ones go
  // to the renderer as the kept records of their vertices.
  void ProjectedTriangle(uint64_t a, uint64_t b, uint64_t c) {
    const ProjectedVertex* projected = params.projected;
    const ClipVertex* vertices = params.vertices;
    if (fill == D3DFILL_POINT || fill == D3DFILL_WIREFRAME) {
      const ScreenVertexRef v[3] = {{&projected[a].screen, vertices[a].attr},
                                    {&projected[b].screen, vertices[b].attr},
                                    {&projected[c].screen, vertices[c].attr}};
      return Polygon(v, 3);
    }
    // Polygon's orientation test, for three vertices.
    const ScreenPosition& p0 = projected[a].screen;
    const ScreenPosition& p1 = projected[b].screen;
    const ScreenPosition& p2 = projected[c].screen;
    double area = 0;
    area += (double)p0.x * p1.y - (double)p1.x * p0.y;
    area += (double)p1.x * p2.y - (double)p2.x * p1.y;
    area += (double)p2.x * p0.y - (double)p0.x * p2.y;
    if (area == 0) return;
    const bool clockwise = area > 0;
    if (cull == D3DCULL_CCW && !clockwise) return;
    if (cull == D3DCULL_CW && clockwise) return;
    const float face = clockwise ? 1.f : -1.f;
    const uint32_t stride = (uint32_t)params.packedStride;
    const uint32_t ka = (uint32_t)a * stride, kb = (uint32_t)b * stride, kc = (uint32_t)c * stride;
    if (!params.keptStays) {
      const float *va = params.kept + ka, *vb = params.kept + kb, *vc = params.kept + kc;
      if (batch)
        batch->Add(va, vb, vc, face, flat);
      else
        renderer.AddTriangle(state, va, vb, vc, face, flat);
    } else if (batch) {
      batch->AddKept(ka, kb, kc, face, flat);
    } else {
      renderer.AddKeptTriangle(state, params.kept, ka, kb, kc, face, flat);
    }
  }

  // Any triangle: tests, clips and maps its vertices itself.
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (!Finite4(a.pos) || !Finite4(b.pos) || !Finite4(c.pos)) return;
    const Clipper& clipper = view.clipper;
    const ClipVertex* in[kMaxPolygon] = {&a, &b, &c};
    int n = 3;
    ClipVertex poly[kMaxPolygon];  // filled only when the triangle needs clipping
    if (params.pretransformed && (view.TransformedOutsideDepth(a) ||
                                  view.TransformedOutsideDepth(b) ||
                                  view.TransformedOutsideDepth(c))) {
      if (!(a.pos[3] > 0.f && b.pos[3] > 0.f && c.pos[3] > 0.f)) return;
      ToHomogeneous(a, poly[0]), ToHomogeneous(b, poly[1]), ToHomogeneous(c, poly[2]);
      n = clipper.ClipPolygon(poly, n, kDepthPlanes);
      if (n < 3) return;
      for (int i = 0; i < n; ++i) FromHomogeneous(poly[i]), in[i] = &poly[i];
    } else if (!params.pretransformed) {
      unsigned ca = clipper.Outcode(a), cb = clipper.Outcode(b), cc = clipper.Outcode(c);
      if (ca & cb & cc) return;  // wholly outside one plane
      if (ca | cb | cc) {
        poly[0] = a, poly[1] = b, poly[2] = c;
        n = clipper.ClipPolygon(poly, n, ca | cb | cc);
        if (n < 3) return;
        for (int i = 0; i < n; ++i) in[i] = &poly[i];
      }
    }
    ScreenVertex screen[kMaxPolygon];
    ScreenVertexRef refs[kMaxPolygon];
    for (int i = 0; i < n; ++i) {
      view.ToScreen(*in[i], screen[i]);
      if (!Viewing::ScreenOk(screen[i])) return;
      refs[i] = {&screen[i], screen[i].attr};
    }
    Polygon(refs, n);
  }

  // Any line: tests, clips and maps its ends itself.
  void Line(const ClipVertex& a, const ClipVertex& b) {
    if (!Finite4(a.pos) || !Finite4(b.pos)) return;
    const Clipper& clipper = view.clipper;
    ClipVertex p0 = a, p1 = b;
    if (params.pretransformed && (view.TransformedOutsideDepth(a) || view.TransformedOutsideDepth(b))) {
      if (!(a.pos[3] > 0.f && b.pos[3] > 0.f)) return;
      ClipVertex ha, hb;
      ToHomogeneous(a, ha), ToHomogeneous(b, hb);
      float t0 = 0.f, t1 = 1.f;
      for (int p = 0; p < 2; ++p) {
        float da = clipper.Distance(p, ha), db = clipper.Distance(p, hb);
        if (da < 0.f && db < 0.f) return;
        if (da >= 0.f && db >= 0.f) continue;
        float t = da / (da - db);
        if (da < 0.f) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
      }
      if (!(t0 <= t1)) return;
      clipper.Lerp(ha, hb, t0, p0);
      clipper.Lerp(ha, hb, t1, p1);
      FromHomogeneous(p0), FromHomogeneous(p1);
    } else if (!params.pretransformed) {
      unsigned ca = clipper.Outcode(a), cb = clipper.Outcode(b);
      if (ca & cb) return;
      float t0 = 0.f, t1 = 1.f;
      for (int p = 0; p < kMaxPlanes; ++p) {
        if (!((ca | cb) & (1u << p))) continue;
        float da = clipper.Distance(p, a), db = clipper.Distance(p, b);
        float t = da / (da - db);
        if (da < 0.f) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
      }
      if (!(t0 <= t1)) return;
      clipper.Lerp(a, b, t0, p0);
      clipper.Lerp(a, b, t1, p1);
    }
    ScreenVertex s0, s1;
    view.ToScreen(p0, s0);
    view.ToScreen(p1, s1);
    if (!Viewing::ScreenOk(s0) || !Viewing::ScreenOk(s1)) return;
    renderer.AddLine(state, s0, s1, flat);
  }
};

// Triangle-list triangles begin .. end - 1 whose vertices stay kept until Flush (filled, as
// Assembler::ProjectedTriangle takes them), eight at a time: the vertices' codes and the
// orientation by OrientEight. A triangle with a bad index or a vertex that needs clipping takes
// `one`, in its turn. Returns the first triangle not done (the last few are left to the caller).
template <typename Slot, typename One>
UINT AssembleKeptListEight(const AssemblyParams& params, Assembler& as, Slot slot, One one, UINT begin, UINT end) {
  using simd::kLanes;
  const int64_t vertexCount = (int64_t)params.vertexCount;
  const uint32_t stride = (uint32_t)params.packedStride;
  UINT p = begin;
  for (; p + kLanes <= end; p += kLanes) {
    alignas(32) int32_t at[3][kLanes];
    uint32_t slow = 0;  // lanes with a bad index
    for (int l = 0; l < kLanes; ++l)
      for (int k = 0; k < 3; ++k) {
        const int64_t v = slot(3 * (p + l) + k);
        const bool bad = v < 0 || v >= vertexCount;
        slow |= (uint32_t)bad << l;
        at[k][l] = bad ? 0 : (int32_t)v;
      }
    alignas(32) double area[kLanes];
    slow |= OrientEight(params.projected, at, area);
    for (int l = 0; l < kLanes; ++l) {
      if ((slow >> l) & 1) {
        one(3 * (p + l), 3 * (p + l) + 1, 3 * (p + l) + 2);
        continue;
      }
      if (area[l] == 0) continue;
      const bool clockwise = area[l] > 0;
      if ((as.cull == D3DCULL_CCW && !clockwise) || (as.cull == D3DCULL_CW && clockwise)) continue;
      const float face = clockwise ? 1.f : -1.f;
      const uint32_t ka = (uint32_t)at[0][l] * stride, kb = (uint32_t)at[1][l] * stride, kc = (uint32_t)at[2][l] * stride;
      if (as.batch)
        as.batch->AddKept(ka, kb, kc, face, as.flat);
      else
        as.renderer.AddKeptTriangle(as.state, params.kept, ka, kb, kc, face, as.flat);
    }
  }
  return p;
}

// Builds primitives begin .. end - 1 of a draw; `slot(i)` is the vertex slot (index - indexBias)
// of the draw's i-th vertex use, possibly out of range.
template <typename Slot>
void AssembleWith(const AssemblyParams& params, Assembler& as, Slot slot, UINT begin, UINT end) {
  const ClipVertex* vertices = params.vertices;
  const ProjectedVertex* projected = params.projected;
  const uint64_t vertexCount = params.vertexCount;
  auto triangle = [&](UINT i0, UINT i1, UINT i2) {
    const uint64_t a = (uint64_t)slot(i0), b = (uint64_t)slot(i1), c = (uint64_t)slot(i2);
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;  // bad indices
    if ((projected[a].code | projected[b].code | projected[c].code) == 0)
      as.ProjectedTriangle(a, b, c);
    else
      as.Triangle(vertices[a], vertices[b], vertices[c]);
  };
  switch (params.type) {
    case D3DPT_TRIANGLELIST:
      // (Lanes with a bad index read vertex 0 before they are set aside: there must be one.)
      if (params.keptStays && params.vertexCount > 0 && as.fill != D3DFILL_POINT && as.fill != D3DFILL_WIREFRAME &&
          params.fastPaths)
        begin = AssembleKeptListEight(params, as, slot, triangle, begin, end);
      for (UINT p = begin; p < end; ++p) triangle(3 * p, 3 * p + 1, 3 * p + 2);
      break;
    case D3DPT_TRIANGLESTRIP:
      // Odd triangles swap two vertices so that every triangle keeps the strip's winding.
      for (UINT p = begin; p < end; ++p)
        triangle(p, (p & 1) ? p + 2 : p + 1, (p & 1) ? p + 1 : p + 2);
      break;
    case D3DPT_TRIANGLEFAN:
      // The fan's first vertex provokes flat shading for each triangle in Direct3D; keep the
      // winding order 0, i, i+1.
      for (UINT p = begin; p < end; ++p) triangle(0, p + 1, p + 2);
      break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
      for (UINT p = begin; p < end; ++p) {
        const UINT i0 = params.type == D3DPT_LINELIST ? 2 * p : p;
        const uint64_t a = (uint64_t)slot(i0), b = (uint64_t)slot(i0 + 1);
        if (a >= vertexCount || b >= vertexCount) continue;
        // Clip-space lines always pass through Line, whose interpolation of the ends (even at
        // t = 0 and 1) decides their exact positions.
        if (params.pretransformed && (projected[a].code | projected[b].code) == 0) {
          as.renderer.AddLine(as.state, {&projected[a].screen, vertices[a].attr},
                              {&projected[b].screen, vertices[b].attr}, as.flat);
        } else {
          as.Line(vertices[a], vertices[b]);
        }
      }
      break;
    case D3DPT_POINTLIST:
      // A point needs no clipping: it is drawn exactly when its vertex has code 0.
      for (UINT p = begin; p < end; ++p) {
        const uint64_t a = (uint64_t)slot(p);
        if (a < vertexCount && projected[a].code == 0)
          as.renderer.AddPoint(as.state, {&projected[a].screen, vertices[a].attr});
      }
      break;
    default: break;
  }
}

// Filled triangles of large draws are made in parts on the renderer's threads, into batches
// the renderer then takes in order. Everything else goes to the renderer one by one.
template <typename Slot>
void AssembleInParts(const AssemblyParams& params, const Assembler& as, Slot slot) {
  const UINT n = params.primitiveCount;
  const bool triangles = params.type == D3DPT_TRIANGLELIST || params.type == D3DPT_TRIANGLESTRIP ||
                         params.type == D3DPT_TRIANGLEFAN;
  constexpr UINT kPart = 512, kMinParallel = 1024;
  WorkerPool& pool = as.renderer.Pool();
  if (!triangles || as.fill == D3DFILL_POINT || as.fill == D3DFILL_WIREFRAME) {
    Assembler one = as;
    return AssembleWith(params, one, slot, 0, n);
  }
  const AttributeUse* use = as.renderer.KeptAttributes(as.state);
  // The calling thread's batches, which keep their storage from draw to draw; the parts reach
  // them through this reference.
  thread_local std::vector<TriangleBatch> callerBatches;
  std::vector<TriangleBatch>& batches = callerBatches;
  if (pool.Threads() < 2 || n < kMinParallel) {  // one batch, handed over in one piece
    if (batches.empty()) batches.resize(1);
    Assembler one = as;
    one.batch = &batches[0];
    one.batch->Reset(as.state, use, params.kept);
    AssembleWith(params, one, slot, 0, n);
    return as.renderer.AddTriangles(batches[0]);
  }
  const UINT parts = std::min<UINT>((n + kPart - 1) / kPart, 4 * (UINT)pool.Threads());
  const UINT size = (n + parts - 1) / parts;
  if (batches.size() < parts) batches.resize(parts);
  pool.Run((int)parts, [&](int p) {
    Assembler part = as;
    part.batch = &batches[p];
    part.batch->Reset(as.state, use, params.kept);
    const UINT begin = (UINT)p * size;
    AssembleWith(params, part, slot, std::min(n, begin), std::min(n, begin + size));
  });
  for (UINT p = 0; p < parts; ++p) as.renderer.AddTriangles(batches[p]);
}

}  // namespace

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count) {
  if (count == 0) return 0;
  switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
  }
}

void ProjectVertices(const AssemblyParams& params, const DrawState* state,
                     const ClipVertex* vertices, UINT count, ProjectedVertex* out, float* keptOut) {
  const Viewing view = MakeViewing(params, state);
  UINT first = 0;
  if (!params.pretransformed && (view.clipper.planes >> kFixedPlanes) == 0 && params.fastPaths) {
    const EightProjection eight = ForEight(view);
    for (; first + simd::kLanes <= count; first += simd::kLanes) ProjectEight(eight, vertices + first, out + first);
  }
  for (UINT i = first; i < count; ++i) out[i] = view.Project(vertices[i]);
  const AttributeUse& use = *params.keptAttributes;
  if (params.fastPaths) return KeepEight(vertices, out, count, use, params.packedStride, keptOut);
  for (UINT i = 0; i < count; ++i) {
    const ProjectedVertex& p = out[i];
    if (p.code != 0) continue;
    float* kept = keptOut + (size_t)i * params.packedStride;
    kept[0] = p.screen.x, kept[1] = p.screen.y, kept[2] = p.screen.z, kept[3] = p.screen.invW;
    for (int j = 0; j < use.count; ++j) kept[4 + j] = vertices[i].attr[use.index[j]];
  }
}

void AssemblePrimitives(const AssemblyParams& params, const DrawState* state, Renderer& renderer) {
  const Viewing view = MakeViewing(params, state);
  const Assembler as{view, params, state, renderer, state->rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT,
                     state->rs[D3DRS_FILLMODE], state->rs[D3DRS_CULLMODE]};
  const int64_t first = (int64_t)params.firstIndex, bias = params.indexBias;
  if (!params.indices) {
    AssembleInParts(params, as, [=](UINT i) { return first + i - bias; });
  } else if (params.indices32) {
    const uint32_t* indices = static_cast<const uint32_t*>(params.indices) + params.firstIndex;
    AssembleInParts(params, as, [=](UINT i) { return (int64_t)indices[i] - bias; });
  } else {
    const uint16_t* indices = static_cast<const uint16_t*>(params.indices) + params.firstIndex;
    AssembleInParts(params, as, [=](UINT i) { return (int64_t)indices[i] - bias; });
  }
}

}  // namespace d3d9sw
