// The smoothing pass: every vertex at one exact position gets the normalised sums of the normals,
// tangents and binormals of all vertices at that position, so a texture seam (one position, two
// texture coordinates) shows no break in the frames. The matching takes linear time and adds in
// the same order as comparing every pair would (position_sums.h).
#include "tangent/position_sums.h"
#include "tangent/tangent_space.h"

void SmoothSharedPositions(std::vector<SVertexFix>& vVertices)
{
    ShareFramesByPosition(
        vVertices,
        [](const SVertexFix& vertex) {
            return SFrameSum{vertex.normal, vertex.tangent, vertex.binormal};
        },
        [](SFrameSum& sum) { NormalizeSums(sum); });
}
