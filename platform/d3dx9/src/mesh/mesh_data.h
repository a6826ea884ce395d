// mesh_data.h - a triangle mesh in memory, ready to become an ID3DXMesh.
//
// mesh_builder.h fills it from an XScene; the mesh object copies it into vertex and index buffers.
// Faces are triangles sorted by attribute (material), so every subset is one run of faces;
// attributeRanges lists the runs. Device-independent: nothing here needs Direct3D.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xfile_scene.h"

namespace d3dx_mesh {

struct AttributeRangeData {
  uint32_t attribId = 0;
  uint32_t faceStart = 0;
  uint32_t faceCount = 0;
  uint32_t vertexStart = 0;
  uint32_t vertexCount = 0;
};

struct MeshData {
  bool hasNormals = false;
  bool hasTexCoords = false;
  bool hasColors = false;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex, when hasNormals
  std::vector<float> texCoords;  // u, v per vertex, when hasTexCoords
  std::vector<uint32_t> colors;  // A8R8G8B8 per vertex, when hasColors

  std::vector<uint32_t> indices;     // three per face
  std::vector<uint32_t> attributes;  // one per face: the material (subset) number
  std::vector<uint32_t> adjacency;   // three per face: the face across edge (i, i+1), or 0xFFFFFFFF
  std::vector<AttributeRangeData> attributeRanges;
  std::vector<XMaterial> materials;

  uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
  uint32_t FaceCount() const { return uint32_t(attributes.size()); }
};

inline constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;

}  // namespace d3dx_mesh
