// The tangent-space builder: turns a mesh's positions, texture coordinates and triangle indices into
// one normal, tangent and binormal per vertex, for DOT3 normal mapping.
//
// In: a list of SVertexFix records with `position` and `texCoord` set, and an index list, three
// entries per triangle. Out: every record's `normal`, `tangent` and `binormal`, and its `triangles`
// list naming the records of g_vTriangles that use it. The tangent points where the texture
// coordinate u grows, the binormal where v grows.
//
// Stages, in the order ComputeTangentSpace runs them:
//   ComputeTriangleFrame      per triangle: unit face normal, unnormalised face tangent and binormal
//   AverageVertexNormals      per vertex: direction of the sum of its triangles' normals
//   AverageVertexTangents     ... of its triangles' tangents (long face tangents weigh more)
//   AverageVertexBinormals    ... of its triangles' binormals
//   SmoothSharedPositions     every vertex at one exact position gets the same frame (no seams)
//   OrthogonalizeFrames       tangent and binormal made perpendicular to the normal
//
// All arithmetic is single precision in the order written, with no fused multiply-add (vector.h).
// For finite input the builder never produces NaN: a zero-area triangle gets a zero face normal,
// a sum of length zero is left as it is rather than normalised, and a frame whose tangent or
// binormal collapses is rebuilt from the normal (OrthogonalizeFrames).
//
// Not thread-safe: g_vTriangles is process-wide, so builds must not overlap.
#pragma once

#include <vector>

#include "tangent/vector.h"

struct SVertexFix
{
    SVector3f position;
    SVector3f normal;
    SVector3f tangent;
    SVector3f binormal;
    SVector2f texCoord;
    // Positions in g_vTriangles of the triangles that use this vertex, in the order they were
    // appended; a triangle that names the vertex twice stands here twice.
    std::vector<int> triangles;
};

struct STriangleFix
{
    int indices[3];      // vertex-list positions of the three corners, in index-list order
    SVector3f normal;    // unit face normal, or zero for a triangle of zero area
    SVector3f tangent;   // face tangent, not normalised
    SVector3f binormal;  // face binormal, not normalised
};

// The triangle records of the latest build, one per triangle in index-list order. Each build
// empties it first, so positions start at 0 and the list does not grow from build to build.
extern std::vector<STriangleFix> g_vTriangles;

// Builds the tangent frames of vVertices from the triangles of vIndices (taken by value: the
// caller hands over a copy of its index list).
// Returns false, and changes neither vVertices nor g_vTriangles, when the index list's length is
// not a multiple of three or an entry is negative or not less than vVertices.size().
// Otherwise empties g_vTriangles, appends one record per triangle, refills every vertex's
// `triangles` list (whatever it held on entry), overwrites every vertex's `normal`, `tangent` and
// `binormal`, and returns true. An empty index list is valid: every vertex gets a zero frame.
bool ComputeTangentSpace(std::vector<SVertexFix>& vVertices, std::vector<int> vIndices);

// Sets triangle.normal, .tangent and .binormal from the vertices that triangle.indices name
// (which must be valid positions in vVertices). The normal is the normalised cross product of the
// edges p1 - p0 and p2 - p0, or the zero vector when that cross product has length zero.
void ComputeTriangleFrame(STriangleFix& triangle, const std::vector<SVertexFix>& vVertices);

// Sets vTangent and vBinormal to the rates of change of position with u and with v over the
// triangle (v0, v1, v2), from their positions and texture coordinates. When the texture
// coordinates are (nearly) collinear the unscaled vectors are returned. Neither is normalised.
void ComputeTangentBinormal(const SVertexFix& v0, const SVertexFix& v1, const SVertexFix& v2,
                           SVector3f& vTangent, SVector3f& vBinormal);

// The three averaging passes: each vertex's field becomes the normalised sum, in `triangles` list
// order, of that field of its triangles in g_vTriangles; a zero-length sum stays zero. Every
// `triangles` entry must be a valid position in g_vTriangles.
void AverageVertexNormals(std::vector<SVertexFix>& vVertices);
void AverageVertexTangents(std::vector<SVertexFix>& vVertices);
void AverageVertexBinormals(std::vector<SVertexFix>& vVertices);

// Gives every vertex the normalised sums of the normals, tangents and binormals of all vertices
// at exactly its position (IEEE equality per coordinate: -0 equals +0; a NaN coordinate matches
// nothing, not even its own vertex, so that vertex ends with zero vectors). Each sum adds the
// matching vertices in ascending vertex order; a zero-length sum stays zero.
void SmoothSharedPositions(std::vector<SVertexFix>& vVertices);

// Makes each vertex's tangent and binormal perpendicular to its normal (Gram-Schmidt, tangent
// first) and normalises them; the normal is not changed. A frame whose tangent or binormal
// collapses to (almost) nothing is rebuilt from the normal by cross products.
void OrthogonalizeFrames(std::vector<SVertexFix>& vVertices);
