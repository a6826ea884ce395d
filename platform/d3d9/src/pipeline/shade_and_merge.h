// shade_and_merge.h - the pixel pipeline after the rasterizer, by the paths of a draw's plan.
//
// In: a ShadeBuffer of rasterized pixels (quads, or loose pixels where the plan allows), the
// state and its plan, the target's buffers. Out: the pixels shaded (stage cascade, 1.x program or
// VM), fogged, converted to sRGB and tested late where the state asks, and merged; or shaded
// and merged in one pass where the plan chose one. The buffer comes back empty. Each call adds
// the pixels to the counts of the paths they took, on this thread until PublishPathPixels.
#pragma once

#include <cstdint>

#include "draw_plan.h"
#include "raster_records.h"

namespace d3d9sw {

void ShadeAndMerge(const DrawState& st, const DrawPlan& plan, ShadeBuffer& sb, uint32_t* color, uint32_t* depth,
                   int width, bool colorHasAlpha);

// Adds the pixels counted on this thread to the process-wide path counts.
void PublishPathPixels();

}  // namespace d3d9sw
