// no_fast_paths.cpp - the fast paths' entry points where their kernels are not built: every
// processor but x86-64 (simd_target.h). Built instead of the kernels' files.
//
// In: the calls the device makes through its draw plans. Out: preparations and coverage tests
// answer "not covered"; AllowedFastStages is 0 here, so no plan takes a fast path and the
// kernels are never called: reaching one is a fault in the plan, and aborts.
#include <cstdio>
#include <cstdlib>

#include "fast_ps1x.h"
#include "fast_sampler.h"
#include "fast_stages.h"
#include "pixel_merge.h"
#include "texel_merge.h"
#include "triangle_blocks.h"
#include "vertex_kernels.h"

#if defined(__x86_64__)
#error "no_fast_paths.cpp is for processors whose fast paths are not built"
#endif

namespace d3d9sw {
namespace {

[[noreturn]] void Unreachable(const char* kernel) {
  std::fprintf(stderr, "d3d9: %s called, but no fast path is built for this processor\n", kernel);
  std::abort();
}

}  // namespace

std::shared_ptr<const PreparedPixelShader1x> PreparePixelShader1x(const DrawState&) { return nullptr; }
void RunPixelShader1xFast(const PreparedPixelShader1x&, PixelBatch&) { Unreachable("RunPixelShader1xFast"); }
void ShadeAndMergePixelShader1xFast(const PreparedPixelShader1x&, const PreparedMerge&, ShadeBuffer&, uint32_t*,
                                    uint32_t*, int) {
  Unreachable("ShadeAndMergePixelShader1xFast");
}

bool PrepareFastSampler(const SamplerBinding&, LodMode, FastSampler*) { return false; }
void SampleFast(const FastSampler&, const float*, const float*, const float*, int, float*, float*, float*, float*) {
  Unreachable("SampleFast");
}

std::shared_ptr<const PreparedStages> PrepareTextureStagesFast(const DrawState&, bool) { return nullptr; }
void RunTextureStagesFast(const DrawState&, const PreparedStages&, PixelBatch&) { Unreachable("RunTextureStagesFast"); }
int FastTextureStages(const DrawState&, int[kMaxStages]) { return -1; }
bool TextureStagesFastCoverPerPixel(const DrawState&) { return false; }

std::shared_ptr<const PreparedTexelMerge> PrepareTexelMerge(const DrawState&, bool, bool) { return nullptr; }
void ShadeAndMergeTexelFast(const PreparedTexelMerge&, const ShadeBuffer&, uint32_t*, uint32_t*, int) {
  Unreachable("ShadeAndMergeTexelFast");
}

std::shared_ptr<const PreparedMerge> PrepareMergeFast(const DrawState&, bool, bool) { return nullptr; }
void MergePixelsFast(const PreparedMerge&, const ShadeBuffer&, uint32_t*, uint32_t*, int) {
  Unreachable("MergePixelsFast");
}

bool RasterizeTriangleBlocks(const TriangleRecord&, const float*, int, int, int, int, const BlockTarget&) {
  return false;
}

void GatherFloats(const uint8_t*, int, int, float*) { Unreachable("GatherFloats"); }
void ProjectEight(const EightProjection&, const ClipVertex*, ProjectedVertex*) { Unreachable("ProjectEight"); }
void KeepEight(const ClipVertex*, const ProjectedVertex*, UINT, const AttributeUse&, int, float*) {
  Unreachable("KeepEight");
}
uint32_t OrientEight(const ProjectedVertex*, const int32_t[3][8], double[8]) { Unreachable("OrientEight"); }

}  // namespace d3d9sw
