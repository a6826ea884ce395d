// The five vertex passes as one stage, for speed on large meshes: run in turn they sweep the
// whole vertex list (80 bytes a record) seven times; here it is swept twice.
//
// Why the results are the same bits: each vertex's averaged frame is what the averaging passes
// would store (the three sums over its triangle list, in list order, each normalised unless
// zero); those frames are added to their position's sums in ascending vertex order, as the
// smoothing pass adds them (position_sums.h); and orthogonalisation depends on nothing but a
// vertex's own frame, which is its position's, so it is done once per position.
#include "tangent/vertex_frames.h"

#include "tangent/frame_orthogonalize.h"
#include "tangent/position_sums.h"

void BuildVertexFrames(std::vector<SVertexFix>& vVertices)
{
    ShareFramesByPosition(
        vVertices,
        [](const SVertexFix& vertex) {
            SFrameSum average;
            for (const int nTriangle : vertex.triangles)
            {
                const STriangleFix& triangle = g_vTriangles[nTriangle];
                average.vNormal = average.vNormal + triangle.normal;
                average.vTangent = average.vTangent + triangle.tangent;
                average.vBinormal = average.vBinormal + triangle.binormal;
            }
            NormalizeSums(average);
            return average;
        },
        [](SFrameSum& sum) {
            NormalizeSums(sum);
            OrthogonalizeFrame(sum.vNormal, sum.vTangent, sum.vBinormal);
        });
}
