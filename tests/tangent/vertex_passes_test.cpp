// The vertex passes on hand-made inputs: averaging weights, exact-position smoothing (signed
// zeros, last-bit differences, NaN positions, cancelling sums) and the orthogonalisation with its
// repair of collapsed frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tangent/tangent_space.h"

namespace
{
void ExpectVector(const SVector3f& v, const SVector3f& vExpected)
{
    EXPECT_EQ(v.x, vExpected.x);
    EXPECT_EQ(v.y, vExpected.y);
    EXPECT_EQ(v.z, vExpected.z);
}

SVector3f Normalized(SVector3f v)
{
    return Normalize(v);
}

STriangleFix Face(SVector3f vNormal, SVector3f vTangent, SVector3f vBinormal)
{
    STriangleFix triangle;
    triangle.indices[0] = triangle.indices[1] = triangle.indices[2] = 0;
    triangle.normal = vNormal;
    triangle.tangent = vTangent;
    triangle.binormal = vBinormal;
    return triangle;
}

SVertexFix FrameAt(SVector3f vPosition, SVector3f vNormal, SVector3f vTangent, SVector3f vBinormal)
{
    SVertexFix vertex;
    vertex.position = vPosition;
    vertex.normal = vNormal;
    vertex.tangent = vTangent;
    vertex.binormal = vBinormal;
    return vertex;
}

const float g_fNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(AveragingTest, SumsInListOrderWeightedByLengthAndRepeats)
{
    g_vTriangles = {Face({0, 0, 1}, {1, 0, 0}, {0, 3, 0}), Face({0, 1, 0}, {0, 1, 0}, {4, 0, 0})};
    std::vector<SVertexFix> vVertices(3);
    vVertices[0].triangles = {0, 1, 1};  // triangle 1 counts twice
    vVertices[1].triangles = {1};
    // vertex 2 is used by no triangle

    AverageVertexNormals(vVertices);
    AverageVertexTangents(vVertices);
    AverageVertexBinormals(vVertices);

    ExpectVector(vVertices[0].normal, Normalized(SVector3f(0, 2, 1)));
    ExpectVector(vVertices[0].tangent, Normalized(SVector3f(1, 2, 0)));
    ExpectVector(vVertices[0].binormal, Normalized(SVector3f(8, 3, 0)));  // lengths weigh
    ExpectVector(vVertices[1].binormal, SVector3f(1, 0, 0));
    // Nothing to sum: zero, not NaN.
    ExpectVector(vVertices[2].normal, SVector3f());
    ExpectVector(vVertices[2].tangent, SVector3f());
    ExpectVector(vVertices[2].binormal, SVector3f());
    g_vTriangles.clear();
}

TEST(SmoothingTest, MatchesExactPositionsOnly)
{
    const float fJustOver = std::nextafter(1.0f, 2.0f);
    const SVector3f vN1(0, 0, 1), vN2(0, 1, 0), vT(1, 0, 0), vB(0, 1, 0);
    std::vector<SVertexFix> vVertices = {
        FrameAt({0, 0, 0}, vN1, vT, vB),          // 0: with 1 (signed zeros are equal)
        FrameAt({-0.0f, 0, -0.0f}, vN2, vT, vB),  // 1
        FrameAt({1, 0, 0}, vN1, vT, vB),          // 2: alone, 3 differs in the last bit
        FrameAt({fJustOver, 0, 0}, vN2, vT, vB),  // 3: alone
        FrameAt({g_fNaN, 0, 0}, vN1, vT, vB),     // 4: matches nothing, itself included
        FrameAt({5, 5, 5}, vN1, vT, vB),          // 5: with 6, normals cancel
        FrameAt({5, 5, 5}, -1.0f * vN1, vT, vB),  // 6
    };
    SmoothSharedPositions(vVertices);

    const SVector3f vShared = Normalized(vN1 + vN2);
    ExpectVector(vVertices[0].normal, vShared);
    ExpectVector(vVertices[1].normal, vShared);
    ExpectVector(vVertices[2].normal, vN1);
    ExpectVector(vVertices[3].normal, vN2);
    ExpectVector(vVertices[4].normal, SVector3f());
    ExpectVector(vVertices[4].tangent, SVector3f());
    ExpectVector(vVertices[5].normal, SVector3f());  // zero sum stays zero
    ExpectVector(vVertices[6].normal, SVector3f());
    ExpectVector(vVertices[6].tangent, vT);
}

TEST(OrthogonalizeTest, FramesAndRepairs)
{
    const float fTiny = 0.001f;  // a tangent this short after projection counts as collapsed
    const float fJustOverTiny = std::nextafter(fTiny, 1.0f);
    const struct
    {
        const char* szName;
        SVector3f vN, vT, vB;
        SVector3f vExpectedT, vExpectedB;
    } aCases[] = {
        {"orthonormal frame unchanged", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        // T' = (0.6, 0, 0), B' about (0.64, 0, 0): both normalise to X, so the binormal is
        // replaced by N x T.
        {"binormal along the tangent", {0, 0, 1}, {0.6f, 0, 0.8f}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        // Same situation with the binormal pointing the other way: the test is signed, so it
        // stays.
        {"binormal against the tangent", {0, 0, 1}, {0.01f, 0, 0.99995f}, {-1, 0, 0}, {1, 0, 0},
         {-1, 0, 0}},
        {"tangent along the normal", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"binormal along the normal", {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        // Tangent of length exactly 0.001 after projection: collapsed, rebuilt as B x N.
        {"tangent at the collapse length", {0, 0, 1}, {fTiny, 0, 0}, {0.6f, 0.8f, 0},
         {0.8f, -0.6f, 0}, {0.6f, 0.8f, 0}},
        {"tangent just over the collapse length", {0, 0, 1}, {fJustOverTiny, 0, 0},
         {0.6f, 0.8f, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}},
        // One collapsed, the other short but usable: the usable one is kept, however short
        // before normalising. Tangent 17 degrees off the normal (|T'| = 0.3), binormal collapsed
        // (|B'| about 0.00046): the binormal is rebuilt as N x T, so u still grows along +x.
        {"short tangent, collapsed binormal", {0, 0, 1}, {0.3f, 0, 0.954f}, {0.0005f, 0, 1},
         {1, 0, 0}, {0, 1, 0}},
        // The mirror: binormal short but usable, tangent collapsed, rebuilt as B x N.
        {"short binormal, collapsed tangent", {0, 0, 1}, {0.0005f, 0, 1}, {0, 0.3f, 0.954f},
         {1, 0, 0}, {0, 1, 0}},
        // Usable means longer than the collapse length, by the last bit.
        {"tangent just over the collapse length, binormal collapsed", {0, 0, 1},
         {fJustOverTiny, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"binormal just over the collapse length, tangent collapsed", {0, 0, 1}, {0, 0, 1},
         {0, fJustOverTiny, 0}, {1, 0, 0}, {0, 1, 0}},
        // Both at the collapse length: neither is usable, built from the Y axis.
        {"both at the collapse length", {0, 0, 1}, {fTiny, 0, 0}, {0, fTiny, 0}, {-1, 0, 0},
         {0, -1, 0}},
        // Both collapsed: built from the Y axis (the normal does not lean towards Y).
        {"both along the normal", {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
        // ... and from the X axis when it leans towards Y.
        {"both along a Y normal", {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        // A normal along -X picks X, which is parallel to it: a zero frame, not NaN.
        {"both along a -X normal", {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"all zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // A zero normal (cancelled at a shared position) keeps a usable tangent and binormal.
        {"zero normal", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        std::vector<SVertexFix> vVertices = {FrameAt({}, c.vN, c.vT, c.vB)};
        OrthogonalizeFrames(vVertices);
        ExpectVector(vVertices[0].normal, c.vN);
        const SVector3f& vT = vVertices[0].tangent;
        const SVector3f& vB = vVertices[0].binormal;
        // Rounding of the projections may leave a last-bit difference from the exact value.
        EXPECT_NEAR(vT.x, c.vExpectedT.x, 1e-6f);
        EXPECT_NEAR(vT.y, c.vExpectedT.y, 1e-6f);
        EXPECT_NEAR(vT.z, c.vExpectedT.z, 1e-6f);
        EXPECT_NEAR(vB.x, c.vExpectedB.x, 1e-6f);
        EXPECT_NEAR(vB.y, c.vExpectedB.y, 1e-6f);
        EXPECT_NEAR(vB.z, c.vExpectedB.z, 1e-6f);
    }
}

TEST(OrthogonalizeTest, NaNInputPassesThrough)
{
    std::vector<SVertexFix> vVertices = {FrameAt({}, {g_fNaN, 0, 0}, {1, 0, 0}, {0, 1, 0})};
    OrthogonalizeFrames(vVertices);
    EXPECT_TRUE(std::isnan(vVertices[0].tangent.x));
    EXPECT_TRUE(std::isnan(vVertices[0].binormal.y));
}
