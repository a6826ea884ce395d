// The plain-form builder: see all_pairs_builder.h.
#include "all_pairs_builder.h"

namespace
{
void NormalizeUnlessZero(SVector3f& v)
{
    // A zero sum is left as zero instead of being normalised, which would divide by zero length.
    if (Length(v) != 0.0f)
        Normalize(v);
}
}

void SmoothSharedPositionsAllPairs(std::vector<SVertexFix>& vVertices)
{
    const size_t n = vVertices.size();
    // Smoothed values go to separate arrays and are written back only after the loop, so every sum
    // reads the frames as they were before smoothing; writing in place would let later vertices
    // add already-smoothed values.
    std::vector<SVector3f> vNormals, vTangents, vBinormals;
    for (size_t i = 0; i < n; ++i)
    {
        // The three sums start as default-constructed vectors, and the inner loop adds every
        // vertex at the same position, vertex i itself included.
        SVector3f sN, sT, sB;
        const SVector3f& p = vVertices[i].position;
        for (size_t j = 0; j < n; ++j)
        {
            const SVector3f& q = vVertices[j].position;
            // Positions must match exactly, component by component; nearby but unequal positions
            // are not merged.
            if (p.x == q.x && p.y == q.y && p.z == q.z)
            {
                sN = sN + vVertices[j].normal;
                sT = sT + vVertices[j].tangent;
                sB = sB + vVertices[j].binormal;
            }
        }
        NormalizeUnlessZero(sN);
        NormalizeUnlessZero(sT);
        NormalizeUnlessZero(sB);
        vNormals.push_back(sN);
        vTangents.push_back(sT);
        vBinormals.push_back(sB);
    }
    for (size_t k = 0; k < n; ++k)
    {
        vVertices[k].normal = vNormals[k];
        vVertices[k].tangent = vTangents[k];
        vVertices[k].binormal = vBinormals[k];
    }
}

// The index list is checked in full before anything is touched, so a rejected list leaves
// g_vTriangles, the triangle lists and every frame as the previous build left them.
bool ComputeTangentSpaceAllPairs(std::vector<SVertexFix>& vVertices, std::vector<int> vIndices)
{
    if (vIndices.size() % 3 != 0)
        return false;
    for (const int nIndex : vIndices)
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= vVertices.size())
            return false;

    // Triangle records and each vertex's list are cleared so one build's entries never add to the
    // last one's.
    g_vTriangles.clear();
    for (SVertexFix& vertex : vVertices)
        vertex.triangles.clear();

    for (size_t i = 0; i < vIndices.size(); i += 3)
    {
        STriangleFix triangle;
        triangle.indices[0] = vIndices[i];
        triangle.indices[1] = vIndices[i + 1];
        triangle.indices[2] = vIndices[i + 2];
        ComputeTriangleFrame(triangle, vVertices);
        g_vTriangles.push_back(triangle);
        // p is the index of the record just appended; each of the three corners appends it, so a
        // triangle naming a vertex twice is listed twice for that vertex.
        const int p = static_cast<int>(g_vTriangles.size()) - 1;
        for (int k = 0; k < 3; ++k)
            vVertices[triangle.indices[k]].triangles.push_back(p);
    }

    AverageVertexNormals(vVertices);
    AverageVertexTangents(vVertices);
    AverageVertexBinormals(vVertices);
    // Smoothing runs after the three per-vertex averages and before OrthogonalizeFrames, so it
    // sums their results and the last pass works on the smoothed frames.
    SmoothSharedPositionsAllPairs(vVertices);
    OrthogonalizeFrames(vVertices);
    return true;
}
