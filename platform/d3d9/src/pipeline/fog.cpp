// fog.cpp - fog factors and the fog blend.
#include "fog.h"

#include <cmath>
#include <cstring>

namespace d3d9sw {
namespace {

// Maps NaN to 0 because each comparison with NaN is false, so the outer test takes the 0 branch.
float Sat(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }  // NaN -> 0

// Render states keep float values as their bit pattern in a DWORD, and memcpy reinterprets those
// bits without aliasing the types.
float FloatState(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

float FogFactor(DWORD formula, float distance, float start, float end, float density) {
  switch (formula) {
    case D3DFOG_LINEAR:
      // When start equals end, the linear formula would divide by zero, so this becomes a step:
      // full visibility (1) below end and full fog (0) from end on.
      if (end == start) return distance < end ? 1.f : 0.f;
      return Sat((end - distance) / (end - start));
    case D3DFOG_EXP: return Sat(std::exp(-distance * density));
    case D3DFOG_EXP2: {
      float d = distance * density;
      return Sat(std::exp(-d * d));
    }
    default: return 1.f;
  }
}

void ApplyFog(const DrawState& state, PixelBatch& batch, const float* z) {
  const DWORD* rs = state.rs;
  const DWORD color = rs[D3DRS_FOGCOLOR];
  const float fog[3] = {((color >> 16) & 255) / 255.f, ((color >> 8) & 255) / 255.f,
                        (color & 255) / 255.f};
  const float start = FloatState(rs[D3DRS_FOGSTART]), end = FloatState(rs[D3DRS_FOGEND]);
  const float density = FloatState(rs[D3DRS_FOGDENSITY]);
  for (int i = 0; i < batch.count; ++i) {
    // Table fog recomputes the factor from each pixel's depth; vertex fog reads the factor carried
    // in specular alpha (color[1][3]).
    float f = state.fogMode == DrawState::kFogTable
                  ? FogFactor(rs[D3DRS_FOGTABLEMODE], z[i], start, end, density)
                  : Sat(batch.color[1][3][i]);
    for (int c = 0; c < 3; ++c) {
      // Saturated first, so the blend stays between the pixel and the fog colour. For example, f =
      // 0.25, v = 1 and fog 0 give 0.25.
      float v = Sat(batch.outColor[0][c][i]);
      batch.outColor[0][c][i] = f * v + (1.f - f) * fog[c];
    }
  }
}

}  // namespace d3d9sw
