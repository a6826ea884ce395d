// The averaging passes: each vertex's normal, tangent and binormal becomes the direction of the
// sum of that vector over the triangles in its `triangles` list, summed in list order.
#include "tangent/frame_sum.h"
#include "tangent/tangent_space.h"

namespace
{
// The three passes differ only in the field they read and write.
template <SVector3f SVertexFix::*VertexField, SVector3f STriangleFix::*TriangleField>
void AverageVertexField(std::vector<SVertexFix>& vVertices)
{
    for (SVertexFix& vertex : vVertices)
    {
        SVector3f vSum;
        for (const int nTriangle : vertex.triangles)
            vSum = vSum + g_vTriangles[nTriangle].*TriangleField;
        NormalizeSum(vSum);
        vertex.*VertexField = vSum;
    }
}
}

void AverageVertexNormals(std::vector<SVertexFix>& vVertices)
{
    AverageVertexField<&SVertexFix::normal, &STriangleFix::normal>(vVertices);
}

void AverageVertexTangents(std::vector<SVertexFix>& vVertices)
{
    AverageVertexField<&SVertexFix::tangent, &STriangleFix::tangent>(vVertices);
}

void AverageVertexBinormals(std::vector<SVertexFix>& vVertices)
{
    AverageVertexField<&SVertexFix::binormal, &STriangleFix::binormal>(vVertices);
}
