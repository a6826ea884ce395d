// general_raster.cpp - see general_raster.h.
#include "general_raster.h"

#include <cmath>

#include "attribute_planes.h"
#include "general_merge.h"
#include "shade_and_merge.h"

namespace d3d9sw {
namespace {

// Starts a new quad in the buffer and returns its first lane.
int NewQuad(ShadeBuffer& sb) { return 4 * sb.quads++; }

// Attribute k below kAttrTex0 goes to colour register k / 4 and later ones to texture register (k
// - kAttrTex0) / 4, both at component k % 4.
void StoreAttributes(PixelBatch& batch, int lane, const float* values, int count) {
  for (int k = 0; k < count; ++k) {
    float v = values[k];
    if (k < kAttrTex0)
      batch.color[k / 4][k % 4][lane] = v;
    else
      batch.tex[(k - kAttrTex0) / 4][k % 4][lane] = v;
  }
}

// A line's or point's pixel, shaded as its own quad (lane 0, the other lanes copies that are not
// covered), when it passes the early depth test.
void EmitPixel(const RasterContext& c, int px, int py, float z, const float* attrs) {
  const DrawState& st = *c.state;
  ShadeBuffer& sb = *c.sb;
  uint32_t* depth = c.depth;
  // Depth is quantised only when a depth buffer exists; otherwise 0 fills sb.depth.
  const uint32_t dq = depth ? QuantizeDepth(z, c.depthMax) : 0;
  // Under lateDepthStencil the test is left to TestDepthStencilLate. Otherwise a failing pixel
  // never enters the buffer.
  if (depth && st.rs[D3DRS_ZENABLE] && !st.lateDepthStencil &&
      !DepthPasses(st.rs[D3DRS_ZFUNC], dq, depth[(size_t)py * c.width + px]))
    return;
  const int base = NewQuad(sb);
  for (int lane = 0; lane < 4; ++lane) {
    const int i = base + lane;
    // Only lane 0 is covered, and the other three lanes get the same position and attributes, so
    // every lane of the quad holds the same values.
    sb.x[i] = px, sb.y[i] = py, sb.covered[i] = lane == 0, sb.depth[i] = dq;
    sb.z[i] = z;
    StoreAttributes(sb.batch, i, attrs, st.attributeCount);
    sb.batch.position[0][i] = (float)px;
    sb.batch.position[1][i] = (float)py;
    sb.batch.face[i] = 1.f;
  }
  // A full buffer is shaded and merged at once; the callers flush whatever is left after their
  // loop.
  if (sb.quads == kQuadsPerBatch) ShadeAndMerge(st, *c.plan, sb, c.color, depth, c.width, c.colorHasAlpha);
}

}  // namespace

void RasterizeTriangleQuads(const TriangleRecord& t, const float* planes, int x0, int y0, int x1, int y1,
                            const RasterContext& c) {
  const DrawState& st = *c.state;
  const DrawPlan& plan = *c.plan;
  ShadeBuffer& sb = *c.sb;
  uint32_t* depth = c.depth;
  const int width = c.width;
  const int count = t.use->count;
  const DWORD zFunc = st.rs[D3DRS_ZFUNC];
  const bool zTest = depth && st.rs[D3DRS_ZENABLE] && !st.lateDepthStencil;
  // Tells the merge that the buffer holds 2 x 2 quads, which it may read and write as rows.
  sb.quadLayout = true;
  // Where each attribute lands in the batch, and whether it is perspective-divided.
  float* dst[kMaxAttributes];
  bool divided[kMaxAttributes];
  for (int j = 0; j < count; ++j) {
    const int k = t.use->index[j];
    dst[j] = k < kAttrTex0 ? sb.batch.color[k / 4][k % 4] : sb.batch.tex[(k - kAttrTex0) / 4][k % 4];
    // Flat colours are stored as they are; every other attribute plane holds value / w and gets
    // multiplied by the pixel's w.
    divided[j] = !(t.flatColors && k < kAttrTex0);
  }
  // Quads start on even coordinates, so edge quads can stick out of [x0, x1]; the per-lane range
  // test uncovers those pixels.
  const int qx0 = x0 & ~1;
  for (int qy = y0 & ~1; qy <= y1; qy += 2) {
    // Edge values at the quad's top-left pixel, stepped exactly in integers.
    int64_t rowE[3];
    // Edge value A * x + B * y + C less bias, in 64 bits. A pixel lies inside when all three
    // values are >= 0.
    for (int e = 0; e < 3; ++e) rowE[e] = t.A[e] * qx0 + t.B[e] * qy + t.C[e] - t.bias[e];
    for (int qx = qx0; qx <= x1; qx += 2) {
      int64_t e0 = rowE[0], e1 = rowE[1], e2 = rowE[2];
      // The row values advance before any `continue`, so a rejected quad leaves the next quad's
      // values correct.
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
        // Bit 0 of the lane picks the x offset and bit 1 the y offset; lane 3 is (qx + 1, qy + 1).
        int px = qx + (lane & 1), py = qy + (lane >> 1);
        int64_t sx = (lane & 1), sy = (lane >> 1);
        bool in = px >= x0 && px <= x1 && py >= y0 && py <= y1 &&
                  e0 + sx * t.A[0] + sy * t.B[0] >= 0 && e1 + sx * t.A[1] + sy * t.B[1] >= 0 &&
                  e2 + sx * t.A[2] + sy * t.B[2] >= 0;
        if (in) {
          float dx = (float)px - t.x0, dy = (float)py - t.y0;
          float z = EvaluatePlane(t.z0, t.dzdx, t.dzdy, dx, dy);
          zl[lane] = z;
          dq[lane] = depth ? QuantizeDepth(z, c.depthMax) : 0;
          // A failed early depth test only clears the lane's coverage. The quad is still shaded
          // when any lane survives.
          if (zTest && !DepthPasses(zFunc, dq[lane], depth[(size_t)py * width + px])) in = false;
        }
        cov[lane] = in;
        any |= in;
      }
      if (!any) continue;
      int base = NewQuad(sb);
      // Attribute planes at each pixel (EvaluatePlane), divided by the pixel's 1 / w.
      for (int lane = 0; lane < 4; ++lane) {
        const float dx = (float)(qx + (lane & 1)) - t.x0, dy = (float)(qy + (lane >> 1)) - t.y0;
        // The w plane interpolates 1 / w, and inverting it gives w. Every lane, covered or not,
        // gets values, so the whole quad shades.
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
      if (sb.quads == kQuadsPerBatch) ShadeAndMerge(st, plan, sb, c.color, depth, width, c.colorHasAlpha);
    }
  }
  // Flushes the quads left over after the last full batch.
  ShadeAndMerge(st, plan, sb, c.color, depth, width, c.colorHasAlpha);
}

void RasterizeLine(const LineRecord& l, const float* ends, int tx0, int ty0, int tx1, int ty1, const RasterContext& c) {
  const DrawState& st = *c.state;
  c.sb->quadLayout = false;
  const int count = st.attributeCount;
  float values[kMaxAttributes];
  // The tile is half-open, so its last major coordinate is tx1 - 1 (or ty1 - 1), clamped to the
  // line's own [first, last].
  int lo = l.xMajor ? tx0 : ty0, hi = (l.xMajor ? tx1 : ty1) - 1;
  lo = std::max(lo, l.first);
  hi = std::min(hi, l.last);
  const float s0 = l.xMajor ? l.x0 : l.y0, s1 = l.xMajor ? l.x1 : l.y1;
  const float m0 = l.xMajor ? l.y0 : l.x0, m1 = l.xMajor ? l.y1 : l.x1;
  for (int major = lo; major <= hi; ++major) {
    // A zero-length major span uses t = 0, and saturation keeps t within the two ends.
    float t = s1 != s0 ? ((float)major - s0) / (s1 - s0) : 0.f;
    t = Saturate(t);
    // Rounds the minor coordinate to the nearest pixel. For example, m0 = 2, m1 = 4 and t = 0.25
    // give floor(3.0) = 3.
    const int minor = (int)std::floor(m0 + t * (m1 - m0) + 0.5f);
    const int px = l.xMajor ? major : minor, py = l.xMajor ? minor : major;
    if (px < tx0 || px >= tx1 || py < ty0 || py >= ty1) continue;
    // The scissor rectangle is half-open like the tile.
    if (px < st.clip.left || px >= st.clip.right || py < st.clip.top || py >= st.clip.bottom) continue;
    // 1 / w is interpolated linearly in screen space and then inverted; `ends` already hold
    // attribute / w.
    const float iw = l.w0 + t * (l.w1 - l.w0);
    const float w = 1.f / iw;
    for (int k = 0; k < count; ++k) {
      const float v = ends[k] + t * (ends[count + k] - ends[k]);
      values[k] = (l.flatColors && k < kAttrTex0) ? v : v * w;
    }
    EmitPixel(c, px, py, l.z0 + t * (l.z1 - l.z0), values);
  }
  ShadeAndMerge(st, *c.plan, *c.sb, c.color, c.depth, c.width, c.colorHasAlpha);
}

void RasterizePoint(const PointRecord& p, const float* attrs, const RasterContext& c) {
  c.sb->quadLayout = false;
  EmitPixel(c, p.x, p.y, p.z, attrs);
  // A point is a single pixel, so its buffer is flushed at once.
  ShadeAndMerge(*c.state, *c.plan, *c.sb, c.color, c.depth, c.width, c.colorHasAlpha);
}

}  // namespace d3d9sw
