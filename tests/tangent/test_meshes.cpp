// Mesh generators for the builder's tests and benchmarks: see test_meshes.h.
#include "test_meshes.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

STestMesh MakeUvSphere(int nRings, int nSegments, bool bPoleSlivers)
{
    STestMesh mesh;
    // Each ring holds nSegments + 1 vertices, so the row stride is one more than the segment
    // count.
    const int nColumns = nSegments + 1;
    for (int r = 0; r <= nRings; ++r)
    {
        const double fTheta = std::numbers::pi * r / nRings;
        // Poles exactly on the axis: the ring radius is 0, so x and z come out as +0 or -0
        // depending on the sign of cos and sin.
        const bool bPole = (r == 0 || r == nRings);
        // Poles use an exact zero radius and y of exactly plus or minus one, so every pole vertex
        // shares one position no matter how sin and cos round near 0 and pi.
        const double fRadius = bPole ? 0.0 : std::sin(fTheta);
        const double fY = (r == 0) ? 1.0 : (r == nRings) ? -1.0 : std::cos(fTheta);
        for (int s = 0; s <= nSegments; ++s)
        {
            // The modulo sends the last column (s = nSegments) back to phi = 0, so its position
            // matches column 0 bit for bit while its u is 1.
            const double fPhi = 2.0 * std::numbers::pi * (s % nSegments) / nSegments;
            SVertexFix vertex;
            vertex.position = SVector3f(static_cast<float>(fRadius * std::cos(fPhi)),
                                        static_cast<float>(fY),
                                        static_cast<float>(fRadius * std::sin(fPhi)));
            vertex.texCoord = SVector2f(static_cast<float>(double(s) / nSegments),
                                        static_cast<float>(double(r) / nRings));
            mesh.vVertices.push_back(vertex);
        }
    }
    for (int r = 0; r < nRings; ++r)
    {
        for (int s = 0; s < nSegments; ++s)
        {
            // a and b lie on ring r, and c and d on ring r + 1; for example, with nColumns = 15, r
            // = 0 and s = 0, they are 0, 1, 15 and 16.
            const int a = r * nColumns + s, b = a + 1, c = a + nColumns, d = c + 1;
            // On ring 0, a and b are both pole vertices, so this triangle has zero area.
            if (bPoleSlivers || r != 0)
                mesh.vIndices.insert(mesh.vIndices.end(), {a, b, c});
            // On the last band, c and d are both on the bottom pole, so this triangle has zero
            // area.
            if (bPoleSlivers || r != nRings - 1)
                mesh.vIndices.insert(mesh.vIndices.end(), {b, d, c});
        }
    }
    return mesh;
}

STestMesh MakeCoincidentMesh(int nVertices, int nTriangles, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float aCoordinates[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, fNaN};
    std::uniform_int_distribution<int> pickCoordinate(0, 5);
    std::uniform_int_distribution<int> pickKind(0, 9);
    std::uniform_real_distribution<float> pickReal(-2.0f, 2.0f);

    STestMesh mesh;
    for (int i = 0; i < nVertices; ++i)
    {
        SVertexFix vertex;
        float aXyz[3];
        for (float& f : aXyz)
        {
            // Mostly palette values; NaN only now and then so most vertices still match.
            int k = pickCoordinate(random);
            // NaN is drawn 1 time in 6 and kept only 1 time in 10; otherwise it becomes 0.
            if (k == 5 && pickKind(random) != 0)
                k = 0;
            f = (pickKind(random) == 0) ? pickReal(random) : aCoordinates[k];
        }
        vertex.position = SVector3f(aXyz[0], aXyz[1], aXyz[2]);
        vertex.texCoord = SVector2f(pickReal(random), pickReal(random));
        mesh.vVertices.push_back(vertex);
    }
    // The last vertex of every ten stays unused.
    std::uniform_int_distribution<int> pickVertex(0, nVertices - 1);
    for (int t = 0; t < nTriangles; ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            int nIndex = pickVertex(random);
            // Moving indices 9, 19 and so on down one keeps those vertices unused.
            if (nIndex % 10 == 9)
                nIndex -= 1;
            mesh.vIndices.push_back(nIndex);
        }
        // One triangle in ten copies its first index into its third.
        if (pickKind(random) == 0)
            mesh.vIndices.back() = mesh.vIndices[mesh.vIndices.size() - 3];
    }
    return mesh;
}
