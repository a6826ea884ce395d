// shader_validator_fuzzer.cpp - feeds arbitrary token streams to the shader validator and runs
// whatever it accepts.
//
// Input: one byte choosing the kind (low bit: 0 vertex, 1 pixel), then the tokens as
// little-endian DWORDs; trailing bytes that do not fill a DWORD are dropped. The tokens are
// copied into a buffer of exactly their size, so a read past the count given is caught by the
// sanitizers. Accepted programs run over a small batch with made-up inputs and constants: the VM
// must neither crash nor hang on anything the validator lets through.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "shader_program.h"

namespace {

struct FlatSampler : d3d9sw::ShaderSampler {
  void Sample(int, const float* u, const float* v, const float*, int count, d3d9sw::LodMode,
              const float*, float* r, float* g, float* b, float* a) override {
    for (int i = 0; i < count; ++i) {
      r[i] = u[i];
      g[i] = v[i];
      b[i] = 0.5f;
      a[i] = 1.0f;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = (data[0] & 1) ? d3d9sw::ShaderKind::Pixel : d3d9sw::ShaderKind::Vertex;
  const size_t count = (size - 1) / 4;
  std::unique_ptr<DWORD[]> tokens(new DWORD[count ? count : 1]);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 1 + 4 * i;
    tokens[i] = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
  }
  std::string error;
  auto program = d3d9sw::DecodeShader(kind, count ? tokens.get() : nullptr, count, &error);
  if (!program) return 0;
  (void)d3d9sw::ShaderTokens(*program);
  (void)d3d9sw::VertexInputBindings(*program);

  static float f[256][4];
  static int ints[16][4];
  static BOOL bools[16];
  static float bump[8][6];
  for (int n = 0; n < 256; ++n)
    for (int c = 0; c < 4; ++c) f[n][c] = static_cast<float>((n * 7 + c) % 13) * 0.25f - 1.0f;
  for (int n = 0; n < 16; ++n) {
    ints[n][0] = n % 5;
    ints[n][1] = n % 3;
    ints[n][2] = 1;
    ints[n][3] = 0;
    bools[n] = n & 1;
  }
  d3d9sw::ShaderConstants k{f, 256, ints, 16, bools, 16};
  k.bumpEnv = bump;
  k.bumpEnvCount = 8;
  if (kind == d3d9sw::ShaderKind::Vertex) {
    auto batch = std::make_unique<d3d9sw::VertexBatch>();
    batch->count = 5;
    for (int r = 0; r < d3d9sw::kMaxVertexInputs; ++r)
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < d3d9sw::kVertexBatch; ++i) batch->in[r][c][i] = 0.1f * (i + r - c);
    d3d9sw::RunVertexShader(*program, k, *batch);
  } else {
    auto batch = std::make_unique<d3d9sw::PixelBatch>();
    batch->count = 8;
    for (int s = 0; s < 8; ++s)
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < d3d9sw::kPixelBatch; ++i) batch->tex[s][c][i] = 0.05f * (i - s + c);
    FlatSampler sampler;
    d3d9sw::RunPixelShader(*program, k, sampler, *batch);
  }
  return 0;
}
