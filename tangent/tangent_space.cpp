// The builder's driver: checks the index list, turns every triangle into a record of
// g_vTriangles, tells each vertex which records use it, then runs the five vertex passes (as one
// combined stage, vertex_frames.h).
#include "tangent/tangent_space.h"

#include "tangent/vertex_frames.h"

std::vector<STriangleFix> g_vTriangles;

namespace
{
constexpr size_t g_nCornersPerTriangle = 3;

bool IsValidIndexList(const std::vector<int>& vIndices, size_t nVertices)
{
    if (vIndices.size() % g_nCornersPerTriangle != 0)
        return false;
    for (const int nIndex : vIndices)
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= nVertices)
            return false;
    return true;
}

// Sizes every vertex's `triangles` list to its final length up front, so each list is allocated
// once instead of growing by doubling (a large mesh has a million of these small lists).
void ReserveTriangleLists(std::vector<SVertexFix>& vVertices, const std::vector<int>& vIndices)
{
    std::vector<int> vUseCount(vVertices.size(), 0);
    for (const int nIndex : vIndices)
        ++vUseCount[nIndex];
    for (size_t i = 0; i < vVertices.size(); ++i)
    {
        vVertices[i].triangles.clear();
        vVertices[i].triangles.reserve(vUseCount[i]);
    }
}
}

bool ComputeTangentSpace(std::vector<SVertexFix>& vVertices, std::vector<int> vIndices)
{
    if (!IsValidIndexList(vIndices, vVertices.size()))
        return false;

    // Each build starts from an empty list: rebuilding after every device reset must not make
    // it grow without bound.
    g_vTriangles.clear();
    g_vTriangles.reserve(vIndices.size() / g_nCornersPerTriangle);
    ReserveTriangleLists(vVertices, vIndices);

    for (size_t i = 0; i < vIndices.size(); i += g_nCornersPerTriangle)
    {
        STriangleFix triangle;
        triangle.indices[0] = vIndices[i];
        triangle.indices[1] = vIndices[i + 1];
        triangle.indices[2] = vIndices[i + 2];
        ComputeTriangleFrame(triangle, vVertices);
        g_vTriangles.push_back(triangle);

        const int nPosition = static_cast<int>(g_vTriangles.size() - 1);
        for (const int nCorner : triangle.indices)
            vVertices[nCorner].triangles.push_back(nPosition);
    }

    // AverageVertexNormals, AverageVertexTangents, AverageVertexBinormals, SmoothSharedPositions
    // and OrthogonalizeFrames, in that order, done in one stage with the same results.
    BuildVertexFrames(vVertices);
    return true;
}
