// The renderer's fast paths (block rasterizer, attribute use, stage cascade, sampler, merge) draw
// exactly what its general paths draw: the same scenes go through a renderer twice, once with the
// fast paths and once without, and the colour and depth buffers must match to the bit. Scenes
// cover small, thin, large and huge triangles (those keep the 64-bit loop), targets whose sizes
// are not multiples of the block size, every depth function, flat shading, textures with point
// and linear filters, blending with every covered factor, write masks, and no depth buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <cstring>

#include "pipeline/fast_paths.h"
#include "pipeline_test_support.h"
#include "pipeline/renderer.h"

namespace d3d9sw {
namespace {

struct Scene {
  const char* name;
  int width, height;
  D3DFORMAT depthFormat;
  DWORD zFunc;
  DWORD colorOp, colorArg1, colorArg2, alphaOp;
  DWORD filter;
  bool blend;
  DWORD srcBlend, destBlend;
  DWORD writeMask;
  bool flat;
  const char* pixelShader = nullptr;  // 1.x assembly: the stages above are then not used
  // A mip-mapped texture: lookups need derivatives, so pixels are rasterized and shaded in quads
  // (otherwise each pixel is shaded on its own).
  bool mipmapped = false;
  bool unbound = false;  // no texture on stage 0: parts reading it hand the diffuse colour on
  // Drawing clipped to a rectangle `clipInset` pixels inside the target's left and right edges
  // (as a scissor or viewport at odd coordinates does), so that its edges fall inside blocks and
  // quads: the pixels beyond it are inside the triangles' edges.
  int clipInset = 0;
};

// The demo's pixel shader: a normal map on stage 0, the texm3x3 reflection into a cube on stage 3.
constexpr const char* kBumpReflectShader =
    "ps_1_1\n def c0, 0.6, 0.6, 0.6, 1.0\n def c1, 0.1, 0.1, 0.12, 1.0\n def c2, 0.6, 0.6, 0.6, 0.0\n"
    " tex t0\n texm3x3pad t1, t0_bx2\n texm3x3pad t2, t0_bx2\n texm3x3vspec t3, t0_bx2\n"
    " dp3_sat r0, t0_bx2, v1_bx2\n mad r0, r0, c0, c1\n mul r1, t3, t0.a\n mul r1, r1, r0\n mad r0, r1, c2, r0\n";

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

DrawState MakeState(const Scene& s, int width, int height) {
  DrawState st;
  st.rs[D3DRS_ZENABLE] = s.depthFormat != D3DFMT_UNKNOWN;
  st.rs[D3DRS_ZWRITEENABLE] = TRUE;
  st.rs[D3DRS_ZFUNC] = s.zFunc;
  st.rs[D3DRS_COLORWRITEENABLE] = s.writeMask;
  st.rs[D3DRS_ALPHABLENDENABLE] = s.blend;
  st.rs[D3DRS_SRCBLEND] = s.srcBlend;
  st.rs[D3DRS_DESTBLEND] = s.destBlend;
  st.rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  st.rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  st.stages[0][D3DTSS_COLOROP] = s.colorOp;
  st.stages[0][D3DTSS_COLORARG1] = s.colorArg1;
  st.stages[0][D3DTSS_COLORARG2] = s.colorArg2;
  st.stages[0][D3DTSS_ALPHAOP] = s.alphaOp;
  st.stages[0][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
  st.stages[0][D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
  // Stage 1 hands current on, as the demo's stages 1-3 do; stage 2 ends the cascade.
  st.stages[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  st.stages[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
  st.stages[1][D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
  st.stages[2][D3DTSS_COLOROP] = D3DTOP_DISABLE;
  SamplerBinding& b = st.samplers[0];
  b.texture = s.unbound ? nullptr : RandomTexture(false, 32, 16, s.mipmapped ? 3 : 1, 5);
  b.states[D3DSAMP_MAGFILTER] = b.states[D3DSAMP_MINFILTER] = s.filter;
  b.states[D3DSAMP_MIPFILTER] = s.mipmapped ? D3DTEXF_LINEAR : D3DTEXF_NONE;
  b.states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
  b.states[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
  st.clip = {s.clipInset, s.clipInset / 2, width - s.clipInset, height - s.clipInset / 3};
  st.attributeCount = kAttrTex0 + 4;
  if (s.pixelShader) {
    st.pixelShader = AssemblePixelShader(s.pixelShader);
    st.attributeCount = kAttrTex0 + 16;
    st.samplers[3] = b;
    st.samplers[3].texture = RandomTexture(true, 8, 8, 1, 6);
  }
  return st;
}

// Triangles of every shape: many small ones, slivers, a few that cover most of the target, and
// some whose bounding boxes are too large for 32-bit block edges.
std::vector<ScreenVertex> Triangles(int width, int height, uint32_t seed) {
  RandomTriangles t(seed);
  t.Scattered(300, width, height, 2.f);
  for (int i = 0; i < 20; ++i) {  // slivers
    float x = t.Unit() * width, y = t.Unit() * height;
    t.Vertex(x, y), t.Vertex(x + 40.f * t.Unit(), y + 0.3f), t.Vertex(x + 80.f, y + 1.7f);
  }
  t.Huge(3);  // guard-band sized: the 64-bit loop
  return t.vertices;
}

// The colours an X8R8G8B8 target holds before XrgbTarget's draws: the unused byte 0.
uint32_t XrgbBefore(size_t i) { return (uint32_t)(i * 2654435761u) & 0x00FFFFFFu; }

// xrgb: an X8R8G8B8 target whose pixels hold XrgbBefore (as pixels written by the application
// may), rather than one cleared.
std::vector<uint32_t> Draw(const Scene& s, bool fast, std::vector<uint32_t>* depth, bool xrgb = false) {
  SetFastPaths(fast ? "1" : "0");
  ResetPathCounts();
  Renderer r(2);
  r.Resize(s.width, s.height, xrgb ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8, s.depthFormat);
  r.Clear({0, 0, s.width, s.height}, xrgb ? D3DCLEAR_ZBUFFER : D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80402010, 0.7f);
  if (xrgb) {
    r.Flush();
    uint32_t* pixels = r.ColorToWrite();
    for (size_t i = 0; i < (size_t)s.width * s.height; ++i) pixels[i] = XrgbBefore(i);
  }
  DrawState state = MakeState(s, s.width, s.height);
  if (s.pixelShader) {
    EXPECT_TRUE(state.pixelShader) << "the test's shader should assemble";
  }
  std::vector<ScreenVertex> v = Triangles(s.width, s.height, 9);
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    r.AddTriangle(&state, v[i], v[i + 1], v[i + 2], i % 2 ? 1.f : -1.f, s.flat);
  r.Flush();
  SetFastPaths("1");
  // Small and thin triangles go by blocks; the huge ones keep the general loop.
  EXPECT_EQ(PixelsThrough("raster.blocks") > 0, fast && simd::SimdAvailable()) << "the block rasterizer should draw the fast frame";
  EXPECT_GT(PixelsThrough("raster.quads"), 0u);
  std::vector<uint32_t> color(r.Color(), r.Color() + (size_t)s.width * s.height);
  if (r.HasDepth()) depth->assign(r.Depth(), r.Depth() + (size_t)s.width * s.height);
  return color;
}

class FastPipeline : public ::testing::TestWithParam<Scene> {};

TEST_P(FastPipeline, DrawsWhatTheGeneralPathsDraw) {
  const Scene& s = GetParam();
  std::vector<uint32_t> fastDepth, generalDepth;
  std::vector<uint32_t> fast = Draw(s, true, &fastDepth), general = Draw(s, false, &generalDepth);
  ExpectSameFrames(fast, general, fastDepth, generalDepth, s.width);
  // The scene must draw something, or the comparison proves nothing.
  int drawn = 0;
  for (uint32_t c : fast) drawn += c != 0x80402010u;
  EXPECT_GT(drawn, s.width * s.height / 4);
}

constexpr DWORD kAll = 0xF;
INSTANTIATE_TEST_SUITE_P(
    Scenes, FastPipeline,
    ::testing::Values(
        Scene{"DiffuseLessEqual", 131, 77, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false},
        Scene{"TextureModulateBlendDestSrc", 200, 130, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_MODULATE,
              D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, true, D3DBLEND_DESTCOLOR,
              D3DBLEND_SRCCOLOR, kAll, false},
        Scene{"PointTextureAlphaBlendMasked", 67, 129, D3DFMT_D24S8, D3DCMP_GREATER, D3DTOP_SELECTARG2,
              D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTEXF_POINT, true, D3DBLEND_SRCALPHA,
              D3DBLEND_INVSRCALPHA, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA, false},
        Scene{"FlatAddSignedInverseFactors", 96, 64, D3DFMT_D16, D3DCMP_LESS, D3DTOP_ADDSIGNED, D3DTA_DIFFUSE,
              D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTOP_ADD, D3DTEXF_LINEAR, true, D3DBLEND_INVDESTCOLOR,
              D3DBLEND_INVDESTALPHA, kAll, true},
        Scene{"NoDepthBufferSubtract", 61, 37, D3DFMT_UNKNOWN, D3DCMP_ALWAYS, D3DTOP_SUBTRACT,
              D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTEXF_LINEAR, false,
              D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false},
        Scene{"TexelAloneAsTheDemoShowsIt", 150, 99, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG2,
              D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE,
              D3DBLEND_ZERO, kAll, false},
        Scene{"BumpReflectionShader", 140, 101, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false,
              kBumpReflectShader},
        Scene{"BumpReflectionShaderBlended", 77, 66, D3DFMT_D24S8, D3DCMP_LESS, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_POINT, true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR,
              D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE, false, kBumpReflectShader},
        Scene{"MipmappedInQuadsBlended", 129, 93, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, kAll,
              false, nullptr, true},
        Scene{"MipmappedInQuads", 64, 130, D3DFMT_D24S8, D3DCMP_LESS, D3DTOP_SELECTARG2, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_POINT, false, D3DBLEND_ONE, D3DBLEND_ZERO,
              D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN, false, nullptr, true},
        Scene{"UnboundTextureAlphaBlended", 90, 70, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kAll,
              false, nullptr, false, true},
        Scene{"NotEqualModulate4xOneOne", 128, 128, D3DFMT_D16, D3DCMP_NOTEQUAL, D3DTOP_MODULATE4X,
              D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, true, D3DBLEND_ONE, D3DBLEND_ONE,
              kAll, false},
        Scene{"ClippedInsideBlocks", 150, 99, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG2, D3DTA_CURRENT,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false,
              nullptr, false, false, 6},
        Scene{"ClippedInsideBlocksOddly", 101, 80, D3DFMT_D24S8, D3DCMP_LESS, D3DTOP_MODULATE, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_POINT, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false,
              nullptr, false, false, 7},
        Scene{"ClippedInsideQuads", 131, 90, D3DFMT_D16, D3DCMP_LESS, D3DTOP_MODULATE, D3DTA_DIFFUSE,
              D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false,
              nullptr, true, false, 5},
        // The first stage reads current (the diffuse colour) through one argument alone.
        Scene{"Modulate2xOfCurrent", 70, 90, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_MODULATE2X, D3DTA_CURRENT,
              D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false},
        Scene{"SelectCurrentBesideTexture", 90, 70, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_CURRENT,
              D3DTA_TEXTURE, D3DTOP_SELECTARG2, D3DTEXF_POINT, true, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, kAll,
              false}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// X8R8G8B8 has no alpha: every pixel a draw writes gets 0xFF in the unused byte (as clears write
// it), whatever the byte held, on the fast paths and the general ones alike; pixels not drawn keep
// all they held. Scenes: the plain merge, the texel pass, the 1.x shader path, quads, blending
// and write masks.
TEST(FastPipelineXrgbTarget, WritesTheUnusedByteAsAClearDoes) {
  const Scene scenes[] = {
      {"Diffuse", 131, 77, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG2, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false},
      {"Texel", 150, 99, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG2, D3DTA_CURRENT, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false},
      {"Shader", 140, 101, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTEXF_LINEAR, false, D3DBLEND_ONE, D3DBLEND_ZERO, kAll, false, kBumpReflectShader},
      {"ShaderBlendedMasked", 77, 66, D3DFMT_D24S8, D3DCMP_LESS, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTEXF_POINT, true, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR,
       D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE, false, kBumpReflectShader},
      {"QuadsMasked", 64, 130, D3DFMT_D24S8, D3DCMP_LESS, D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTEXF_POINT, false, D3DBLEND_ONE, D3DBLEND_ZERO,
       D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN, false, nullptr, true},
      {"ModulateBlended", 200, 130, D3DFMT_D16, D3DCMP_LESSEQUAL, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       D3DTOP_SELECTARG1, D3DTEXF_LINEAR, true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kAll, false},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    std::vector<uint32_t> fastDepth, generalDepth;
    const std::vector<uint32_t> fast = Draw(s, true, &fastDepth, true), general = Draw(s, false, &generalDepth, true);
    ExpectSameFrames(fast, general, fastDepth, generalDepth, s.width);
    int drawn = 0, wrong = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
      if (fast[i] == XrgbBefore(i)) continue;
      ++drawn;
      wrong += (fast[i] >> 24) != 0xFFu;
    }
    EXPECT_GT(drawn, s.width * s.height / 4) << "the scene should draw";
    EXPECT_EQ(wrong, 0) << "drawn pixels whose unused byte is not 0xFF";
  }
}

// Layers drawn front first, as a closed mesh's back faces follow its front faces: a full-target
// layer, then triangles behind it, level with it and a little in front, under each depth test
// the bounds cover; a partial clear and a draw whose test lets depth grow (ALWAYS) in between
// leave bounds that must be found again. Fast and general paths must agree to the bit, and the
// triangles in front must show.
std::vector<uint32_t> DrawLayers(bool fast, std::vector<uint32_t>* depth) {
  constexpr int kWidth = 150, kHeight = 110;
  SetFastPaths(fast ? "1" : "0");
  Renderer r(2);
  r.Resize(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DFMT_D24S8);
  r.Clear({0, 0, kWidth, kHeight}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80402010, 1.0f);
  Scene flatColour{"", kWidth, kHeight, D3DFMT_D24S8, D3DCMP_LESSEQUAL, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
                   D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTEXF_POINT, false, D3DBLEND_ONE, D3DBLEND_ZERO, 0xF, false};
  std::vector<DrawState> states;
  for (DWORD func : {D3DCMP_LESSEQUAL, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_ALWAYS}) {
    flatColour.zFunc = func;
    states.push_back(MakeState(flatColour, kWidth, kHeight));
  }
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  auto vertex = [&](float x, float y, float z) {
    ScreenVertex v{};
    v.x = x, v.y = y, v.z = z, v.invW = 1.f;
    for (float& a : v.attr) a = unit(rng);
    return v;
  };
  auto layer = [&](const DrawState& st, float z) {  // two triangles over the whole target
    ScreenVertex a = vertex(-1, -1, z), b = vertex(kWidth + 1, -1, z), c = vertex(-1, kHeight + 1, z),
                 d = vertex(kWidth + 1, kHeight + 1, z);
    r.AddTriangle(&st, a, b, c, 1.f, false);
    r.AddTriangle(&st, b, d, c, 1.f, false);
  };
  auto scatter = [&](const DrawState& st, float zLow, float zHigh, int count) {
    for (int i = 0; i < count; ++i) {
      const float cx = unit(rng) * kWidth, cy = unit(rng) * kHeight, size = 4.f + 30.f * unit(rng);
      ScreenVertex v[3];
      for (ScreenVertex& p : v)
        p = vertex(cx + (unit(rng) - 0.5f) * size, cy + (unit(rng) - 0.5f) * size, zLow + (zHigh - zLow) * unit(rng));
      r.AddTriangle(&st, v[0], v[1], v[2], 1.f, false);
    }
  };
  layer(states[0], 0.5f);
  scatter(states[0], 0.52f, 0.9f, 150);  // hidden
  scatter(states[1], 0.49f, 0.56f, 60);  // some pixels in front
  layer(states[2], 0.5f);                // level: EQUAL passes where the first layer remains
  layer(states[3], 0.9f);                // depth pushed back everywhere
  r.Clear({20, 10, 57, 70}, D3DCLEAR_ZBUFFER, 0, 0.3f);
  scatter(states[1], 0.4f, 0.95f, 120);  // shows where it lies before 0.9, outside the rectangle
  r.Flush();
  SetFastPaths("1");
  depth->assign(r.Depth(), r.Depth() + (size_t)kWidth * kHeight);
  return std::vector<uint32_t>(r.Color(), r.Color() + (size_t)kWidth * kHeight);
}

TEST(FastPipelineDepthBounds, DropOnlyTrianglesWhollyBehind) {
  std::vector<uint32_t> fastDepth, generalDepth;
  const std::vector<uint32_t> fast = DrawLayers(true, &fastDepth), general = DrawLayers(false, &generalDepth);
  EXPECT_TRUE(fast == general) << "colour buffers differ";
  EXPECT_TRUE(fastDepth == generalDepth) << "depth buffers differ";
  // The last layer pushed depth to 0.9; the last scatter must have drawn in front of it.
  const uint32_t layerDepth = (uint32_t)(0.9f * 0xFFFFFF + 0.5f);
  int inFront = 0;
  for (uint32_t d : fastDepth) inFront += (d & 0xFFFFFF) < layerDepth;
  EXPECT_GT(inFront, 500);
}

}  // namespace
}  // namespace d3d9sw
