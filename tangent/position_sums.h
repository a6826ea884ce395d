// Internal to the builder: giving every vertex at one exact position the same frame, made from the
// sum of the frames of all vertices there, added in ascending vertex order from zero (the order in
// which comparing every pair of vertices would add them, so the results are the same bits).
//
// In: the vertex list; frameOf(vertex), the frame a vertex contributes; finish(sum), what turns a
// position's sum into its final frame. Out: every vertex's normal, tangent and binormal. A vertex
// with a NaN coordinate matches no vertex, itself included, so it gets finish of a zero sum.
//
// The sums are kept in the first vertex at each position (no side array), which is safe because
// frameOf of a vertex is taken before anything is written into that vertex, and later vertices
// only add to earlier ones.
#pragma once

#include <vector>

#include "tangent/frame_sum.h"
#include "tangent/position_groups.h"

template <typename FrameOf, typename Finish>
void ShareFramesByPosition(std::vector<SVertexFix>& vVertices, FrameOf frameOf, Finish finish)
{
    const uint32_t nVertices = static_cast<uint32_t>(vVertices.size());
    CPositionGroups groups(vVertices);
    std::vector<uint32_t> vFirstAt(nVertices);

    for (uint32_t i = 0; i < nVertices; ++i)
    {
        if (i + CPositionGroups::g_nPrefetchDistance < nVertices)
            groups.Prefetch(i + CPositionGroups::g_nPrefetchDistance);
        const uint32_t nFirst = groups.FirstVertexAt(i);
        vFirstAt[i] = nFirst;
        if (nFirst == CPositionGroups::g_nNoMatch)
            continue;

        const SFrameSum frame = frameOf(vVertices[i]);
        SVertexFix& sum = vVertices[nFirst];
        if (nFirst == i)
            sum.normal = sum.tangent = sum.binormal = SVector3f();  // the sums start at zero
        sum.normal = sum.normal + frame.vNormal;
        sum.tangent = sum.tangent + frame.vTangent;
        sum.binormal = sum.binormal + frame.vBinormal;
    }

    // In ascending order the first vertex at a position is finished before the others copy it.
    SFrameSum noMatch{};
    finish(noMatch);
    for (uint32_t i = 0; i < nVertices; ++i)
    {
        const uint32_t nFirst = vFirstAt[i];
        SVertexFix& vertex = vVertices[i];
        SFrameSum frame;
        if (nFirst == CPositionGroups::g_nNoMatch)
        {
            frame = noMatch;
        }
        else if (nFirst == i)
        {
            frame = SFrameSum{vertex.normal, vertex.tangent, vertex.binormal};
            finish(frame);
        }
        else
        {
            const SVertexFix& first = vVertices[nFirst];
            frame = SFrameSum{first.normal, first.tangent, first.binormal};
        }
        vertex.normal = frame.vNormal;
        vertex.tangent = frame.vTangent;
        vertex.binormal = frame.vBinormal;
    }
}
