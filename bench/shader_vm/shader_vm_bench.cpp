// shader_vm_bench.cpp - throughput of the shader VM on one batch stream per thread.
//
// Vertices per second for a 20-instruction vs_1_1 shader (with the same arithmetic written
// directly in C++ as the baseline), and pixels per second for the bump-reflection pixel shader
// in its ps 1.1 (texm3x3vspec) and ps 2.0 forms, with a nearest-texel sampler over small
// textures so that the figure is mostly the VM's own work. Each benchmark runs at one thread and
// at one thread per core; threads share nothing but the decoded program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sample_shaders.h"
#include "shader_program.h"

namespace {

using namespace shader_test;

std::shared_ptr<const d3d9sw::ShaderProgram> Decode(d3d9sw::ShaderKind kind,
                                                    const std::vector<DWORD>& t) {
  return d3d9sw::DecodeShader(kind, t.data(), t.size(), nullptr);
}

struct DemoConstants {
  float f[256][4] = {};
  int i[16][4] = {};
  BOOL b[16] = {};
  DemoConstants() {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 4; ++c) f[r][c] = (r % 4 == c) ? 1.0f : 0.01f * static_cast<float>(r + c);
    f[8][2] = -6.0f;
  }
  d3d9sw::ShaderConstants View() const { return {f, 256, i, 16, b, 16}; }
};

void FillVertices(d3d9sw::VertexBatch& batch) {
  batch.count = d3d9sw::kVertexBatch;
  for (int r = 0; r < d3d9sw::kMaxVertexInputs; ++r)
    for (int c = 0; c < 4; ++c)
      for (int v = 0; v < d3d9sw::kVertexBatch; ++v)
        batch.in[r][c][v] = std::sin(0.1f * static_cast<float>(v + 7 * r + 3 * c));
}

