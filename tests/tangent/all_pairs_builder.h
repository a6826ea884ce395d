// The builder in its plain form, kept as the oracle that the fast builder must match bit for bit.
//
// SmoothSharedPositionsAllPairs compares every vertex with every vertex (n^2 pairs, each vertex
// with itself included), exactly as the smoothing pass is defined; ComputeTangentSpaceAllPairs is
// the whole build with that pass, appending to g_vTriangles and to the vertices' `triangles`
// lists one entry at a time, with no presizing.
#pragma once

#include <vector>

#include "tangent/tangent_space.h"

void SmoothSharedPositionsAllPairs(std::vector<SVertexFix>& vVertices);

// Same contract as ComputeTangentSpace.
bool ComputeTangentSpaceAllPairs(std::vector<SVertexFix>& vVertices, std::vector<int> vIndices);
