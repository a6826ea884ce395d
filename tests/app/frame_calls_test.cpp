// frame_calls_test.cpp - the device calls of one frame, in every mode, with wireframe and the
// overlay on and off, against the sequence the frame's tables fix.
//
// The captured call log is compared line by line. The device calls that ID3DXMesh::DrawSubset
// makes for one subset (vertex format, stream, indices, indexed draws) are folded into one
// "DrawSubset" line first. Objects are named in the log by creation order; the expectation names
// them by role ({normal}, {cube}, {vs}, {ps}, {tex0}), and each role must stand for one object
// of the right kind throughout the frame.
#include <gtest/gtest.h>

#include <d3d9_calllog.h>

#include <map>
#include <regex>

#include "app/app.h"
#include "demo_fixture.h"
#include "renderer/frame.h"
#include "renderer/renderer.h"
#include "scene/scene.h"

namespace {

using demo_test::DemoFixture;

// rfind from position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& s, const char* pszPrefix) { return s.rfind(pszPrefix, 0) == 0; }

// Folds one ID3DXMesh subset draw: a SetFVF already kept, then SetStreamSource, SetIndices and any
// run of DrawIndexedPrimitive calls. The kept SetFVF is overwritten with "DrawSubset" and the rest
// skipped, so SetFVF(a), SetStreamSource(b), SetIndices(c), DrawIndexedPrimitive(d),
// DrawIndexedPrimitive(e), EndScene() becomes DrawSubset, EndScene(). The frame's own SetFVF
// before the sampler states is not followed by SetStreamSource and stays.
std::vector<std::string> FoldSubsetDraws(const std::vector<std::string>& vCalls) {
  std::vector<std::string> vOut;
  for (size_t i = 0; i < vCalls.size(); ++i) {
    if (StartsWith(vCalls[i], "SetStreamSource(") && !vOut.empty() && StartsWith(vOut.back(), "SetFVF(") &&
        i + 1 < vCalls.size() && StartsWith(vCalls[i + 1], "SetIndices(")) {
      vOut.back() = "DrawSubset";
      ++i;
      while (i + 1 < vCalls.size() && StartsWith(vCalls[i + 1], "DrawIndexedPrimitive(")) ++i;
      continue;
    }
    vOut.push_back(vCalls[i]);
  }
  return vOut;
}

// The frame as the tables give it, for a mesh of nSubsets subsets.
std::vector<std::string> ExpectedFrame(int nPhase, bool bWireframe, bool bOverlay, int nSubsets) {
  // A trailing * in an expected line matches any rest, so transforms and shader constants are
  // checked by call and slot only, not by value.
  std::vector<std::string> v = {
      "Clear(0, NULL, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0)",
      "BeginScene()",
      "SetTransform(D3DTS_WORLD, *",
      "SetTransform(D3DTS_VIEW, *",
      "SetTransform(D3DTS_PROJECTION, *",
      "SetVertexShaderConstantF(0, *",
      "SetVertexShaderConstantF(4, *",
      "SetVertexShaderConstantF(8, *",
      bWireframe ? "SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME)" : "SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID)",
      "SetFVF(D3DFVF_XYZ|D3DFVF_NORMAL|D3DFVF_TEX4|D3DFVF_TEXCOORDSIZE3(1)|D3DFVF_TEXCOORDSIZE3(2)|D3DFVF_TEXCOORDSIZE3(3))",
      "SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)",
      "SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)",
      "SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)",
      "SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)",
  };
  auto add = [&](std::initializer_list<const char*> calls) { v.insert(v.end(), calls.begin(), calls.end()); };
  auto textureOnlyStages = [&]() {
    add({"SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2)", "SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE)",
         "SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1)", "SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT)",
         "SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1)", "SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT)",
         "SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_SELECTARG1)", "SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_CURRENT)"});
  };
  // Textured subsets bind {tex0}, {tex1} and so on; only tex0 is in kRoleKinds, and the others
  // fall back to the "tex" kind in MatchLine.
  auto subsets = [&](bool bTextured) {
    for (int i = 0; i < nSubsets; ++i) {
      if (bTextured) v.push_back("SetTexture(0, {tex" + std::to_string(i) + "})");
      v.push_back("DrawSubset");
    }
  };
  auto dot3Pass = [&]() {
    add({"SetPixelShader({ps})", "SetVertexShader({vs})", "SetTexture(0, {normal})", "SetTexture(1, NULL)",
         "SetTexture(2, NULL)", "SetTexture(3, {cube})"});
    subsets(false);
  };
  // Phase 3 draws the dot3 pass, then the subsets' textures with SRCBLEND DESTCOLOR and DESTBLEND
  // SRCCOLOR, which by the D3D9 blend equation gives src*dst + dst*src, twice the product. A phase
  // outside 0 to 3 adds no draws.
  switch (nPhase) {
    case 0:
      add({"SetPixelShader(NULL)", "SetVertexShader({vs})", "SetTexture(0, {normal})", "SetTexture(1, NULL)",
           "SetTexture(2, NULL)", "SetTexture(3, NULL)"});
      textureOnlyStages();
      subsets(false);
      break;
    case 1:
      add({"SetPixelShader(NULL)", "SetVertexShader({vs})", "SetTexture(1, NULL)", "SetTexture(2, NULL)", "SetTexture(3, NULL)"});
      textureOnlyStages();
      subsets(true);
      break;
    case 2:
      dot3Pass();
      break;
    case 3:
      dot3Pass();
      add({"SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)", "SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE)",
           "SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE)", "SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE)",
           "SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR)", "SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR)",
           "SetPixelShader(NULL)", "SetTexture(1, NULL)", "SetTexture(2, NULL)", "SetTexture(3, NULL)"});
      subsets(true);
      add({"SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE)"});
      break;
  }
  if (bOverlay) {
    // Each overlay draw has g_nNumVertices lines of 16-byte vertices: D3DFVF_XYZ's three floats
    // (12 bytes) plus a 4-byte D3DFVF_DIFFUSE colour.
    std::string lines = std::to_string(g_nNumVertices);
    add({"SetVertexShader(NULL)", "SetPixelShader(NULL)", "SetFVF(D3DFVF_XYZ|D3DFVF_DIFFUSE)", "SetTexture(0, NULL)",
         "SetTexture(1, NULL)", "SetTexture(2, NULL)", "SetTexture(3, NULL)"});
    for (int i = 0; i < 3; ++i) v.push_back("DrawPrimitiveUP(D3DPT_LINELIST, " + lines + ", ptr, 16)");
  }
  add({"EndScene()", "Present(NULL, NULL, NULL, NULL)"});
  return v;
}

// The kind of object each role must name in the log.
const std::map<std::string, std::string> kRoleKinds = {
    {"normal", "tex"}, {"cube", "cube"}, {"vs", "vs"}, {"ps", "ps"}, {"tex0", "tex"}};

// Compares one line with an expectation: a trailing "*" matches any rest; "{role}" binds to an
// object name (kind#n) on first use and must name the same object afterwards.
bool MatchLine(const std::string& expected, const std::string& actual, std::map<std::string, std::string>& roles) {
  // Walks both strings with one index each; any mismatch, or actual text left over at the end,
  // fails.
  size_t e = 0, a = 0;
  while (e < expected.size()) {
    // Only a * that ends the expectation is a wildcard; elsewhere it is compared literally.
    if (expected[e] == '*' && e + 1 == expected.size()) return true;
    if (expected[e] == '{') {
      size_t close = expected.find('}', e);
      std::string role = expected.substr(e + 1, close - e - 1);
      size_t end = a;
      while (end < actual.size() && (std::isalnum(static_cast<unsigned char>(actual[end])) || actual[end] == '#')) ++end;
      std::string name = actual.substr(a, end - a);
      // A role missing from kRoleKinds is taken as a texture.
      std::string kind = kRoleKinds.count(role) ? kRoleKinds.at(role) : "tex";
      if (!std::regex_match(name, std::regex(kind + "#[0-9]+"))) return false;
      // The first use binds the role; later uses must give the same name, so {vs} in two calls
      // means one shader object.
      auto [it, bNew] = roles.emplace(role, name);
      if (!bNew && it->second != name) return false;
      e = close + 1;
      a = end;
      continue;
    }
    if (a >= actual.size() || expected[e] != actual[a]) return false;
    ++e, ++a;
  }
  return a == actual.size();
}

struct SFrameCase {
  int nPhase;
  bool bWireframe;
  bool bOverlay;
};

class FrameCalls : public DemoFixture, public ::testing::WithParamInterface<SFrameCase> {};

TEST_P(FrameCalls, FollowTheTablesInOrder) {
  ASSERT_TRUE(Start());
  const SFrameCase& c = GetParam();
  g_nShowPhase = c.nPhase;
  g_bWireframe = c.bWireframe;
  g_bShowTangentSpace = c.bOverlay;
  // The captured frame is the second of its mode, so it shows the calls a frame sends after an
  // earlier frame has already set up the device.
  RenderFrame();  // a frame of the mode before the captured one, as in a run
  d3d9log::BeginCallCapture();
  RenderFrame();
  std::vector<std::string> vActual = FoldSubsetDraws(d3d9log::EndCallCapture());
  // g_dwNumMaterials is used as the mesh's subset count.
  std::vector<std::string> vExpected = ExpectedFrame(c.nPhase, c.bWireframe, c.bOverlay, int(g_dwNumMaterials));

  std::map<std::string, std::string> roles;
  // Runs to the longer of the two lists, padding the shorter with "(end of frame)", so a missing
  // or extra call fails at its index instead of passing unnoticed.
  for (size_t i = 0; i < std::max(vActual.size(), vExpected.size()); ++i) {
    const std::string actual = i < vActual.size() ? vActual[i] : "(end of frame)";
    const std::string expected = i < vExpected.size() ? vExpected[i] : "(end of frame)";
    ASSERT_TRUE(MatchLine(expected, actual, roles)) << "call " << i << ": expected " << expected << "\n  actual " << actual;
  }
  // Both roles appear only in phase 3; there the normal map and the first subset texture must be
  // different objects.
  if (roles.count("normal") && roles.count("tex0")) {
    EXPECT_NE(roles["normal"], roles["tex0"]);
  }
}

// Four modes times two switches: bit 0 of nBits is wireframe, bit 1 the overlay, giving 16 cases
// named like Mode2WireOverlay or Mode0Solid.
INSTANTIATE_TEST_SUITE_P(EveryModeAndSwitch, FrameCalls,
                         ::testing::ValuesIn([] {
                           std::vector<SFrameCase> v;
                           for (int nPhase = 0; nPhase < 4; ++nPhase)
                             for (int nBits = 0; nBits < 4; ++nBits) v.push_back({nPhase, (nBits & 1) != 0, (nBits & 2) != 0});
                           return v;
                         }()),
                         [](const ::testing::TestParamInfo<SFrameCase>& info) {
                           return "Mode" + std::to_string(info.param.nPhase) + (info.param.bWireframe ? "Wire" : "Solid") +
                                  (info.param.bOverlay ? "Overlay" : "");
                         });

// Mode 3 leaves stage 0 set to MODULATE; the first mode 1 frame must set SELECTARG2 again before
// its first subset draw.
TEST_F(DemoFixture, ModeThreeThenModeOneShowsTextureOnlyStagesInTheFirstFrame) {
  ASSERT_TRUE(Start());
  g_nShowPhase = 3;
  RenderFrame();
  g_nShowPhase = 1;
  d3d9log::BeginCallCapture();
  RenderFrame();
  std::vector<std::string> vCalls = FoldSubsetDraws(d3d9log::EndCallCapture());
  auto itStage = std::find(vCalls.begin(), vCalls.end(), "SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2)");
  auto itDraw = std::find(vCalls.begin(), vCalls.end(), "DrawSubset");
  ASSERT_NE(itStage, vCalls.end());
  EXPECT_LT(itStage - vCalls.begin(), itDraw - vCalls.begin());
}

}  // namespace