void BM_VertexShader20Instructions(benchmark::State& state) {
  auto program = Decode(d3d9sw::ShaderKind::Vertex, TangentFrameVs11());
  DemoConstants k;
  auto batch = std::make_unique<d3d9sw::VertexBatch>();
  FillVertices(*batch);
  const d3d9sw::ShaderConstants view = k.View();
  for (auto _ : state) {
    d3d9sw::RunVertexShader(*program, view, *batch);
    benchmark::DoNotOptimize(batch->pos[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * d3d9sw::kVertexBatch);
}
BENCHMARK(BM_VertexShader20Instructions)->Threads(1)->ThreadPerCpu();

// The same shader's arithmetic written out in C++ over the same arrays: the speed to compare to.
void BM_VertexNativeBaseline(benchmark::State& state) {
  DemoConstants k;
  auto batch = std::make_unique<d3d9sw::VertexBatch>();
  FillVertices(*batch);
  constexpr int n = d3d9sw::kVertexBatch;
  for (auto _ : state) {
    auto& b = *batch;
    float w[4][n], t1[3][n], t2[3][n], e[3][n];
    for (int r = 0; r < 4; ++r)
      for (int v = 0; v < n; ++v)
        w[r][v] = b.in[0][0][v] * k.f[r][0] + b.in[0][1][v] * k.f[r][1] + b.in[0][2][v] * k.f[r][2] +
                  b.in[0][3][v] * k.f[r][3];
    for (int r = 0; r < 4; ++r)
      for (int v = 0; v < n; ++v)
        b.pos[r][v] = w[0][v] * k.f[4 + r][0] + w[1][v] * k.f[4 + r][1] + w[2][v] * k.f[4 + r][2] +
                      w[3][v] * k.f[4 + r][3];
    for (int r = 0; r < 3; ++r)
      for (int v = 0; v < n; ++v) {
        t1[r][v] = b.in[8][0][v] * k.f[r][0] + b.in[8][1][v] * k.f[r][1] + b.in[8][2][v] * k.f[r][2];
        t2[r][v] = b.in[9][0][v] * k.f[r][0] + b.in[9][1][v] * k.f[r][1] + b.in[9][2][v] * k.f[r][2];
      }
    for (int r = 0; r < 3; ++r)
      for (int v = 0; v < n; ++v) e[r][v] = k.f[8][r] - w[r][v];
    for (int v = 0; v < n; ++v) {
      const float inv = 1.0f / std::sqrt(e[0][v] * e[0][v] + e[1][v] * e[1][v] + e[2][v] * e[2][v]);
      for (int r = 0; r < 3; ++r) {
        b.tex[1][r][v] = e[r][v] * inv;
        b.tex[2][r][v] = t1[r][v];
      }
      b.tex[0][0][v] = b.in[7][0][v];
      b.tex[0][1][v] = b.in[7][1][v];
    }
    benchmark::DoNotOptimize(b.pos[0][0]);
    benchmark::DoNotOptimize(t2[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VertexNativeBaseline)->Threads(1)->ThreadPerCpu();

// Nearest-texel lookups in a 64 x 64 texture per stage; cube directions pick a face by their
// major axis. Cheap on purpose: the benchmark is about the VM, not about filtering.
struct NearestSampler : d3d9sw::ShaderSampler {
  static constexpr int kSize = 64;
  std::vector<float> texels = std::vector<float>(kSize * kSize * 4);
  NearestSampler() {
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<float>((i * 37) % 255) / 255.0f;
  }
  void Sample(int sampler, const float* u, const float* v, const float* w, int count,
              d3d9sw::LodMode, const float*, float* r, float* g, float* b, float* a) override {
    for (int i = 0; i < count; ++i) {
      float s = u[i], t = v[i];
      if (sampler == 3) {  // cube: project onto the major axis
        const float ax = std::fabs(u[i]), ay = std::fabs(v[i]), az = std::fabs(w[i]);
        const float m = std::fmax(ax, std::fmax(ay, az));
        const float inv = m > 0.0f ? 0.5f / m : 0.0f;
        s = (ax >= ay && ax >= az ? v[i] : u[i]) * inv + 0.5f;
        t = (az >= ax && az >= ay ? v[i] : w[i]) * inv + 0.5f;
      }
      const int x = static_cast<int>(s * kSize) & (kSize - 1);
      const int y = static_cast<int>(t * kSize) & (kSize - 1);
      const float* p = &texels[(y * kSize + x) * 4];
      r[i] = p[0];
      g[i] = p[1];
      b[i] = p[2];
      a[i] = p[3];
    }
  }
};

void FillPixels(d3d9sw::PixelBatch& batch) {
  batch.count = d3d9sw::kPixelBatch;
  for (int i = 0; i < d3d9sw::kPixelBatch; ++i) {
    const float x = static_cast<float>(i % 8) / 8.0f, y = static_cast<float>(i / 8) / 8.0f;
    const float tc[4][4] = {{x, y, 0, 1}, {1, 0.1f, 0, 0.3f}, {0, 1, 0.1f, -0.2f}, {0.1f, 0, 1, 0.9f}};
    for (int s = 0; s < 4; ++s)
      for (int c = 0; c < 4; ++c) batch.tex[s][c][i] = tc[s][c];
  }
}

void RunPixelBench(benchmark::State& state, const std::vector<DWORD>& tokens) {
  auto program = Decode(d3d9sw::ShaderKind::Pixel, tokens);
  float f[224][4] = {};
  int ints[16][4] = {};
  BOOL bools[16] = {};
  const d3d9sw::ShaderConstants k{f, 224, ints, 16, bools, 16};
  NearestSampler sampler;
  auto batch = std::make_unique<d3d9sw::PixelBatch>();
  FillPixels(*batch);
  for (auto _ : state) {
    d3d9sw::RunPixelShader(*program, k, sampler, *batch);
    benchmark::DoNotOptimize(batch->outColor[0][0][0]);
  }
  state.SetItemsProcessed(state.iterations() * d3d9sw::kPixelBatch);
}

void BM_PixelShaderTexm3x3Vspec(benchmark::State& state) { RunPixelBench(state, BumpReflectPs11()); }
BENCHMARK(BM_PixelShaderTexm3x3Vspec)->Threads(1)->ThreadPerCpu();

void BM_PixelShaderEquivalentPs20(benchmark::State& state) { RunPixelBench(state, BumpReflectPs20()); }
BENCHMARK(BM_PixelShaderEquivalentPs20)->Threads(1)->ThreadPerCpu();

// The sampler alone, for the same two lookups per pixel: what the VM adds on top of it.
void BM_PixelSamplerOnly(benchmark::State& state) {
  NearestSampler sampler;
  auto batch = std::make_unique<d3d9sw::PixelBatch>();
  FillPixels(*batch);
  float out[4][d3d9sw::kPixelBatch];
  const auto& t = batch->tex;
  for (auto _ : state) {
    sampler.Sample(0, t[0][0], t[0][1], t[0][2], d3d9sw::kPixelBatch, d3d9sw::LodMode::Derivatives,
                   nullptr, out[0], out[1], out[2], out[3]);
    sampler.Sample(3, t[1][0], t[2][0], t[3][0], d3d9sw::kPixelBatch, d3d9sw::LodMode::Derivatives,
                   nullptr, out[0], out[1], out[2], out[3]);
    benchmark::DoNotOptimize(out[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * d3d9sw::kPixelBatch);
}
BENCHMARK(BM_PixelSamplerOnly)->Threads(1);

}  // namespace

BENCHMARK_MAIN();
