// Meshes for the builder's tests and benchmarks, made here (no outside media).
#pragma once

#include <cstdint>
#include <vector>

#include "tangent/tangent_space.h"

struct STestMesh
{
    std::vector<SVertexFix> vVertices;  // position and texCoord set, everything else default
    std::vector<int> vIndices;
};

// A UV sphere of radius 1 with nRings bands of latitude and nSegments of longitude:
// (nRings + 1) x (nSegments + 1) vertices. The last column repeats the first column's positions
// with u = 1 (a texture seam), and each pole is a whole row of vertices at one position whose
// x and z are zeros of both signs. Triangles wind so that face normals point outward. With bPoleSlivers the zero-area triangle of every quad that
// touches a pole is kept (as a naive grid triangulation makes it); without, it is left out.
STestMesh MakeUvSphere(int nRings, int nSegments, bool bPoleSlivers);

// A small random mesh made to stress exact-position matching: positions drawn from a few values
// (0 and -0 among them, so many vertices coincide), some with NaN coordinates, some vertices used
// by no triangle, random texture coordinates, and some triangles naming a vertex twice.
STestMesh MakeCoincidentMesh(int nVertices, int nTriangles, uint32_t nSeed);
