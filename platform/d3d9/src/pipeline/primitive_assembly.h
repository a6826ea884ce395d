// primitive_assembly.h - from processed vertices to primitives for the renderer.
//
// In: clip-space vertices, the indices that form primitives of a type, the draw's state and
// viewport. Out: triangles, lines and points handed to the Renderer, after culling, clipping
// against the user clip planes, the near and far planes (and, for x and y, a guard band far outside the viewport so
// that screen coordinates stay in the rasterizer's fixed-point range), perspective division and
// the viewport mapping. Primitives with NaN or infinite coordinates are dropped.
//
// What a primitive needs of each vertex (its outcode and, when it needs no clipping, its screen
// position and the record the renderer keeps of it) is found once per vertex by
// ProjectVertices, before assembly, rather than again in every primitive that shares the vertex.
#pragma once

#include <cstdint>

#include <d3d9.h>

#include "renderer.h"
#include "vertex_processing.h"

namespace d3d9sw {

// A vertex as assembly sees it before building primitives.
struct ProjectedVertex {
  ScreenPosition screen;  // valid when `code` is 0
  // 0: inside every plane, with a screen position in the rasterizer's range; otherwise
  // primitives using the vertex take the clipping path, which drops or clips them.
  uint32_t code;
};

struct AssemblyParams {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  const ClipVertex* vertices;  // vertices[index - indexBias]
  const ProjectedVertex* projected;  // projected[index - indexBias], from ProjectVertices
  // The vertices as the renderer keeps them (Renderer::AddTriangle), where their code is 0:
  // packedStride floats from kept + (index - indexBias) * packedStride, from ProjectVertices,
  // in the renderer's Renderer::KeptVertexStorage: triangles refer to it when it stays until
  // Flush (keptStays), and copy their vertices from it otherwise.
  const AttributeUse* keptAttributes;  // Renderer::KeptAttributes of the draw's state
  float* kept;
  bool keptStays;
  int packedStride;  // 4 + keptAttributes->count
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
  // The draw plan's choice: project, keep and assemble eight vertices at a time.
  bool fastPaths = false;
};

// Returns the number of vertices `count` primitives of `type` use (0 for an unknown type).
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count);

// Fills out[i], and keptOut[i * params.packedStride ..] where out[i].code is 0, for
// vertices[i], i < count, as assembly with `params` and `state` needs them. Each vertex is
// projected on its own, so a range split into parts (on several threads) gives the same
// results as the whole.
void ProjectVertices(const AssemblyParams& params, const DrawState* state,
                     const ClipVertex* vertices, UINT count, ProjectedVertex* out, float* keptOut);

void AssemblePrimitives(const AssemblyParams& params, const DrawState* state, Renderer& renderer);

}  // namespace d3d9sw
