// Per-triangle frames: from the positions and texture coordinates of a triangle's three vertices,
// a unit face normal and the unnormalised face tangent and binormal that the vertex passes sum.
#include "tangent/tangent_space.h"

#include <cmath>

namespace
{
// Below this |det| the texture coordinates are taken as collinear and the division is skipped:
// 1 / det would blow the face tangent up. The float nearest 0.0001; equality counts as collinear.
constexpr float g_fCollinearDeterminant = 0.0001f;
}

void ComputeTangentBinormal(const SVertexFix& v0, const SVertexFix& v1, const SVertexFix& v2,
                           SVector3f& vTangent, SVector3f& vBinormal)
{
    const SVector3f e1 = v1.position - v0.position;
    const SVector3f e2 = v2.position - v0.position;

    const float du1 = v1.texCoord.x - v0.texCoord.x;
    const float dv1 = v1.texCoord.y - v0.texCoord.y;
    const float du2 = v2.texCoord.x - v0.texCoord.x;
    const float dv2 = v2.texCoord.y - v0.texCoord.y;

    const float fDet = du1 * dv2 - du2 * dv1;
    const float fScale = (std::fabs(fDet) <= g_fCollinearDeterminant) ? 1.0f : 1.0f / fDet;

    // Solves e1 = du1 T + dv1 B, e2 = du2 T + dv2 B for T and B.
    vTangent = SVector3f(dv2 * e1.x - dv1 * e2.x,
                         dv2 * e1.y - dv1 * e2.y,
                         dv2 * e1.z - dv1 * e2.z) * fScale;
    vBinormal = SVector3f(du1 * e2.x - du2 * e1.x,
                          du1 * e2.y - du2 * e1.y,
                          du1 * e2.z - du2 * e1.z) * fScale;
}

void ComputeTriangleFrame(STriangleFix& triangle, const std::vector<SVertexFix>& vVertices)
{
    const SVertexFix& v0 = vVertices[triangle.indices[0]];
    const SVertexFix& v1 = vVertices[triangle.indices[1]];
    const SVertexFix& v2 = vVertices[triangle.indices[2]];

    const SVector3f e1 = v1.position - v0.position;
    const SVector3f e2 = v2.position - v0.position;

    // A triangle of zero area keeps a zero normal instead of 0 / 0 = NaN, which the vertex
    // passes would spread to every vertex at its corners' positions.
    SVector3f vNormal = CrossProduct(e1, e2);
    if (Length(vNormal) != 0.0f)
        Normalize(vNormal);
    else
        vNormal = SVector3f();
    triangle.normal = vNormal;

    ComputeTangentBinormal(v0, v1, v2, triangle.tangent, triangle.binormal);
}
