// d3d9_software.h - switches of the software Direct3D 9 device that have no Direct3D name.
#pragma once

namespace d3d9sw {

// Number of worker threads that rasterize screen tiles, for devices created from now on.
// 0 (the default) means one per processor core; TESSALOON_RASTER_THREADS overrides the default.
// Every thread count produces bit-identical frames.
void SetRasterThreadCount(int count);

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
