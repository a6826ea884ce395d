// The last vertex pass: makes each vertex's tangent and binormal perpendicular to its normal, and
// rebuilds frames whose tangent or binormal collapses, so that every vertex leaves with a usable
// frame (or, where the normal itself is zero or lies along the chosen fallback axis, a zero one).
#include "tangent/frame_orthogonalize.h"
#include "tangent/tangent_space.h"

namespace
{
// A tangent or binormal at most this long after removing the normal's (and tangent's) component
// carries no reliable direction: normalising it would give NaN (length 0) or amplify rounding
// noise. Measured before normalising; equality counts as collapsed. The float nearest 0.001.
// Anything longer is usable: when only one of the two collapsed, the other is kept and the
// collapsed one is rebuilt from it by a cross product with the normal, however short the kept one
// was before normalising (a tangent a few degrees off the normal still says where u grows).
constexpr float g_fCollapsedLength = 0.001f;

// A binormal this close to the tangent (dot product of the unit vectors) is replaced by
// normal x tangent. The float nearest 0.999; strict comparison, signed dot product.
constexpr float g_fParallelDot = 0.999f;

const SVector3f g_vAxisX(1.0f, 0.0f, 0.0f);
const SVector3f g_vAxisY(0.0f, 1.0f, 0.0f);
}

void OrthogonalizeFrame(const SVector3f& vNormal, SVector3f& vTangent, SVector3f& vBinormal)
{
    const SVector3f vN = vNormal;
    const SVector3f vT = vTangent;
    const SVector3f vB = vBinormal;

    // Gram-Schmidt: both dot products use B as it came in, and T' unnormalised.
    const SVector3f vTPrime = vT - DotProduct(vN, vT) * vN;
    const SVector3f vBPrime = (vB - DotProduct(vN, vB) * vN) - DotProduct(vTPrime, vB) * vTPrime;
    const float fLengthT = Length(vTPrime);
    const float fLengthB = Length(vBPrime);

    vTangent = vTPrime;
    vBinormal = vBPrime;
    Normalize(vTangent);
    Normalize(vBinormal);

    // A NaN length fails every comparison: NaN input passes through unrepaired.
    if (fLengthT <= g_fCollapsedLength || fLengthB <= g_fCollapsedLength)
    {
        if (fLengthT > g_fCollapsedLength)
        {
            vBinormal = CrossProduct(vN, vTangent);
        }
        else if (fLengthB > g_fCollapsedLength)
        {
            vTangent = CrossProduct(vBinormal, vN);
        }
        else
        {
            // Neither is usable: build both from the axis the normal leans less towards, X when
            // its y exceeds its x, Y otherwise (ties choose Y).
            const SVector3f vAxis =
                (DotProduct(g_vAxisY, vN) > DotProduct(g_vAxisX, vN)) ? g_vAxisX : g_vAxisY;
            vTangent = CrossProduct(vN, vAxis);
            vBinormal = CrossProduct(vN, vTangent);
        }
    }
    else if (DotProduct(vBinormal, vTangent) > g_fParallelDot)
    {
        vBinormal = CrossProduct(vN, vTangent);
    }
}

void OrthogonalizeFrames(std::vector<SVertexFix>& vVertices)
{
    for (SVertexFix& vertex : vVertices)
        OrthogonalizeFrame(vertex.normal, vertex.tangent, vertex.binormal);
}
