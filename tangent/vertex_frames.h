// Internal to the builder: the five vertex passes done as one stage.
//
// In: vertices whose `triangles` lists name records of g_vTriangles. Out: every vertex's final
// normal, tangent and binormal, bit for bit what AverageVertexNormals, AverageVertexTangents,
// AverageVertexBinormals, SmoothSharedPositions and OrthogonalizeFrames leave when run in turn.
#pragma once

#include <vector>

#include "tangent/tangent_space.h"

void BuildVertexFrames(std::vector<SVertexFix>& vVertices);
