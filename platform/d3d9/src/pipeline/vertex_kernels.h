// vertex_kernels.h - the vertex side's eight-lane kernels: vertex fetch by gathers, the
// projection of clip-space vertices, the records the renderer keeps of them, and the orientation
// of triangle-list triangles.
//
// In: what the scalar code beside them reads (vertex_processing.cpp, primitive_assembly.cpp).
// Out: the same bytes, eight vertices or triangles at a time. They use x86-64 instructions and are
// built only there (vertex_kernels_x86.cpp); the draw plan's fastVertex choice (job.fastPaths,
// AssemblyParams::fastPaths) is the only way to them, and no plan makes it on other processors.
#pragma once

#include <cstdint>

#include "attribute_use.h"
#include "primitive_assembly.h"
#include "vertex_processing.h"

namespace d3d9sw {

// out[i] = the float at p + i * stride, i < count (count <= kVertexBatch).
void GatherFloats(const uint8_t* p, int stride, int count, float* out);

// What the projection of a clip-space vertex reads: the guard band (in normalised device units),
// the fixed planes in force (no user plane), and the viewport mapping.
struct EightProjection {
  float guardLeft, guardRight, guardTop, guardBottom;
  uint32_t planes;
  float minW;         // vertices with w below this are outside
  float screenLimit;  // positions at or beyond this many pixels are off screen
  float x, y, halfW, halfH;
  float minZ, depthRange;  // MinZ and MaxZ - MinZ
};

// Viewing::Project (primitive_assembly.cpp) for v[0 .. 8): the same codes and positions.
void ProjectEight(const EightProjection& p, const ClipVertex* v, ProjectedVertex* out);

// The kept records of vertices[0 .. count) whose code in `out` is 0: the screen position, then
// the attributes `use` lists, `stride` floats a record from keptOut. Nothing outside the count
// records is written.
void KeepEight(const ClipVertex* vertices, const ProjectedVertex* out, UINT count, const AttributeUse& use,
               int stride, float* keptOut);

// Twice the signed screen area of eight triangles, whose vertices are projected[at[0][l]],
// projected[at[1][l]] and projected[at[2][l]], in double with the expressions of
// Assembler::ProjectedTriangle in its order. Returns the lanes with a vertex whose code is not 0.
uint32_t OrientEight(const ProjectedVertex* projected, const int32_t at[3][8], double area[8]);

}  // namespace d3d9sw
