// triangle_setup.cpp - a triangle's setup: fixed-point edges, box, depth plane and its least
// depth at Flush's start (for binning and the depth bounds), then, by the first tile that draws
// one of its pixels, the block rasterizer's edges, 1 / w and the attribute planes.
//
// In: pending triangles (screen positions, 1 / w, the attributes their plan keeps). Out:
// TriangleRecords and their planes. Each triangle takes the setup its plan chose: this scalar one,
// or its vector twin in triangle_setup_x86.cpp, which gives the same integers and floats.
#include <climits>
#include <cstddef>

#include "attribute_planes.h"
#include "renderer_impl.h"

namespace d3d9sw {

#if defined(__x86_64__)
// FinishSetUp's block edges on vectors, for triangles the vector setup snapped
// (triangle_setup_x86.cpp).
SIMD_KERNEL void BlockEdgesVector(TriangleRecord& t);
#endif

// The part of setup both snapping paths share: the depth plane through the snapped positions
// (vertex 0 at X0, Y0 subpixels, vertices 1 and 2 at dX1, dY1 and dX2, dY2 from it), its least
// depth, and what the record takes from the pending triangle.
void Renderer::Impl::SetUpDepth(const PendingTriangle& p, const float* const v[3],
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

void Renderer::Impl::FinishSetUp(const PendingTriangle& p, const Deferred& d, TriangleRecord& t) {
  // The block rasterizer's edges. E = 256 (-dy x + dx y) + (C - bias), and the bracket is a whole
  // number, so E >= 0 exactly when -dy x + dx y + floor((C - bias) / 256) >= 0. Blocks start up
  // to 3 pixels left of and 1 above the box and end as far beyond it: every value they reach
  // is bounded by `reach`, kept below 2^30 so that 32-bit sums never overflow.
  if (d.snappedInVectors) {
#if defined(__x86_64__)
    BlockEdgesVector(t);
#endif
  } else {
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

void Renderer::Impl::SetUpRange(int first, int end, int tilesX, int tilesY, uint32_t depthMax) {
  while (first < end) {
    // Runs of triangles share their draw's plan.
    const DrawPlan* plan = pendingTriangles[first].plan;
    int runEnd = first + 1;
    while (runEnd < end && pendingTriangles[runEnd].plan == plan) ++runEnd;
#if defined(__x86_64__)
    if (plan->vectorSetup) {
      SetUpVectorRun(first, runEnd, tilesX, tilesY, depthMax);
      first = runEnd;
      continue;
    }
#endif
    for (; first < runEnd; ++first) SetUpScalar(first, tilesX, tilesY, depthMax);
  }
}

}  // namespace d3d9sw
