// d3d9_software.h - switches of the software Direct3D 9 device that have no Direct3D name.
#pragma once

#include <cstdint>
#include <vector>

namespace d3d9sw {

// Number of worker threads that rasterize screen tiles, for devices created from now on.
// 0 (the default) means one per processor core; TESSALOON_RASTER_THREADS overrides the default.
// Every thread count produces bit-identical frames.
void SetRasterThreadCount(int count);

// Which of the device's fast paths draws recorded from now on may take. Every fast path gives the
// bytes its general path gives; turning them off is for comparing the two and for finding which
// one is at fault. `spec` is a comma-separated list applied left to right from every fast path
// on: "1" (or nothing) turns every stage on, "0" every stage off, "+stage" and "-stage" one stage,
// the stages being vertex, setup, raster, bounds, shade, sampler, merge and shademerge (so
// "-raster,-merge", or "0,+sampler"). The environment variable TESSALOON_FAST_PATHS sets the
// starting value the same way. Returns false, changing nothing, for a list it does not understand.
bool SetFastPaths(const char* spec);

// How many draws chose each path of the pipeline, and how many pixels (vertices for the vertex
// paths) went through it, since the start or the last ResetPathCounts; process-wide. Names are
// "stage.path", such as "raster.blocks" or "shade.vm".
struct PathCount {
  const char* name;
  uint64_t draws;
  uint64_t pixels;
};
std::vector<PathCount> PathCounts();
void ResetPathCounts();

// Test switch, for tests of callers' error paths; never armed by the device itself. Makes one
// call of `method` fail after `skip` calls of it have gone through normally. Methods that honour
// it: "IDirect3DVertexBuffer9::Lock", "IDirect3DVertexBuffer9::Unlock",
// "IDirect3DIndexBuffer9::Lock", "IDirect3DIndexBuffer9::Unlock" (any buffer of any device).
// A failed Lock returns D3DERR_INVALIDCALL with a null pointer and locks nothing; a failed Unlock
// still releases the lock (a caller cannot retry it) and returns D3DERR_INVALIDCALL. Several
// failures may be armed at once; the switch is process-wide and thread-safe.
void FailCallForTesting(const char* method, int skip = 0);
// Armed failures that have not fired yet.
int PendingTestFailures();
// Disarms every failure not fired yet.
void ClearTestFailures();

}  // namespace d3d9sw
