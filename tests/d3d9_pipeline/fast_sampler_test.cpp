// The sampler's fast path gives the general path's texels bit for bit, over the states it covers:
// point and linear filters, wrap and clamp addressing, cube faces and their edges, coordinates far
// outside the texture, NaN and infinities, and counts that are not whole vectors. States it does
// not cover are refused, so that they keep the general path.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pipeline/fast_sampler.h"
#include "pipeline/texture_sampler.h"
#include "pipeline_test_support.h"

namespace d3d9sw {
namespace {

SamplerBinding Binding(std::shared_ptr<TextureData> tex, DWORD filter, DWORD addressU, DWORD addressV) {
  SamplerBinding b;
  b.texture = std::move(tex);
  b.states[D3DSAMP_MAGFILTER] = filter;
  b.states[D3DSAMP_MINFILTER] = filter;
  b.states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  b.states[D3DSAMP_ADDRESSU] = addressU;
  b.states[D3DSAMP_ADDRESSV] = addressV;
  return b;
}

// Coordinates that reach every corner of the arithmetic: texel centres and edges, the wrap seam,
// far outside, NaN, infinities, -0, and random values.
std::vector<float> Coordinates(int size, uint32_t seed, int count) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> c = {0.f, -0.f, 1.f, 0.5f, -0.5f, 2.f, -3.25f, 1e9f, -1e9f, inf, -inf,
                          std::nanf(""), 0.5f / size, 1.f - 0.5f / size, 1.f / size, 1e-8f, 0.99999994f};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> near(-2.f, 3.f);
  while ((int)c.size() < count) c.push_back(near(rng));
  c.resize(count);
  std::shuffle(c.begin(), c.end(), rng);
  return c;
}

struct Result {
  std::vector<float> r, g, b, a;
  explicit Result(int n) : r(n), g(n), b(n), a(n) {}
};

void ExpectSameBits(const Result& fast, const Result& general, int n) {
  for (int i = 0; i < n; ++i) {
    const float f[4] = {fast.r[i], fast.g[i], fast.b[i], fast.a[i]};
    const float g[4] = {general.r[i], general.g[i], general.b[i], general.a[i]};
    ASSERT_EQ(0, std::memcmp(f, g, sizeof f)) << "lane " << i;
  }
}

struct Case2D {
  const char* name;
  int width, height;
  DWORD filter, addressU, addressV;
};

class FastSampler2D : public ::testing::TestWithParam<Case2D> {};

TEST_P(FastSampler2D, MatchesTheGeneralPathBitForBit) {
  SKIP_WITHOUT_FAST_PATHS();
  const Case2D& c = GetParam();
  SamplerBinding b = Binding(RandomTexture(false, c.width, c.height, 1, 7), c.filter, c.addressU, c.addressV);
  FastSampler fast;
  ASSERT_TRUE(PrepareFastSampler(b, LodMode::Derivatives, &fast));
  for (int count : {64, 60, 4}) {  // whole vectors, and a 4-lane tail
    std::vector<float> u = Coordinates(c.width, 1, count), v = Coordinates(c.height, 2, count);
    Result got(count), want(count);
    SampleFast(fast, u.data(), v.data(), nullptr, count, got.r.data(), got.g.data(), got.b.data(), got.a.data());
    SampleTextureGeneral(b, u.data(), v.data(), nullptr, count, LodMode::Derivatives, nullptr, want.r.data(),
                         want.g.data(), want.b.data(), want.a.data());
    ExpectSameBits(got, want, count);
  }
}

// A partial last vector writes its own lanes and nothing past them.
TEST(FastSamplerTail, WritesNothingPastTheCount) {
  SKIP_WITHOUT_FAST_PATHS();
  SamplerBinding b = Binding(RandomTexture(false, 16, 16, 1, 7), D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP);
  FastSampler fast;
  ASSERT_TRUE(PrepareFastSampler(b, LodMode::Derivatives, &fast));
  for (int count : {13, 7, 1}) {
    std::vector<float> u = Coordinates(16, 3, count), v = Coordinates(16, 4, count);
    constexpr float kUntouched = -7.f;
    Result got(count + 8), want(count);
    for (auto* channel : {&got.r, &got.g, &got.b, &got.a}) std::fill(channel->begin(), channel->end(), kUntouched);
    SampleFast(fast, u.data(), v.data(), nullptr, count, got.r.data(), got.g.data(), got.b.data(), got.a.data());
    SampleTextureGeneral(b, u.data(), v.data(), nullptr, count, LodMode::Derivatives, nullptr, want.r.data(),
                         want.g.data(), want.b.data(), want.a.data());
    ExpectSameBits(got, want, count);
    for (int i = count; i < count + 8; ++i)
      for (auto* channel : {&got.r, &got.g, &got.b, &got.a}) EXPECT_EQ(kUntouched, (*channel)[i]) << "lane " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, FastSampler2D,
    ::testing::Values(Case2D{"LinearWrap", 64, 32, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                      Case2D{"LinearClamp", 5, 3, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
                      Case2D{"LinearWrapClamp", 16, 7, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
                      Case2D{"PointWrap", 8, 8, D3DTEXF_POINT, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                      Case2D{"PointClamp", 3, 9, D3DTEXF_POINT, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
                      Case2D{"AnisotropicIsLinear", 32, 32, D3DTEXF_ANISOTROPIC, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                      Case2D{"OneTexel", 1, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}),
    [](const ::testing::TestParamInfo<Case2D>& info) { return std::string(info.param.name); });

TEST(FastSamplerCube, MatchesTheGeneralPathOnEveryFaceAndEdge) {
  SKIP_WITHOUT_FAST_PATHS();
  for (DWORD filter : {(DWORD)D3DTEXF_LINEAR, (DWORD)D3DTEXF_POINT}) {
    SamplerBinding b = Binding(RandomTexture(true, 16, 16, 1, 3), filter, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    FastSampler fast;
    ASSERT_TRUE(PrepareFastSampler(b, LodMode::Derivatives, &fast));
    // Directions along every axis, on face edges and corners (ties between axes), zero, NaN,
    // infinities, and random ones. Among them, lanes whose face coordinates leave [0, 1] or are
    // NaN, beside finite lanes in the same eight: a NaN beside a larger axis (3, NaN, 1 reads
    // face z at s = 2), infinities, finite components whose magnitudes add up past the largest
    // float.
    std::vector<float> x, y, z;
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const float special[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                {1, 1, 0}, {-1, 1, 1}, {1, -1, -1}, {0.5f, 0.5f, -0.5f}, {0, 0, 0},
                                {nan, 1, 0}, {1, nan, 0}, {0, 0, nan}, {-0.f, -0.f, 1}, {1e30f, -1e30f, 1},
                                {3, nan, 1}, {-1, 3, nan}, {inf, 1, 0}, {inf, -inf, 1}, {0.25f, 0, -inf},
                                {3e38f, 3e38f, 1}, {1, 2, 3}, {-0.5f, 0.25f, 0.125f}};
    for (const auto& s : special) x.push_back(s[0]), y.push_back(s[1]), z.push_back(s[2]);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    while (x.size() < 64) x.push_back(d(rng)), y.push_back(d(rng)), z.push_back(d(rng));
    Result got(64), want(64);
    SampleFast(fast, x.data(), y.data(), z.data(), 64, got.r.data(), got.g.data(), got.b.data(), got.a.data());
    SampleTextureGeneral(b, x.data(), y.data(), z.data(), 64, LodMode::Derivatives, nullptr, want.r.data(),
                         want.g.data(), want.b.data(), want.a.data());
    ExpectSameBits(got, want, 64);
  }
}

TEST(FastSampler, RefusesStatesItDoesNotCover) {
  SKIP_WITHOUT_FAST_PATHS();
  auto tex2D = RandomTexture(false, 16, 16, 1, 1);
  auto npot = RandomTexture(false, 12, 16, 1, 1);
  auto mipped = RandomTexture(false, 16, 16, 3, 1);
  FastSampler fast;
  EXPECT_FALSE(PrepareFastSampler(SamplerBinding{}, LodMode::Derivatives, &fast)) << "no texture";
  for (DWORD mode : {(DWORD)D3DTADDRESS_MIRROR, (DWORD)D3DTADDRESS_BORDER, (DWORD)D3DTADDRESS_MIRRORONCE})
    EXPECT_FALSE(PrepareFastSampler(Binding(tex2D, D3DTEXF_LINEAR, mode, D3DTADDRESS_WRAP), LodMode::Derivatives, &fast));
  EXPECT_FALSE(PrepareFastSampler(Binding(npot, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP),
                                  LodMode::Derivatives, &fast))
      << "wrap on a size that is not a power of two";
  SamplerBinding mip = Binding(mipped, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  mip.states[D3DSAMP_MIPFILTER] = D3DTEXF_POINT;
  EXPECT_FALSE(PrepareFastSampler(mip, LodMode::Derivatives, &fast)) << "mip maps";
  mip.firstLevel = 2;  // only the last level is left: no choice of level
  EXPECT_TRUE(PrepareFastSampler(mip, LodMode::Derivatives, &fast));
  SamplerBinding mixed = Binding(tex2D, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
  mixed.states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
  EXPECT_FALSE(PrepareFastSampler(mixed, LodMode::Derivatives, &fast)) << "different filters";
  EXPECT_FALSE(PrepareFastSampler(Binding(tex2D, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP),
                                  LodMode::Explicit, &fast));
}

}  // namespace
}  // namespace d3d9sw
