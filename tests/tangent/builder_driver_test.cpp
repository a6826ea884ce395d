// The build as a whole: worked examples, the record bookkeeping in g_vTriangles and the vertices'
// triangle lists, rejected index lists, and meshes that would otherwise give NaN frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tangent/tangent_space.h"
#include "test_meshes.h"

namespace
{
// Only position and texture coordinate are set; every other field keeps its default.
SVertexFix Vertex(SVector3f vPosition, SVector2f vTexCoord)
{
    SVertexFix vertex;
    vertex.position = vPosition;
    vertex.texCoord = vTexCoord;
    return vertex;
}

// Exact comparison: results must match to the bit, not within a tolerance.
void ExpectVector(const SVector3f& v, const SVector3f& vExpected)
{
    EXPECT_EQ(v.x, vExpected.x);
    EXPECT_EQ(v.y, vExpected.y);
    EXPECT_EQ(v.z, vExpected.z);
}

bool IsFinite(const SVector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void ExpectFiniteFrames(const std::vector<SVertexFix>& vVertices)
{
    for (size_t i = 0; i < vVertices.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsFinite(vVertices[i].normal));
        EXPECT_TRUE(IsFinite(vVertices[i].tangent));
        EXPECT_TRUE(IsFinite(vVertices[i].binormal));
    }
}

// One right triangle in the z = 0 plane with a unit texture square.
std::vector<SVertexFix> UnitTriangle()
{
    // Texture coordinates equal the xy positions, so u grows along x and v along y, giving tangent
    // x and binormal y.
    return {Vertex({0, 0, 0}, {0, 0}), Vertex({1, 0, 0}, {1, 0}), Vertex({0, 1, 0}, {0, 1})};
}

// g_vZero is default-constructed and serves as the zero vector that untouched or cancelled frames
// must equal.
const SVector3f g_vZ(0, 0, 1), g_vX(1, 0, 0), g_vY(0, 1, 0), g_vZero;
}

TEST(BuilderDriverTest, SingleTriangleGivesItsFrameToEveryVertex)
{
    std::vector<SVertexFix> vVertices = UnitTriangle();
    ASSERT_TRUE(ComputeTangentSpace(vVertices, {0, 1, 2}));

    ASSERT_EQ(g_vTriangles.size(), 1u);
    EXPECT_EQ(g_vTriangles[0].indices[0], 0);
    EXPECT_EQ(g_vTriangles[0].indices[2], 2);
    ExpectVector(g_vTriangles[0].normal, g_vZ);
    for (const SVertexFix& vertex : vVertices)
    {
        ExpectVector(vertex.normal, g_vZ);
        ExpectVector(vertex.tangent, g_vX);
        ExpectVector(vertex.binormal, g_vY);
        EXPECT_EQ(vertex.triangles, std::vector<int>{0});
    }
}

TEST(BuilderDriverTest, TriangleListsNameEveryUseInAppendOrder)
{
    // Triangle 1 names vertex 0 twice, so vertex 0 lists it twice.
    std::vector<SVertexFix> vVertices = UnitTriangle();
    vVertices.push_back(Vertex({1, 1, 0}, {1, 1}));
    // Triangle 1 is (0, 0, 3), a degenerate one naming vertex 0 at two corners; triangle 2 is (3,
    // 2, 1).
    ASSERT_TRUE(ComputeTangentSpace(vVertices, {0, 1, 2, 0, 0, 3, 3, 2, 1}));
    EXPECT_EQ(vVertices[0].triangles, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(vVertices[1].triangles, (std::vector<int>{0, 2}));
    EXPECT_EQ(vVertices[2].triangles, (std::vector<int>{0, 2}));
    EXPECT_EQ(vVertices[3].triangles, (std::vector<int>{1, 2}));
}

TEST(BuilderDriverTest, EveryBuildStartsFromEmptyLists)
{
    const STestMesh mesh = MakeUvSphere(4, 6, true);
    const size_t nTriangles = mesh.vIndices.size() / 3;
    std::vector<SVertexFix> vVertices = mesh.vVertices;
    ASSERT_TRUE(ComputeTangentSpace(vVertices, mesh.vIndices));
    // Copy of the first build's results, for comparison with a second build of the same mesh over
    // the already-filled vertices.
    const std::vector<SVertexFix> vFirst = vVertices;

    // Rebuilding the same list: g_vTriangles and each triangle list hold one build's entries,
    // and the frames come out the same.
    ASSERT_TRUE(ComputeTangentSpace(vVertices, mesh.vIndices));
    EXPECT_EQ(g_vTriangles.size(), nTriangles);
    for (size_t i = 0; i < vVertices.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(vVertices[i].triangles, vFirst[i].triangles);
        ExpectVector(vVertices[i].normal, vFirst[i].normal);
        ExpectVector(vVertices[i].tangent, vFirst[i].tangent);
        ExpectVector(vVertices[i].binormal, vFirst[i].binormal);
        // Every listed triangle index must name a record of the current build.
        for (const int nTriangle : vVertices[i].triangles)
            EXPECT_LT(static_cast<size_t>(nTriangle), nTriangles);
    }
}

TEST(BuilderDriverTest, RejectsBadIndexListsWithoutChangingAnything)
{
    const struct
    {
        const char* szName;
        std::vector<int> vIndices;
    } aCases[] = {
        {"one index short", {0, 1}},
        {"one index over", {0, 1, 2, 0}},
        {"negative index", {0, 1, 2, 0, -1, 2}},
        {"index equal to the vertex count", {0, 1, 3}},
        {"huge index", {0, 2147483647, 1}},
    };
    // Each case starts from a good build and then marks vertex 1's normal, so any change made by
    // the rejected call would show.
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        std::vector<SVertexFix> vVertices = UnitTriangle();
        ASSERT_TRUE(ComputeTangentSpace(vVertices, {0, 1, 2}));
        vVertices[1].normal = SVector3f(5, 6, 7);

        // The cases fail on length (2 and 4 indices), on a negative index, on an index equal to
        // the vertex count (3) and on an int maximum far beyond it.
        EXPECT_FALSE(ComputeTangentSpace(vVertices, c.vIndices));
        EXPECT_EQ(g_vTriangles.size(), 1u);
        ExpectVector(vVertices[1].normal, SVector3f(5, 6, 7));
        EXPECT_EQ(vVertices[1].triangles, std::vector<int>{0});
    }
}

