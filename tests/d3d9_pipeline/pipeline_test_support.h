// pipeline_test_support.h - what the pipeline tests make their inputs from: textures of random
// texels and pixel shaders assembled from source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <d3dx9shader.h>

#include "pipeline/draw_plan.h"
#include "pipeline/draw_state.h"
#include "pipeline/fast_paths.h"
#include "pipeline/renderer.h"
#include "pipeline/simd_target.h"

// For tests of the fast paths themselves: they are built for x86-64 alone and run where the
// processor has AVX2 (simd_target.h); elsewhere there is nothing of theirs to test.
#define SKIP_WITHOUT_FAST_PATHS() \
  if (!simd::SimdAvailable()) GTEST_SKIP() << "no fast paths on this processor"

namespace d3d9sw {

// A 2-D texture (one face) or a cube (six), each face `levels` levels from width x height down.
inline std::shared_ptr<TextureData> RandomTexture(bool cube, int width, int height, int levels, uint32_t seed) {
  auto tex = std::make_shared<TextureData>();
  tex->cube = cube;
  tex->levelCount = levels;
  std::mt19937 rng(seed);
  for (int face = 0; face < (cube ? 6 : 1); ++face) {
    int w = width, h = height;
    for (int l = 0; l < levels; ++l) {
      TexelLevel level;
      level.width = w, level.height = h;
      level.texels.resize((size_t)w * h);
      for (uint32_t& t : level.texels) t = rng();
      tex->levels.push_back(std::move(level));
      w = std::max(1, w / 2), h = std::max(1, h / 2);
    }
  }
  return tex;
}

// A depth-tested (less-or-equal, written) state whose stage 0 combines the diffuse and
// specular colours with `colorOp`, alpha the diffuse alpha, and ends there.
inline DrawState DiffuseSpecularState(DWORD colorOp, RECT clip, int attributeCount) {
  DrawState st;
  st.rs[D3DRS_ZENABLE] = TRUE;
  st.rs[D3DRS_ZWRITEENABLE] = TRUE;
  st.rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  st.rs[D3DRS_COLORWRITEENABLE] = 0xF;
  st.stages[0][D3DTSS_COLOROP] = colorOp;
  st.stages[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
  st.stages[0][D3DTSS_COLORARG2] = D3DTA_SPECULAR;
  st.stages[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
  st.stages[1][D3DTSS_COLOROP] = D3DTOP_DISABLE;
  st.clip = clip;
  st.attributeCount = attributeCount;
  return st;
}

// Random screen-space triangles for the scene tests, from one seeded generator: each vertex a
// depth in [0, 1], 1 / w from 0.2 up, attributes in [-0.2, 1.2].
class RandomTriangles {
 public:
  explicit RandomTriangles(uint32_t seed) : rng_(seed) {}
  float Unit() { return unit_(rng_); }
  void Vertex(float x, float y) {
    ScreenVertex s{};
    s.x = x, s.y = y;
    s.z = Unit();
    s.invW = 0.2f + Unit();
    for (float& a : s.attr) a = Unit() * 1.4f - 0.2f;
    vertices.push_back(s);
  }
  // `count` triangles around random centres of the target: every tenth 60 pixels across, every
  // third of the rest `small`, the others 12.
  void Scattered(int count, int width, int height, float small) {
    for (int i = 0; i < count; ++i) {
      const float cx = Unit() * width, cy = Unit() * height;
      const float size = i % 10 == 0 ? 60.f : (i % 3 == 0 ? small : 12.f);
      for (int k = 0; k < 3; ++k) Vertex(cx + (Unit() - 0.5f) * size, cy + (Unit() - 0.5f) * size);
    }
  }
  // Triangles whose bounding boxes are too large for the block rasterizer's 32-bit edges.
  void Huge(int count) {
    for (int i = 0; i < count; ++i) Vertex(-4000.f, -3000.f), Vertex(6000.f * Unit(), 10.f), Vertex(10.f, 5000.f);
  }
  std::vector<ScreenVertex> vertices;

 private:
  std::mt19937 rng_;
  std::uniform_real_distribution<float> unit_{0.f, 1.f};
};

// The pixels that went through the path named `path` ("raster.blocks", "shademerge.texel", ...)
// since the last ResetPathCounts.
inline uint64_t PixelsThrough(const char* path) {
  for (const PathCount& c : PathCounts())
    if (std::string(c.name) == path) return c.pixels;
  ADD_FAILURE() << "no path named " << path;
  return 0;
}

// Flushes a scene drawn with the fast paths on or off, turns them back on, and returns the
// target's colour followed by its depth.
inline std::vector<uint32_t> FlushedColorAndDepth(Renderer& r, int width, int height) {
  r.Flush();
  SetFastPaths("1");
  std::vector<uint32_t> out(r.Color(), r.Color() + (size_t)width * height);
  out.insert(out.end(), r.Depth(), r.Depth() + (size_t)width * height);
  return out;
}

// The frames drawn with and without the fast paths agree to the bit, colour (the first
// differing pixel named) and depth.
inline void ExpectSameFrames(const std::vector<uint32_t>& fast, const std::vector<uint32_t>& general,
                             const std::vector<uint32_t>& fastDepth, const std::vector<uint32_t>& generalDepth,
                             int width) {
  ASSERT_EQ(fast.size(), general.size());
  int differing = 0, first = -1;
  for (size_t i = 0; i < fast.size(); ++i)
    if (fast[i] != general[i] && differing++ == 0) first = (int)i;
  EXPECT_EQ(differing, 0) << "first at (" << first % width << ", " << first / width << "): fast " << std::hex
                          << fast[first] << ", general " << general[first];
  EXPECT_TRUE(fastDepth == generalDepth) << "depth buffers differ";
}

// Assembles and decodes a shader of the given kind; null (with a test failure saying why) when
// either fails.
inline std::shared_ptr<const ShaderProgram> AssembleShader(ShaderKind kind, const std::string& source) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXAssembleShader(source.c_str(), (UINT)source.size(), nullptr, nullptr, 0, &code, &errors);
  std::string message = errors ? std::string((const char*)errors->GetBufferPointer(), errors->GetBufferSize()) : "";
  if (errors) errors->Release();
  EXPECT_EQ(hr, D3D_OK) << message;
  if (FAILED(hr)) return nullptr;
  std::string error;
  auto program = DecodeShader(kind, (const DWORD*)code->GetBufferPointer(),
                              code->GetBufferSize() / sizeof(DWORD), &error);
  code->Release();
  EXPECT_TRUE(program) << error;
  return program;
}

inline std::shared_ptr<const ShaderProgram> AssemblePixelShader(const std::string& source) {
  return AssembleShader(ShaderKind::Pixel, source);
}

inline std::shared_ptr<const ShaderProgram> AssembleVertexShader(const std::string& source) {
  return AssembleShader(ShaderKind::Vertex, source);
}

}  // namespace d3d9sw
