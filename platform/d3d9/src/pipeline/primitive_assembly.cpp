// primitive_assembly.cpp - primitive assembly, culling, homogeneous clipping and the viewport
// mapping.
#include "primitive_assembly.h"

#include <algorithm>
#include <cmath>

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

  unsigned Outcode(const ClipVertex& v) const {
    unsigned code = 0;
    for (int p = 0; p < kMaxPlanes; ++p)
      if ((planes & (1u << p)) && !(Distance(p, v) >= 0.f)) code |= 1u << p;
    return code;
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

struct Assembler {
  const AssemblyParams& params;
  const DrawState* state;
  Renderer& renderer;
  Clipper clipper;
  float halfW, halfH;
  bool flat;
  DWORD fill, cull;

  void ToScreen(const ClipVertex& v, ScreenVertex& s) const {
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
    std::copy(v.attr, v.attr + clipper.attributeCount, s.attr);
  }

  bool ScreenOk(const ScreenVertex& s) const {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.invW) &&
           std::fabs(s.x) < kScreenLimit && std::fabs(s.y) < kScreenLimit;
  }

  // Pre-transformed vertices are clipped to the depth range [0, 1] in homogeneous form, so that
  // the new vertices' attributes stay perspective-correct: (x, y, z, 1) / rhw.
  bool TransformedOutsideDepth(const ClipVertex& v) const {
    return (clipper.planes & kDepthPlanes) && !(v.pos[2] >= 0.f && v.pos[2] <= 1.f);
  }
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

  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (!Finite4(a.pos) || !Finite4(b.pos) || !Finite4(c.pos)) return;
    const ClipVertex* in[kMaxPolygon] = {&a, &b, &c};
    int n = 3;
    ClipVertex poly[kMaxPolygon];  // filled only when the triangle needs clipping
    if (params.pretransformed &&
        (TransformedOutsideDepth(a) || TransformedOutsideDepth(b) || TransformedOutsideDepth(c))) {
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
    for (int i = 0; i < n; ++i) {
      ToScreen(*in[i], screen[i]);
      if (!ScreenOk(screen[i])) return;
    }
    // Orientation of the whole polygon on screen (y down): positive is clockwise, the front.
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const ScreenVertex& p = screen[i];
      const ScreenVertex& q = screen[(i + 1) % n];
      area += (double)p.x * q.y - (double)q.x * p.y;
    }
    if (area == 0) return;
    bool clockwise = area > 0;
    if (cull == D3DCULL_CCW && !clockwise) return;
    if (cull == D3DCULL_CW && clockwise) return;
    float face = clockwise ? 1.f : -1.f;
    if (fill == D3DFILL_POINT) {
      for (int i = 0; i < n; ++i) renderer.AddPoint(state, screen[i]);
    } else if (fill == D3DFILL_WIREFRAME) {
      for (int i = 0; i < n; ++i) renderer.AddLine(state, screen[i], screen[(i + 1) % n], flat);
    } else {
      for (int i = 1; i + 1 < n; ++i)
        renderer.AddTriangle(state, screen[0], screen[i], screen[i + 1], face, flat);
    }
  }

  void Line(const ClipVertex& a, const ClipVertex& b) {
    if (!Finite4(a.pos) || !Finite4(b.pos)) return;
    ClipVertex p0 = a, p1 = b;
    if (params.pretransformed && (TransformedOutsideDepth(a) || TransformedOutsideDepth(b))) {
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
    ToScreen(p0, s0);
    ToScreen(p1, s1);
    if (!ScreenOk(s0) || !ScreenOk(s1)) return;
    renderer.AddLine(state, s0, s1, flat);
  }

  void Point(const ClipVertex& a) {
    if (!Finite4(a.pos)) return;
    if (!params.pretransformed && clipper.Outcode(a)) return;
    if (params.pretransformed && TransformedOutsideDepth(a)) return;
    ScreenVertex s;
    ToScreen(a, s);
    if (ScreenOk(s)) renderer.AddPoint(state, s);
  }
};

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