TEST(BuilderDriverTest, EmptyIndexListGivesZeroFrames)
{
    std::vector<SVertexFix> vVertices = UnitTriangle();
    // The preset tangent must be overwritten: with no triangles every frame comes out zero.
    vVertices[0].tangent = SVector3f(1, 2, 3);
    ASSERT_TRUE(ComputeTangentSpace(vVertices, {}));
    EXPECT_TRUE(g_vTriangles.empty());
    for (const SVertexFix& vertex : vVertices)
    {
        EXPECT_TRUE(vertex.triangles.empty());
        ExpectVector(vertex.normal, g_vZero);
        ExpectVector(vertex.tangent, g_vZero);
        ExpectVector(vertex.binormal, g_vZero);
    }

    // No vertices and no indices is still an accepted, empty build.
    std::vector<SVertexFix> vNoVertices;
    EXPECT_TRUE(ComputeTangentSpace(vNoVertices, {}));
}

// Case 1 adds a zero-area triangle (0, 1, 3) whose vertex 3 sits on vertex 0; case 2 leaves vertex
// 3 unused at that position; case 3 repeats the triangle with reversed winding (3, 5, 4), so the
// opposite normals cancel at every shared position and stay zero.
TEST(BuilderDriverTest, DegenerateMeshesGiveFiniteFrames)
{
    // Each of these would spread NaN over the frames at the affected positions if sums of
    // length zero were normalised.
    const struct
    {
        const char* szName;
        std::vector<SVertexFix> vVertices;
        std::vector<int> vIndices;
        SVector3f vNormalOfVertex0;
    } aCases[] = {
        {"zero-area triangle beside a good one",
         {Vertex({0, 0, 0}, {0, 0}), Vertex({1, 0, 0}, {1, 0}), Vertex({0, 1, 0}, {0, 1}),
          Vertex({0, 0, 0}, {0.5f, 0.5f})},
         {0, 1, 2, 0, 1, 3},
         g_vZ},
        {"unused vertex at a used position",
         {Vertex({0, 0, 0}, {0, 0}), Vertex({1, 0, 0}, {1, 0}), Vertex({0, 1, 0}, {0, 1}),
          Vertex({0, 0, 0}, {0.5f, 0.5f})},
         {0, 1, 2},
         g_vZ},
        {"opposite faces sharing positions",
         {Vertex({0, 0, 0}, {0, 0}), Vertex({1, 0, 0}, {1, 0}), Vertex({0, 1, 0}, {0, 1}),
          Vertex({0, 0, 0}, {0, 0}), Vertex({1, 0, 0}, {1, 0}), Vertex({0, 1, 0}, {0, 1})},
         {0, 1, 2, 3, 5, 4},
         g_vZero},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szName);
        std::vector<SVertexFix> vVertices = c.vVertices;
        ASSERT_TRUE(ComputeTangentSpace(vVertices, c.vIndices));
        ExpectFiniteFrames(vVertices);
        // Vertex 3 is at vertex 0's position, so the smoothing pass gives both the same normal: +z
        // in the first two cases, zero in the third.
        ExpectVector(vVertices[0].normal, c.vNormalOfVertex0);
        ExpectVector(vVertices[3].normal, c.vNormalOfVertex0);  // vertex 3 shares its position
    }
}

TEST(BuilderDriverTest, SphereWithPoleSliversGivesUnitOrthogonalFrames)
{
    STestMesh mesh = MakeUvSphere(8, 12, true);
    ASSERT_TRUE(ComputeTangentSpace(mesh.vVertices, mesh.vIndices));
    for (size_t i = 0; i < mesh.vVertices.size(); ++i)
    {
        SCOPED_TRACE(i);
        const SVertexFix& vertex = mesh.vVertices[i];
        // The sphere's pole slivers must still give unit normals; the tangent is checked only for
        // being finite and orthogonal to the normal.
        EXPECT_NEAR(Length(vertex.normal), 1.0f, 1e-5f);
        // The normal points outward (the sphere is centred at the origin) and the frame is
        // orthonormal where the repair did not step in.
        EXPECT_GT(DotProduct(vertex.normal, vertex.position), 0.9f);
        EXPECT_NEAR(DotProduct(vertex.normal, vertex.tangent), 0.0f, 1e-5f);
        EXPECT_TRUE(IsFinite(vertex.tangent));
        EXPECT_TRUE(IsFinite(vertex.binormal));
    }
}
