// The smoothing pass: every vertex at one exact position gets the normalised sums of the normals,
// tangents and binormals of all vertices at that position, so a texture seam (one position, two
// texture coordinates) shows no break in the frames.
//
// Each position's sums add its vertices in ascending vertex order, starting from zero, which is
// the order in which a compare-every-pair search would add them: the results are bit for bit the
// same, while the grouping (position_groups.h) takes linear time.
#include "tangent/normalize_sum.h"
#include "tangent/position_groups.h"
#include "tangent/tangent_space.h"

namespace
{
struct SFrameSum
{
    SVector3f vNormal;
    SVector3f vTangent;
    SVector3f vBinormal;
};
}

void SmoothSharedPositions(std::vector<SVertexFix>& vVertices)
{
    const size_t nVertices = vVertices.size();
    CPositionGroups groups(nVertices);
    std::vector<uint32_t> vGroupOfVertex(nVertices);
    std::vector<SFrameSum> vSums;
    vSums.reserve(nVertices);

    // One ascending sweep: find each vertex's group and add its vectors to the group's sums.
    // The sums read only what the averaging passes left; nothing is written back until all
    // sums are complete.
    for (size_t i = 0; i < nVertices; ++i)
    {
        const SVertexFix& vertex = vVertices[i];
        const uint32_t nGroup = groups.GroupOf(vertex.position);
        vGroupOfVertex[i] = nGroup;
        if (nGroup == CPositionGroups::g_nNoGroup)
            continue;
        if (nGroup == vSums.size())
            vSums.emplace_back();
        SFrameSum& sum = vSums[nGroup];
        sum.vNormal = sum.vNormal + vertex.normal;
        sum.vTangent = sum.vTangent + vertex.tangent;
        sum.vBinormal = sum.vBinormal + vertex.binormal;
    }

    for (SFrameSum& sum : vSums)
    {
        NormalizeSum(sum.vNormal);
        NormalizeSum(sum.vTangent);
        NormalizeSum(sum.vBinormal);
    }

    // A vertex with a NaN coordinate matched no vertex, itself included: its sums stayed zero.
    const SFrameSum noMatch{};
    for (size_t i = 0; i < nVertices; ++i)
    {
        const uint32_t nGroup = vGroupOfVertex[i];
        const SFrameSum& sum = (nGroup == CPositionGroups::g_nNoGroup) ? noMatch : vSums[nGroup];
        vVertices[i].normal = sum.vNormal;
        vVertices[i].tangent = sum.vTangent;
        vVertices[i].binormal = sum.vBinormal;
    }
}
