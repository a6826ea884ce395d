// pipeline_test_support.h - what the pipeline tests make their inputs from: textures of random
// texels and pixel shaders assembled from source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <d3dx9shader.h>

#include "pipeline/draw_state.h"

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
