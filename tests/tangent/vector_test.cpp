// The vector operations and the builder's records: exact values, operand order, Normalize's
// effect on its argument, and the ownership of a vertex's triangle list.
#include <gtest/gtest.h>

#include <cmath>

#include "tangent/tangent_space.h"
#include "tangent/vector.h"

namespace
{
void ExpectVector(const SVector3f& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}
}

TEST(VectorTest, ArithmeticGivesExactValues)
{
    const SVector3f a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    ExpectVector(a + b, 5.0f, 7.0f, 9.0f);
    ExpectVector(a - b, -3.0f, -3.0f, -3.0f);
    ExpectVector(a * 2.0f, 2.0f, 4.0f, 6.0f);
    ExpectVector(2.0f * a, 2.0f, 4.0f, 6.0f);
    EXPECT_EQ(DotProduct(a, b), 32.0f);
    EXPECT_EQ(Length(SVector3f(3.0f, 4.0f, 0.0f)), 5.0f);
    ExpectVector(CrossProduct(SVector3f(1, 0, 0), SVector3f(0, 1, 0)), 0.0f, 0.0f, 1.0f);
    ExpectVector(CrossProduct(SVector3f(0, 1, 0), SVector3f(1, 0, 0)), 0.0f, 0.0f, -1.0f);
    ExpectVector(CrossProduct(a, b), -3.0f, 6.0f, -3.0f);
    ExpectVector(a, 1.0f, 2.0f, 3.0f);  // operands unchanged
}

TEST(VectorTest, DotProductAddsXYBeforeZ)
{
    // (1e8 - 1e8) + 1 = 1, whereas 1e8 + (-1e8 + 1) rounds to 0: the order is fixed.
    EXPECT_EQ(DotProduct(SVector3f(1e8f, -1e8f, 1.0f), SVector3f(1.0f, 1.0f, 1.0f)), 1.0f);
}

TEST(VectorTest, ProductsAreRoundedBeforeTheyAreAdded)
{
    // x * x = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11, so x * x - (1 + 2^-11) is 0. A fused
    // multiply-add would keep the 2^-24. volatile keeps the compiler from folding it away.
    volatile float fX = 1.0f + std::ldexp(1.0f, -12);
    volatile float fY = -(1.0f + std::ldexp(1.0f, -11));
    EXPECT_EQ(DotProduct(SVector3f(fX, 1.0f, 0.0f), SVector3f(fX, fY, 0.0f)), 0.0f);
    EXPECT_EQ(CrossProduct(SVector3f(fX, 1.0f, 0.0f), SVector3f(-fY, fX, 0.0f)).z, 0.0f);
}

TEST(VectorTest, NormalizeChangesItsArgumentAndReturnsIt)
{
    SVector3f v(3.0f, 0.0f, 4.0f);
    SVector3f& vResult = Normalize(v);
    EXPECT_EQ(&vResult, &v);
    ExpectVector(v, 3.0f / 5.0f, 0.0f, 4.0f / 5.0f);

    SVector3f vZero;
    Normalize(vZero);
    EXPECT_TRUE(std::isnan(vZero.x) && std::isnan(vZero.y) && std::isnan(vZero.z));
}

TEST(VectorTest, RecordsDefaultToZeroAndOwnTheirTriangleLists)
{
    SVertexFix vertex;
    for (const SVector3f* p : {&vertex.position, &vertex.normal, &vertex.tangent, &vertex.binormal})
        ExpectVector(*p, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(vertex.texCoord.x, 0.0f);
    EXPECT_EQ(vertex.texCoord.y, 0.0f);
    EXPECT_TRUE(vertex.triangles.empty());

    vertex.triangles.push_back(7);
    SVertexFix copy = vertex;
    copy.triangles.push_back(8);
    EXPECT_EQ(vertex.triangles, std::vector<int>{7});
    EXPECT_EQ(copy.triangles, (std::vector<int>{7, 8}));

    STriangleFix triangle;
    ExpectVector(triangle.normal, 0.0f, 0.0f, 0.0f);
    ExpectVector(triangle.tangent, 0.0f, 0.0f, 0.0f);
    ExpectVector(triangle.binormal, 0.0f, 0.0f, 0.0f);
}
