// vm_fixture.h - decodes hand-built streams and runs them over small batches for the VM tests.
//
// In: token streams, constant values and batch inputs set by each test. Out: the batch after the
// run. The fake sampler stands for a known texture: it returns the coordinates it was given as
// the colour (r = u, g = v, b = w) and the stage number / 8 as alpha, and remembers each call.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "shader_program.h"
#include "token_stream.h"

namespace shader_test {

struct Constants {
  float f[256][4] = {};
  int i[16][4] = {};
  BOOL b[16] = {};
  float bump[8][6] = {};
  d3d9sw::ShaderConstants View(int fCount = 256) const {
    d3d9sw::ShaderConstants k{f, fCount, i, 16, b, 16};
    k.bumpEnv = bump;
    k.bumpEnvCount = 8;
    return k;
  }
  void Set(int n, float x, float y, float z, float w) {
    f[n][0] = x;
    f[n][1] = y;
    f[n][2] = z;
    f[n][3] = w;
  }
};

inline std::shared_ptr<const d3d9sw::ShaderProgram> MustDecode(d3d9sw::ShaderKind kind,
                                                               const std::vector<DWORD>& t) {
  std::string error;
  auto p = d3d9sw::DecodeShader(kind, t.data(), t.size(), &error);
  EXPECT_TRUE(p) << error;
  return p;
}

struct FakeSampler : d3d9sw::ShaderSampler {
  struct Call {
    int stage;
    d3d9sw::LodMode mode;
    std::vector<float> u, v, w, lod;
  };
  std::vector<Call> calls;
  void Sample(int sampler, const float* u, const float* v, const float* w, int count,
              d3d9sw::LodMode mode, const float* lod, float* r, float* g, float* b,
              float* a) override {
    Call c{sampler, mode, {u, u + count}, {v, v + count}, {w, w + count}, {}};
    if (lod) c.lod.assign(lod, lod + count);
    calls.push_back(c);
    for (int i = 0; i < count; ++i) {
      r[i] = u[i];
      g[i] = v[i];
      b[i] = w[i];
      a[i] = static_cast<float>(sampler) / 8.0f;
    }
  }
};

struct Vec4 {
  float x, y, z, w;
};

// Writes v into one lane of a batch register held as four component arrays.
template <size_t N>
void SetLane(float (&components)[4][N], int lane, Vec4 v) {
  components[0][lane] = v.x;
  components[1][lane] = v.y;
  components[2][lane] = v.z;
  components[3][lane] = v.w;
}

}  // namespace shader_test
