// xfile_scene.h - what the X-file parser extracts: frames and meshes as the file states them.
//
// In: an opened X file (xfile_container.h). Out: an XScene of plain records, still in the file's
// own terms (polygon faces, separate normal indices, materials per mesh, frame transforms not yet
// applied); mesh_builder.h turns it into one drawable mesh. Every index has been checked against
// the array it refers to, so the builder can trust them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xfile_container.h"

namespace d3dx_mesh {

struct XMaterial {
  float diffuse[4] = {0, 0, 0, 0};  // faceColor: r, g, b, a
  float power = 0;
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  bool hasTexture = false;
  std::string textureFilename;
};

// Faces are stored flat: faceSizes[f] corners for face f, their indices one after another in
// faceIndices (and, for normals, in normalIndices with the same layout).
struct XMeshRecord {
  int frame = -1;  // index into XScene::frames; -1 for a mesh outside any frame
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> faceSizes;
  std::vector<uint32_t> faceIndices;

  bool hasNormals = false;
  std::vector<float> normals;  // x, y, z per normal
  std::vector<uint32_t> normalIndices;

  bool hasTexCoords = false;
  std::vector<float> texCoords;  // u, v per vertex

  bool hasColors = false;
  std::vector<uint32_t> colors;  // A8R8G8B8 per vertex; white where the file gives none

  bool hasMaterials = false;
  std::vector<uint32_t> faceMaterials;  // one per face, each < materials.size()
  std::vector<XMaterial> materials;

  size_t VertexCount() const { return positions.size() / 3; }
  size_t FaceCount() const { return faceSizes.size(); }
};

struct XFrame {
  int parent = -1;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major, row vectors
};

struct XScene {
  std::vector<XFrame> frames;
  std::vector<XMeshRecord> meshes;
};

// Upper limits on what one file may declare, far beyond any real mesh, so that hostile counts
// fail before they are allocated. Counts are also checked against the data actually present.
inline constexpr uint32_t kMaxElementCount = 1u << 24;
inline constexpr int kMaxNestingDepth = 64;

// Parses the data objects of body. Templates and unknown objects are skipped. Returns false with
// a reason when the data is malformed.
bool ParseXScene(const XFileBody& body, XScene& scene, std::string& error);

}  // namespace d3dx_mesh