void AssemblePrimitives(const AssemblyParams& params, const DrawState* state, Renderer& renderer) {
  const D3DVIEWPORT9& vp = params.viewport;
  Assembler as{params, state, renderer, {}, vp.Width * 0.5f, vp.Height * 0.5f,
               state->rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT, state->rs[D3DRS_FILLMODE],
               state->rs[D3DRS_CULLMODE]};
  // The guard band reaches kGuardPixels beyond the viewport, and never past the fixed-point
  // range (a viewport may be larger than the render target).
  const float halfW = std::max(as.halfW, 0.5f), halfH = std::max(as.halfH, 0.5f);
  const float left = std::max(-kGuardPixels, -kScreenLimit + 1.f - (float)vp.X);
  const float right = std::min(kGuardPixels, kScreenLimit - 1.f - (float)vp.X - vp.Width);
  const float top = std::max(-kGuardPixels, -kScreenLimit + 1.f - (float)vp.Y);
  const float bottom = std::min(kGuardPixels, kScreenLimit - 1.f - (float)vp.Y - vp.Height);
  as.clipper.guardLeft = 1.f - left / halfW;
  as.clipper.guardRight = 1.f + right / halfW;
  as.clipper.guardTop = 1.f + bottom / halfH;  // clip-space y points up: top of NDC is screen bottom
  as.clipper.guardBottom = 1.f - top / halfH;
  as.clipper.attributeCount = state->attributeCount;
  // With D3DRS_CLIPPING off the application vouches for its depths; the guard band and w > 0
  // still apply, since the rasterizer's range depends on them.
  if (!state->rs[D3DRS_CLIPPING]) {
    as.clipper.planes &= ~kDepthPlanes;
  } else {
    as.clipper.user = params.userPlanes;
    as.clipper.planes |= ((1u << params.userPlaneCount) - 1u) << kFixedPlanes;
  }

  auto vertex = [&](UINT i) -> const ClipVertex* {
    int64_t index;
    if (!params.indices) {
      index = (int64_t)params.firstIndex + i;
    } else if (params.indices32) {
      index = static_cast<const uint32_t*>(params.indices)[params.firstIndex + i];
    } else {
      index = static_cast<const uint16_t*>(params.indices)[params.firstIndex + i];
    }
    index -= params.indexBias;
    if (index < 0 || index >= (int64_t)params.vertexCount) return nullptr;
    return &params.vertices[index];
  };
  const UINT n = params.primitiveCount;
  switch (params.type) {
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      for (UINT p = 0; p < n; ++p) {
        UINT i0, i1, i2;
        if (params.type == D3DPT_TRIANGLELIST) {
          i0 = 3 * p, i1 = 3 * p + 1, i2 = 3 * p + 2;
        } else if (params.type == D3DPT_TRIANGLESTRIP) {
          // Odd triangles swap two vertices so that every triangle keeps the strip's winding.
          i0 = p, i1 = (p & 1) ? p + 2 : p + 1, i2 = (p & 1) ? p + 1 : p + 2;
        } else {
          i0 = p + 1, i1 = p + 2, i2 = 0;
          // The fan's first vertex provokes flat shading for each triangle in Direct3D; keep the
          // winding order 0, i, i+1.
          std::swap(i0, i2);
          std::swap(i1, i2);
        }
        const ClipVertex *a = vertex(i0), *b = vertex(i1), *c = vertex(i2);
        if (a && b && c) as.Triangle(*a, *b, *c);
      }
      break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
      for (UINT p = 0; p < n; ++p) {
        UINT i0 = params.type == D3DPT_LINELIST ? 2 * p : p;
        const ClipVertex *a = vertex(i0), *b = vertex(i0 + 1);
        if (a && b) as.Line(*a, *b);
      }
      break;
    case D3DPT_POINTLIST:
      for (UINT p = 0; p < n; ++p)
        if (const ClipVertex* a = vertex(p)) as.Point(*a);
      break;
    default: break;
  }
}

}  // namespace d3d9sw
