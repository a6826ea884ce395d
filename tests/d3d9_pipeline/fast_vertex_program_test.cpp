// Straight-line vertex programs run by FastVertexProgram give the VM's bits: each program of the
// table runs over the same random batch both ways (a full batch and a short one) and every
// output must match to the bit. Programs with what the fast path leaves to the VM (address
// register, flow control, saturate) must not be prepared. And vertex processing as a whole
// (the gathered fetch included) gives the same vertices with the fast paths as without.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <d3d9.h>
#include <d3dx9shader.h>

#include "pipeline/fast_paths.h"
#include "pipeline/fast_vertex_program.h"
#include "pipeline/vertex_processing.h"
#include "pipeline_test_support.h"
#include "shader/decoded_program.h"

namespace d3d9sw {
namespace {

struct Case {
  const char* name;
  const char* source;
  bool fast;  // whether the fast path takes it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The demo's globe shader, as its media holds it.
constexpr const char* kGlobe =
    "vs_1_1\n dcl_position v0\n dcl_normal v1\n dcl_texcoord0 v2\n dcl_texcoord1 v3\n dcl_texcoord2 v4\n"
    " dcl_texcoord3 v5\n def c10, -0.7986, 0.4494, -0.3994, 0.0\n def c11, 0.5, 0.5, 0.5, 0.5\n"
    " def c12, 1.0, 1.0, 1.0, 1.0\n dp4 r0.x, v0, c0\n dp4 r0.y, v0, c1\n dp4 r0.z, v0, c2\n dp4 r0.w, v0, c3\n"
    " dp4 oPos.x, r0, c4\n dp4 oPos.y, r0, c5\n dp4 oPos.z, r0, c6\n dp4 oPos.w, r0, c7\n"
    " m3x3 r1.xyz, v3, c0\n m3x3 r2.xyz, v4, c0\n m3x3 r3.xyz, v5, c0\n add r4.xyz, c8, -r0\n"
    " mov oT1.x, r1.x\n mov oT1.y, r2.x\n mov oT1.z, r3.x\n mov oT1.w, r4.x\n"
    " mov oT2.x, r1.y\n mov oT2.y, r2.y\n mov oT2.z, r3.y\n mov oT2.w, r4.y\n"
    " mov oT3.x, r1.z\n mov oT3.y, r2.z\n mov oT3.z, r3.z\n mov oT3.w, r4.z\n"
    " dp3 r5.x, r1, c10\n dp3 r5.y, r2, c10\n dp3 r5.z, r3, c10\n mad oD1.xyz, r5, c11, c11\n"
    " mov oD1.w, c12.w\n mov oT0, v2\n mov oD0, c12\n";

const Case kCases[] = {
    {"Globe", kGlobe, true},
    {"EveryOperation",
     "vs_1_1\n dcl_position v0\n dcl_normal v1\n dcl_color v2\n mov r10, v1\n mov r11, v2\n"
     " add r0, v0, r10\n sub r1, v0.wzyx, -r10\n mul r2, r0, c3\n mad r3, r1, r2.yzxw, -c2\n"
     " min r4, r3, v2\n max r5, r3.zzzz, v1\n slt r6, v0, r10\n sge r7, v0, r10.x\n"
     " rcp r8, v1.y\n rsq r9.xw, -v2.z\n mov oPos, r0\n mov oD0, r6\n mov oD1, r7\n mov oT0, r8\n"
     " mov oT1, r9\n dp3 r10.yz, r3, r5\n dp4 r11.w, r4, -r5\n mov oT2, r10\n mov oT3, r11\n"
     " mov oT4, r2\n mov oT5, r4\n mov oT6, r5\n mov oT7, r3\n",
     true},
    {"DestinationReadBySource",  // results formed apart, then written
     "vs_1_1\n dcl_position v0\n dcl_normal v1\n mov r0, v0\n add r0, r0.yzwx, v1\n mad r0.xz, r0.zzxx, r0, r0.y\n"
     " dp4 r0.yw, r0, r0.wzyx\n mov oPos, r0\n mov oFog, r0.z\n mov oPts, -r0.y\n mov oT0, r0.xxyy\n",
     true},
    {"UnwrittenTemporaryReadsZero",
     "vs_1_1\n dcl_position v0\n add oPos, v0, r3\n mul oT0, r2, c1\n",
     true},
    {"Vs20Arithmetic",
     "vs_2_0\n dcl_position v0\n dcl_texcoord v1\n def c20, 0, 2, -1, 0.5\n"
     " mul r0, v0, c20\n rcp r1.x, r0.x\n rcp r1.y, r0.y\n rsq r1.zw, r0.z\n mov oPos, r1\n mov oT0, v1\n",
     true},
    {"AddressRegister",
     "vs_1_1\n dcl_position v0\n mov a0.x, v0.x\n mov oPos, c[a0.x + 2]\n", false},
    {"Loop",
     "vs_2_0\n dcl_position v0\n defi i0, 3, 0, 1, 0\n mov r0, v0\n loop aL, i0\n add r0, r0, c1\n endloop\n"
     " mov oPos, r0\n",
     false},
    {"Saturate", "vs_2_0\n dcl_position v0\n mov_sat oPos, v0\n", false},
    {"Exp", "vs_1_1\n dcl_position v0\n exp oPos, v0.x\n", false},
};

class FastVertexProgramTest : public ::testing::TestWithParam<Case> {};

void FillInputs(VertexBatch& b, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-2.f, 2.f);
  for (auto& reg : b.in)
    for (auto& component : reg)
      for (float& v : component) {
        const uint32_t pick = rng() % 16;
        v = pick == 0 ? 0.f : pick == 1 ? -0.f : unit(rng);
      }
  for (auto& c : b.pos) std::fill(std::begin(c), std::end(c), 0.f);
  for (auto& k : b.color)
    for (auto& c : k) std::fill(std::begin(c), std::end(c), 1.f);
  for (auto& t : b.tex)
    for (auto& c : t) std::fill(std::begin(c), std::end(c), 0.f);
  std::fill(std::begin(b.fog), std::end(b.fog), 1.f);
  std::fill(std::begin(b.pointSize), std::end(b.pointSize), 1.f);
}

TEST_P(FastVertexProgramTest, GivesTheVmsBits) {
  const Case& c = GetParam();
  auto program = AssembleVertexShader(c.source);
  ASSERT_TRUE(program);
  float constants[16][4];
  std::mt19937 rng(5);
  for (auto& row : constants)
    for (float& v : row) v = (float)(int)(rng() % 9) * 0.25f - 1.f;
  const ShaderConstants k{constants, 16, nullptr, 0, nullptr, 0};
  if (AllowedFastStages() != kAllFastStages) GTEST_SKIP() << "the fast paths are off (no AVX2)";
  std::unique_ptr<FastVertexProgram> fast = FastVertexProgram::Prepare(*program, k);
  if (!c.fast) {
    EXPECT_EQ(fast, nullptr) << "the fast path should leave this program to the VM";
    return;
  }
  ASSERT_NE(fast, nullptr) << "the fast path should take this program";
  auto viaVm = std::make_unique<VertexBatch>(), viaFast = std::make_unique<VertexBatch>();
  for (int count : {kVertexBatch, 37, kVertexBatch}) {  // the last run reuses the bound operands
    FillInputs(*viaVm, (uint32_t)count);
    FillInputs(*viaFast, (uint32_t)count);
    viaVm->count = viaFast->count = count;
    RunVertexShader(*program, k, *viaVm);
    fast->Run(*viaFast);
    EXPECT_EQ(std::memcmp(viaVm->pos, viaFast->pos, sizeof viaVm->pos), 0) << "positions, " << count;
    EXPECT_EQ(std::memcmp(viaVm->color, viaFast->color, sizeof viaVm->color), 0) << "colours, " << count;
    EXPECT_EQ(std::memcmp(viaVm->tex, viaFast->tex, sizeof viaVm->tex), 0) << "texture coordinates, " << count;
    EXPECT_EQ(std::memcmp(viaVm->fog, viaFast->fog, sizeof viaVm->fog), 0) << "fog, " << count;
    EXPECT_EQ(std::memcmp(viaVm->pointSize, viaFast->pointSize, sizeof viaVm->pointSize), 0) << "point size, " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FastVertexProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Elements at odd offsets in a stream of odd stride, a range of several batches ending in a
// short one, the last vertex ending exactly at the stream's end.
std::vector<ClipVertex> ProcessOddStream(bool fast) {
  constexpr UINT kStride = 23, kCount = 150;
  std::vector<uint8_t> bytes(kStride * kCount);
  std::mt19937 rng(8);
  for (uint8_t& b : bytes) b = (uint8_t)(rng() % 64);  // small exponents: ordinary floats
  VertexJob job;
  job.elements = {{0, 1, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                  {0, 15, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}};
  job.streams[0] = {bytes.data(), bytes.size(), kStride};
  job.shader = AssembleVertexShader("vs_1_1\n dcl_position v0\n dcl_texcoord v1\n mov r0, v0\n mov oPos, r0\n mad oT0, v1, c0, r0\n");
  float constants[1][4] = {{0.5f, -2.f, 3.f, 1.f}};
  job.constants = {constants, 1, nullptr, 0, nullptr, 0};
  SetFastPaths(fast ? "1" : "0");
  std::vector<ClipVertex> out(kCount - 3);
  ProcessVertices(job, 1, 2, kCount - 3, out.data());
  SetFastPaths("1");
  return out;
}

TEST(FastVertexProcessing, SameVerticesWithAndWithoutTheFastPaths) {
  const std::vector<ClipVertex> general = ProcessOddStream(false), fast = ProcessOddStream(true);
  ASSERT_EQ(general.size(), fast.size());
  for (size_t i = 0; i < general.size(); ++i) {
    EXPECT_EQ(std::memcmp(general[i].pos, fast[i].pos, sizeof general[i].pos), 0) << "vertex " << i;
    EXPECT_EQ(std::memcmp(general[i].attr, fast[i].attr, sizeof general[i].attr), 0) << "vertex " << i;
  }
}

}  // namespace
}  // namespace d3d9sw
