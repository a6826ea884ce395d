// primitive_assembly.h - from processed vertices to primitives for the renderer.
//
// In: clip-space vertices, the indices that form primitives of a type, the draw's state and
// viewport. Out: triangles, lines and points handed to the Renderer, after culling, clipping
// against the user clip planes, the near and far planes (and, for x and y, a guard band far outside the viewport so
// that screen coordinates stay in the rasterizer's fixed-point range), perspective division and
// the viewport mapping. Primitives with NaN or infinite coordinates are dropped.
#pragma once

#include <cstdint>

#include <d3d9.h>

#include "renderer.h"
#include "vertex_processing.h"

namespace d3d9sw {

struct AssemblyParams {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  const ClipVertex* vertices;  // vertices[index - indexBias]
  UINT vertexCount;            // valid entries of vertices; other indices drop their primitive
  const void* indices;         // null: sequential, starting at `firstIndex`
  bool indices32;
  UINT firstIndex;             // first index (or first vertex when sequential)
  INT indexBias;               // subtracted from each index to find its vertex
  bool pretransformed;
  D3DVIEWPORT9 viewport;
  // User clip planes in force, in clip space: a point p is kept where dot(plane, p) >= 0.
  float userPlanes[6][4] = {};
  int userPlaneCount = 0;
};

// Returns the number of vertices `count` primitives of `type` use (0 for an unknown type).
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count);

void AssemblePrimitives(const AssemblyParams& params, const DrawState* state, Renderer& renderer);

}  // namespace d3d9sw
