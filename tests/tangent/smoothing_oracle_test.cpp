// The grouping form of the smoothing pass, and the whole build that uses it, against the plain
// all-pairs form: every output bit must agree (NaN payloads and signs of zero included), on
// meshes with texture seams, poles, signed zeros, NaN positions, unused vertices and triangles
// that name a vertex twice.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "all_pairs_builder.h"
#include "tangent/tangent_space.h"
#include "test_meshes.h"

namespace
{
void ExpectSameBits(const SVector3f& a, const SVector3f& b)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(b.x));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.y), std::bit_cast<uint32_t>(b.y));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.z), std::bit_cast<uint32_t>(b.z));
}

void ExpectSameFrames(const std::vector<SVertexFix>& vActual, const std::vector<SVertexFix>& vOracle)
{
    ASSERT_EQ(vActual.size(), vOracle.size());
    for (size_t i = 0; i < vActual.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameBits(vActual[i].normal, vOracle[i].normal);
        ExpectSameBits(vActual[i].tangent, vOracle[i].tangent);
        ExpectSameBits(vActual[i].binormal, vOracle[i].binormal);
        EXPECT_EQ(vActual[i].triangles, vOracle[i].triangles);
        if (::testing::Test::HasFailure())
            return;  // one vertex's report is enough
    }
}

struct SMeshCase
{
    const char* szName;
    STestMesh mesh;
};

std::vector<SMeshCase> MeshCases()
{
    return {
        {"sphere with pole slivers", MakeUvSphere(9, 14, true)},
        {"sphere without slivers", MakeUvSphere(12, 20, false)},
        {"coincident positions, seed 1", MakeCoincidentMesh(300, 400, 1)},
        {"coincident positions, seed 2", MakeCoincidentMesh(500, 200, 2)},
        {"no triangles", MakeCoincidentMesh(50, 0, 3)},
    };
}
}

TEST(SmoothingOracleTest, BuildMatchesAllPairsBuild)
{
    for (SMeshCase& c : MeshCases())
    {
        SCOPED_TRACE(c.szName);
        std::vector<SVertexFix> vOracle = c.mesh.vVertices;
        ASSERT_TRUE(ComputeTangentSpaceAllPairs(vOracle, c.mesh.vIndices));
        const std::vector<STriangleFix> vOracleTriangles = g_vTriangles;

        std::vector<SVertexFix> vActual = c.mesh.vVertices;
        ASSERT_TRUE(ComputeTangentSpace(vActual, c.mesh.vIndices));
        ASSERT_EQ(g_vTriangles.size(), vOracleTriangles.size());
        ExpectSameFrames(vActual, vOracle);
    }
}

TEST(SmoothingOracleTest, PassMatchesAllPairsPassOnArbitraryVectors)
{
    // The pass alone, fed vectors the averaging passes would never leave (non-unit, zero,
    // cancelling, NaN), so that the order of each sum shows in its rounding.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pickKind(0, 7);
    std::uniform_real_distribution<float> pickReal(-3.0f, 3.0f);
    auto randomVector = [&]() {
        switch (pickKind(random))
        {
        case 0: return SVector3f();
        case 1: return SVector3f(1e-3f, -1e7f, 1.0f);
        case 2: return SVector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0);
        default: return SVector3f(pickReal(random), pickReal(random), pickReal(random));
        }
    };
    for (SMeshCase& c : MeshCases())
    {
        SCOPED_TRACE(c.szName);
        std::vector<SVertexFix> vOracle = c.mesh.vVertices;
        for (SVertexFix& vertex : vOracle)
        {
            vertex.normal = randomVector();
            vertex.tangent = randomVector();
            vertex.binormal = randomVector();
        }
        std::vector<SVertexFix> vActual = vOracle;
        SmoothSharedPositionsAllPairs(vOracle);
        SmoothSharedPositions(vActual);
        ExpectSameFrames(vActual, vOracle);
    }
}
