// d3d9_software.h - switches of the software Direct3D 9 device that have no Direct3D name.
#pragma once

namespace d3d9sw {

// Number of worker threads that rasterize screen tiles, for devices created from now on.
// 0 (the default) means one per processor core; TESSALOON_RASTER_THREADS overrides the default.
// Every thread count produces bit-identical frames.
void SetRasterThreadCount(int count);

}  // namespace d3d9sw
