// Triangle frames: face normal, tangent and binormal from positions and texture coordinates,
// the collinear-texture threshold, and the zero-area triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tangent/tangent_space.h"

namespace
{
SVertexFix Vertex(SVector3f vPosition, SVector2f vTexCoord)
{
    SVertexFix vertex;
    vertex.position = vPosition;
    vertex.texCoord = vTexCoord;
    return vertex;
}

STriangleFix FrameOf(const std::vector<SVertexFix>& vVertices, int i0, int i1, int i2)
{
    STriangleFix triangle;
    triangle.indices[0] = i0;
    triangle.indices[1] = i1;
    triangle.indices[2] = i2;
    ComputeTriangleFrame(triangle, vVertices);
    return triangle;
}

void ExpectVector(const SVector3f& v, const SVector3f& vExpected)
{
    EXPECT_EQ(v.x, vExpected.x);
    EXPECT_EQ(v.y, vExpected.y);
    EXPECT_EQ(v.z, vExpected.z);
}

const SVector3f g_vOrigin(0, 0, 0), g_vUnitX(1, 0, 0), g_vUnitY(0, 1, 0);
}

TEST(TriangleFrameTest, WorkedExamples)
{
    struct SCase
    {
        const char* szName;
        SVector2f uv0, uv1, uv2;
        int aOrder[3];
        SVector3f vNormal, vTangent, vBinormal;
    };
    const SCase aCases[] = {
        {"unit texture square", {0, 0}, {1, 0}, {0, 1}, {0, 1, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        // det 0.25: r = 4, and the face vectors are not unit length.
        {"half-size texture", {0, 0}, {0.5f, 0}, {0, 0.5f}, {0, 1, 2}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}},
        {"reversed winding", {0, 0}, {1, 0}, {0, 1}, {0, 2, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        // det 0: r = 1 and both unscaled vectors are zero.
        {"equal texture coordinates", {0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}, {0, 1, 2},
         {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        const std::vector<SVertexFix> vVertices = {
            Vertex(g_vOrigin, c.uv0), Vertex(g_vUnitX, c.uv1), Vertex(g_vUnitY, c.uv2)};
        const STriangleFix triangle = FrameOf(vVertices, c.aOrder[0], c.aOrder[1], c.aOrder[2]);
        ExpectVector(triangle.normal, c.vNormal);
        ExpectVector(triangle.tangent, c.vTangent);
        ExpectVector(triangle.binormal, c.vBinormal);
    }
}

TEST(TriangleFrameTest, CollinearThresholdIncludesEquality)
{
    // Texture coordinates (0, 0), (d, 0), (0, 1) make det = d, and with e1 = (1, 0, 0) the
    // tangent's x is the scale r itself: 1 up to |d| = 0.0001, 1 / d beyond.
    const float fThreshold = 0.0001f;
    const float fAbove = std::nextafter(fThreshold, 1.0f);
    const struct
    {
        float fDet;
        float fExpectedScale;
    } aCases[] = {{fThreshold, 1.0f}, {-fThreshold, 1.0f}, {fAbove, 1.0f / fAbove},
                  {-fAbove, 1.0f / -fAbove}, {0.5f, 2.0f}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.fDet);
        const SVertexFix v0 = Vertex(g_vOrigin, {0, 0}), v1 = Vertex(g_vUnitX, {c.fDet, 0}),
                         v2 = Vertex(g_vUnitY, {0, 1});
        SVector3f vTangent, vBinormal;
        ComputeTangentBinormal(v0, v1, v2, vTangent, vBinormal);
        EXPECT_EQ(vTangent.x, c.fExpectedScale);
        EXPECT_EQ(vBinormal.y, c.fDet * c.fExpectedScale);
    }
}

TEST(TriangleFrameTest, ProductsAreRoundedBeforeTheyAreSubtracted)
{
    // With dv1 = dv2 = e1.x = e2.x = x = 1 + 2^-12, the tangent's x is (x * x - x * x) / x = 0.
    // x * x is not exact (1 + 2^-11 + 2^-24), so a fused multiply-add in either order would
    // leave +-2^-24 behind.
    const float fX = 1.0f + std::ldexp(1.0f, -12);
    const SVertexFix v0 = Vertex(g_vOrigin, {0, 0}), v1 = Vertex({fX, 0, 0}, {1, fX}),
                     v2 = Vertex({fX, 1, 0}, {0, fX});
    SVector3f vTangent, vBinormal;
    ComputeTangentBinormal(v0, v1, v2, vTangent, vBinormal);
    EXPECT_EQ(vTangent.x, 0.0f);
}

TEST(TriangleFrameTest, ZeroAreaTriangleHasZeroNormal)
{
    // Two corners at one position, and three corners on a line: both have no face normal.
    const std::vector<SVertexFix> vVertices = {
        Vertex(g_vOrigin, {0, 0}), Vertex(g_vUnitX, {1, 0}), Vertex(g_vOrigin, {0, 1}),
        Vertex({2, 0, 0}, {0, 1})};
    for (const STriangleFix& triangle : {FrameOf(vVertices, 0, 1, 2), FrameOf(vVertices, 0, 1, 3)})
    {
        ExpectVector(triangle.normal, g_vOrigin);
        EXPECT_FALSE(std::isnan(triangle.tangent.x) || std::isnan(triangle.binormal.x));
    }
}
