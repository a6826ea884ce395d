// Primitive assembly's vector paths against the one-at-a-time ones. Projecting vertices eight at
// a time against one at a time: the same outcodes
// for every kind of vertex (inside, beyond each plane and the guard band, on
// the planes, w near 0 or negative, NaN and infinities in any component), the
// same screen positions and kept records where the code is 0 (none to a few
// dozen attributes), for counts that leave a remainder, with clipping on and
// off, and with user clip planes (which take the one-at-a-time path). Indexed triangle lists
// assembled eight triangles at a time draw the same frames (bad indices, triangles that need
// clipping, each cull mode, one and several threads).
#include <algorithm>
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pipeline/attribute_use.h"
#include "pipeline/fast_paths.h"
#include "pipeline/primitive_assembly.h"
#include "pipeline/renderer.h"
#include "pipeline_test_support.h"
#include "pipeline/vertex_processing.h"

namespace d3d9sw {
namespace {

std::vector<ClipVertex> Vertices(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<ClipVertex> v(count);
  for (int i = 0; i < count; ++i) {
    ClipVertex& c = v[i];
    const float w = 0.5f + 2.5f * unit(rng);
    c.pos[0] = (unit(rng) * 3.f - 1.5f) * w, c.pos[1] = (unit(rng) * 3.f - 1.5f) * w;
    c.pos[2] = (unit(rng) * 1.4f - 0.2f) * w, c.pos[3] = w;
    for (int k = 0; k < kMaxAttributes; ++k) c.attr[k] = unit(rng) * 2.f - 1.f + (float)k;
    switch (i % 13) {  // every few vertices a special one
      case 1:
        c.pos[i % 4] = nan;
        break;
      case 2:
        c.pos[(i / 13) % 4] = (i & 32) ? inf : -inf;
        break;
      case 3:
        c.pos[3] = 0.f;
        break;
      case 4:
        c.pos[3] = -w;
        break;
      case 5:
        c.pos[3] = 1e-7f;
        break;
      case 6:
        c.pos[0] = 9000.f * w;
        break;  // beyond the guard band
      case 7:
        c.pos[2] = 0.f;
        break;  // on the near plane
      case 8:
        c.pos[2] = c.pos[3];
        break;  // on the far plane
      case 9:
        c.pos[1] = -4000.f * w;
        break;
      default:
        break;
    }
  }
  return v;
}

struct Projection {
  std::vector<ProjectedVertex> out;
  std::vector<float> kept;
};

// The attributes a draw keeps: `count` of them, every third from `first` on.
AttributeUse KeptEveryThird(int count, int first) {
  AttributeUse use;
  use.count = count;
  for (int j = 0; j < count; ++j) use.index[j] = (uint8_t)((first + 3 * j) % kMaxAttributes);
  return use;
}

Projection Project(const std::vector<ClipVertex>& v, const D3DVIEWPORT9& viewport, bool clipping, int userPlanes,
                   const AttributeUse& use, bool fast) {
  SetFastPaths(fast ? "1" : "0");
  DrawState st;
  st.attributeCount = kMaxAttributes;
  st.rs[D3DRS_CLIPPING] = clipping;
  AssemblyParams params{};
  params.keptAttributes = &use;
  params.packedStride = 4 + use.count;
  params.viewport = viewport;
  params.userPlaneCount = userPlanes;
  for (int p = 0; p < userPlanes; ++p) params.userPlanes[p][0] = 1.f, params.userPlanes[p][3] = 0.5f;
  Projection result;
  result.out.resize(v.size());
  result.kept.assign(v.size() * params.packedStride + 16,
                     -7.f);  // and a margin nothing may write
  ProjectVertices(params, &st, v.data(), (UINT)v.size(), result.out.data(), result.kept.data());
  SetFastPaths("1");
  return result;
}

struct ViewportCase {
  const char* name;
  D3DVIEWPORT9 viewport;
  bool clipping;
  int userPlanes;
};

TEST(VertexProjection, EightAtATimeAsOneAtATime) {
  const ViewportCase cases[] = {
      {"demo window", {0, 0, 584, 542, 0.f, 1.f}, true, 0},
      {"offset viewport, depth range", {10, 20, 300, 200, 0.1f, 0.8f}, true, 0},
      {"wide viewport, clamped guard band", {0, 0, 8000, 6000, 0.f, 1.f}, true, 0},
      {"clipping off", {0, 0, 584, 542, 0.f, 1.f}, false, 0},
      {"user clip planes", {0, 0, 584, 542, 0.f, 1.f}, true, 2},
  };
  const AttributeUse uses[] = {KeptEveryThird(0, 0), KeptEveryThird(3, 1), KeptEveryThird(8, 0), KeptEveryThird(13, 2),
                               KeptEveryThird(kMaxAttributes / 3, 0)};
  for (const ViewportCase& c : cases) {
    for (int count : {0, 5, 8, 13, 16, 259}) {
      for (const AttributeUse& use : uses) {
        const std::vector<ClipVertex> v = Vertices(count, 40 + count);
        const Projection fast = Project(v, c.viewport, c.clipping, c.userPlanes, use, true);
        const Projection general = Project(v, c.viewport, c.clipping, c.userPlanes, use, false);
        int inside = 0;
        for (int i = 0; i < count; ++i) {
          ASSERT_EQ(fast.out[i].code, general.out[i].code) << c.name << ", vertex " << i << " of " << count;
          if (general.out[i].code != 0) continue;
          ++inside;
          EXPECT_EQ(std::memcmp(&fast.out[i].screen, &general.out[i].screen, sizeof(ScreenPosition)), 0)
              << c.name << ", vertex " << i;
        }
        // The records of the vertices kept; the others are never read (the eight-lane path may
        // leave a record's spill in them), and nothing is written past the last record.
        const size_t stride = 4 + (size_t)use.count;
        for (int i = 0; i < count; ++i)
          if (general.out[i].code == 0)
            EXPECT_TRUE(std::equal(fast.kept.begin() + i * stride, fast.kept.begin() + (i + 1) * stride,
                                   general.kept.begin() + i * stride))
                << c.name << ", record of vertex " << i << " of " << count;
        if (count > 100) {
          EXPECT_GT(inside, count / 5) << c.name << ": many vertices should need no clipping";
        }
        for (size_t k = fast.kept.size() - 16; k < fast.kept.size(); ++k) ASSERT_EQ(fast.kept[k], -7.f);
      }
    }
  }
}

// A mesh drawn as an indexed triangle list: its colour and depth after Flush.
std::vector<uint32_t> DrawIndexedList(DWORD cull, int threads, bool fast) {
  constexpr int kWidth = 160, kHeight = 120, kVertices = 300, kTriangles = 1501;
  SetFastPaths(fast ? "1" : "0");
  Renderer r(threads);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24X8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF103050, 1.0f);
  DrawState st = DiffuseSpecularState(D3DTOP_ADD, {0, 0, kWidth, kHeight}, kAttrTex0);
  st.rs[D3DRS_CULLMODE] = cull;
  st.rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  st.rs[D3DRS_CLIPPING] = TRUE;
  std::vector<ClipVertex> vertices = Vertices(kVertices, 77);
  std::mt19937 rng(5);
  std::vector<uint16_t> indices(3 * kTriangles);
  for (uint16_t& index : indices) index = (uint16_t)(rng() % (kVertices + 6));  // some past the end
  AssemblyParams params{};
  params.type = D3DPT_TRIANGLELIST;
  params.primitiveCount = kTriangles;
  params.vertices = vertices.data();
  std::vector<ProjectedVertex> projected(kVertices);
  params.projected = projected.data();
  params.keptAttributes = r.KeptAttributes(&st);
  params.packedStride = 4 + params.keptAttributes->count;
  params.kept = r.KeptVertexStorage((size_t)kVertices * params.packedStride, &params.keptStays);
  params.vertexCount = kVertices;
  params.indices = indices.data();
  params.indexBias = 3;  // indices 0 to 2 come before the first vertex
  params.viewport = {0, 0, kWidth, kHeight, 0.f, 1.f};
  ProjectVertices(params, &st, vertices.data(), kVertices, projected.data(), params.kept);
  AssemblePrimitives(params, &st, r);
  return FlushedColorAndDepth(r, kWidth, kHeight);
}

TEST(TriangleAssembly, EightAtATimeDrawsAsOneAtATime) {
  for (DWORD cull : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}) {
    const std::vector<uint32_t> general = DrawIndexedList(cull, 1, false);
    int drawn = 0;
    for (int i = 0; i < 160 * 120; ++i) drawn += general[i] != 0xFF103050u;
    EXPECT_GT(drawn, 2000) << "cull " << cull << ": the mesh should cover much of the target";
    for (int threads : {1, 2}) EXPECT_TRUE(DrawIndexedList(cull, threads, true) == general) << "cull " << cull;
  }
}

}  // namespace
}  // namespace d3d9sw
