// The merge's vector packing of colours to bytes (merge_kernels.h) gives, channel by channel and
// in place, the byte the general merge gives: saturate to [0, 1] (NaN to 0), times 255, plus 0.5,
// truncated. Values around every rounding boundary, outside [0, 1] and the special ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pipeline/merge_kernels.h"

namespace d3d9sw {
namespace {

using namespace simd;

SIMD_KERNEL void Pack(const float* r, const float* g, const float* b, const float* a, uint32_t* out) {
  Store(out, merging::PackBytes(Load(r), Load(g), Load(b), Load(a)));
}

// The general merge's conversion of one channel.
uint32_t GeneralByte(float v) {
  const float s = v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
  return (uint32_t)(s * 255.f + 0.5f);
}

TEST(PackBytes, GivesTheGeneralMergesBytes) {
  if (!SimdAvailable()) GTEST_SKIP() << "no AVX2: the vector merge is not used";
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values = {nan, -nan, inf, -inf, 0.f, -0.f, 1e-45f, -1e-45f, 1.f, 1.5f, 2.f, 8.4e6f, 8.5e6f,
                               2147483648.f, 3e38f, -1e-3f, -0.5f, -8.4e6f, -8.5e6f, -3e38f};
  for (int k = 0; k <= 256; ++k)
    for (float base : {k / 255.f, (k + 0.5f) / 255.f, (k - 0.5f) / 255.f}) {
      values.push_back(base);
      values.push_back(std::nextafter(base, -inf));
      values.push_back(std::nextafter(base, inf));
    }
  while (values.size() % kLanes) values.push_back(0.25f);
  const size_t n = values.size();
  // Each channel reads the list from another place, so that every value lands in every channel.
  std::vector<float> channel[4];
  for (int c = 0; c < 4; ++c)
    for (size_t i = 0; i < n; ++i) channel[c].push_back(values[(i + 97 * c) % n]);
  int wrong = 0;
  for (size_t i = 0; i < n; i += kLanes) {
    uint32_t out[kLanes];
    Pack(&channel[0][i], &channel[1][i], &channel[2][i], &channel[3][i], out);
    for (int l = 0; l < kLanes; ++l) {
      const uint32_t expected = GeneralByte(channel[3][i + l]) << 24 | GeneralByte(channel[0][i + l]) << 16 |
                                GeneralByte(channel[1][i + l]) << 8 | GeneralByte(channel[2][i + l]);
      if (out[l] != expected && wrong++ < 5)
        ADD_FAILURE() << "r " << channel[0][i + l] << " g " << channel[1][i + l] << " b " << channel[2][i + l]
                      << " a " << channel[3][i + l] << ": " << std::hex << out[l] << ", general " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace d3d9sw
