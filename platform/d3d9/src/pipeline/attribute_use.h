// attribute_use.h - which interpolated attributes a draw's pixel stage can read.
//
// In: a DrawState (pixel shader or texture stages, bound textures). Out: the attribute numbers
// (kAttrColor0 + c, kAttrColor1 + c, kAttrTex0 + 4 set + c) whose values can reach a pixel's
// colour. Triangle setup solves planes only for these and the tile loops interpolate only these;
// the others are left as they are in the pixel batch. The answer errs on the side of reading:
// an attribute that might be read is listed.
#pragma once

#include <cstdint>

#include "draw_state.h"

namespace d3d9sw {

struct AttributeUse {
  int count = 0;
  uint8_t index[kMaxAttributes];  // ascending
  bool position = false;  // the pixel position and facing (vPos, vFace) are read
  // Each pixel's colour depends on its own inputs alone (no derivatives, on a fast path that
  // treats lanes apart): pixels need not come in whole quads.
  bool perPixel = false;
};

AttributeUse UsedAttributes(const DrawState& state);

}  // namespace d3d9sw
