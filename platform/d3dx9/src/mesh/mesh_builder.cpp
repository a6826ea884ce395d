// mesh_builder.cpp - turns the meshes of an X file into one attribute-sorted triangle mesh.
//
// Each stage is a routine below, called in order by BuildMesh:
//   ComputeFrameWorlds   - the world matrix of every frame (local x parent's world)
//   AppendMesh           - one X mesh, transformed, its vertices split by normal and its
//                          polygons triangulated as fans, appended to the result
//   SortFacesByAttribute - faces grouped by material, keeping file order within a material
//   BuildAttributeRanges - one range per material that has faces
//   BuildAdjacency       - each face's neighbour across each edge, found through shared
//                          positions (split copies of a vertex count as one point)
#include "mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dx_mesh {
namespace {

using Matrix = float[16];

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A material for meshes that name none when others in the same file do: opaque white, no texture.
XMaterial DefaultMaterial() {
  XMaterial material;
  for (float& c : material.diffuse) c = 1.0f;
  return material;
}

bool IsIdentity(const float* m) { return std::memcmp(m, kIdentity, sizeof kIdentity) == 0; }

// out = a x b, row-vector convention, single precision in the order of D3DXMatrixMultiply.
void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                     a[i * 4 + 3] * b[3 * 4 + j];
  std::memcpy(out, r, sizeof r);
}

struct FrameWorld {
  float matrix[16];
  bool identity;
  float normalMatrix[9];  // cofactors of the upper 3 x 3, signed so that normals keep their side
};

std::vector<FrameWorld> ComputeFrameWorlds(const XScene& scene) {
  std::vector<FrameWorld> worlds(scene.frames.size());
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    const XFrame& frame = scene.frames[i];
    FrameWorld& w = worlds[i];
    // Frames are stored parent first, so the parent's world is already known.
    if (frame.parent >= 0 && !worlds[size_t(frame.parent)].identity) {
      Multiply(frame.matrix, worlds[size_t(frame.parent)].matrix, w.matrix);
    } else {
      std::memcpy(w.matrix, frame.matrix, sizeof w.matrix);
    }
    w.identity = IsIdentity(w.matrix);
    const float* m = w.matrix;
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], k = m[10];
    // The cofactor matrix equals det x inverse-transpose: the transform that keeps normals
    // perpendicular to transformed surfaces. Its sign follows det so mirrored frames keep normals
    // pointing outwards.
    float cof[9] = {e * k - f * h, f * g - d * k, d * h - e * g, c * h - b * k, a * k - c * g,
                    b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
    const float det = a * cof[0] + b * cof[1] + c * cof[2];
    const float sign = det < 0.0f ? -1.0f : 1.0f;
    for (int j = 0; j < 9; ++j) w.normalMatrix[j] = cof[j] * sign;
  }
  return worlds;
}

void TransformPoint(const float* m, const float* p, float* out) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void TransformNormal(const float* cof, const float* n, float* out) {
  const float x = n[0], y = n[1], z = n[2];
  // Row vector times the cofactor matrix: n'_j = sum over i of n_i * C_ij.
  float r[3] = {x * cof[0] + y * cof[3] + z * cof[6], x * cof[1] + y * cof[4] + z * cof[7],
                x * cof[2] + y * cof[5] + z * cof[8]};
  const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  if (length > 0.0f)
    for (float& v : r) v /= length;
  std::memcpy(out, r, sizeof r);
}

bool SameNormal(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

struct BuildState {
  MeshData& out;
  std::vector<uint32_t> pointReps;  // per output vertex: the position it was made from
};

// Appends one vertex copied from position p of mesh, with normal n (or none).
void AppendVertex(BuildState& s, const XMeshRecord& mesh, const FrameWorld* world, uint32_t p, const float* normal,
                  uint32_t pointRep) {
  MeshData& out = s.out;
  float position[3];
  if (world && !world->identity) {
    TransformPoint(world->matrix, &mesh.positions[size_t(p) * 3], position);
  } else {
    std::memcpy(position, &mesh.positions[size_t(p) * 3], sizeof position);
  }
  out.positions.insert(out.positions.end(), position, position + 3);
  float n[3] = {0, 0, 0};
  if (normal) {
    if (world && !world->identity) {
      TransformNormal(world->normalMatrix, normal, n);
    } else {
      std::memcpy(n, normal, sizeof n);
    }
  }
  out.normals.insert(out.normals.end(), n, n + 3);
  const float uv[2] = {mesh.hasTexCoords ? mesh.texCoords[size_t(p) * 2] : 0.0f,
                       mesh.hasTexCoords ? mesh.texCoords[size_t(p) * 2 + 1] : 0.0f};
  out.texCoords.insert(out.texCoords.end(), uv, uv + 2);
  out.colors.push_back(mesh.hasColors ? mesh.colors[p] : 0xFFFFFFFFu);
  s.pointReps.push_back(pointRep);
}

void AppendMesh(BuildState& s, const XMeshRecord& mesh, const FrameWorld* world, uint32_t materialBase,
                uint32_t defaultMaterial) {
  MeshData& out = s.out;
  const uint32_t base = out.VertexCount();
  const uint32_t vertexCount = uint32_t(mesh.VertexCount());
  const size_t cornerCount = mesh.faceIndices.size();

  // Corner c of the file's faces becomes output vertex cornerVertex[c] (relative to base).
  std::vector<uint32_t> cornerVertex(mesh.faceIndices.begin(), mesh.faceIndices.end());
  std::vector<const float*> vertexNormal(vertexCount, nullptr);
  struct Split {
    uint32_t position;
    const float* normal;
    uint32_t vertex;
    uint32_t next;  // next split of the same position, or kNoNeighbour
  };
  std::vector<Split> splits;
  std::vector<uint32_t> firstSplit;
  if (mesh.hasNormals) {
    firstSplit.assign(vertexCount, kNoNeighbour);
    for (size_t c = 0; c < cornerCount; ++c) {
      const uint32_t p = mesh.faceIndices[c];
      const float* normal = &mesh.normals[size_t(mesh.normalIndices[c]) * 3];
      if (!vertexNormal[p]) {
        vertexNormal[p] = normal;  // the first normal a position meets stays with it
        continue;
      }
      if (SameNormal(vertexNormal[p], normal)) continue;
      uint32_t found = kNoNeighbour;
      for (uint32_t i = firstSplit[p]; i != kNoNeighbour; i = splits[i].next) {
        if (SameNormal(splits[i].normal, normal)) {
          found = splits[i].vertex;
          break;
        }
      }
      if (found == kNoNeighbour) {
        found = vertexCount + uint32_t(splits.size());
        splits.push_back(Split{p, normal, found, firstSplit[p]});
        firstSplit[p] = uint32_t(splits.size() - 1);
      }
      cornerVertex[c] = found;
    }
  }
  for (uint32_t p = 0; p < vertexCount; ++p) AppendVertex(s, mesh, world, p, vertexNormal[p], base + p);
  for (const Split& split : splits) AppendVertex(s, mesh, world, split.position, split.normal, base + split.position);

  // Polygons as fans around their first corner.
  size_t corner = 0;
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    const uint32_t size = mesh.faceSizes[f];
    const uint32_t attribute = mesh.hasMaterials ? materialBase + mesh.faceMaterials[f] : defaultMaterial;
    for (uint32_t k = 1; k + 1 < size; ++k) {
      out.indices.push_back(base + cornerVertex[corner]);
      out.indices.push_back(base + cornerVertex[corner + k]);
      out.indices.push_back(base + cornerVertex[corner + k + 1]);
      out.attributes.push_back(attribute);
    }
    corner += size;
  }
}

void SortFacesByAttribute(MeshData& mesh, uint32_t attributeCount) {
  const uint32_t faceCount = mesh.FaceCount();
  std::vector<uint32_t> start(size_t(attributeCount) + 1, 0);
  for (uint32_t a : mesh.attributes) ++start[size_t(a) + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<uint32_t> indices(mesh.indices.size()), attributes(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) {
    const uint32_t to = start[mesh.attributes[f]]++;
    attributes[to] = mesh.attributes[f];
    std::copy_n(&mesh.indices[size_t(f) * 3], 3, &indices[size_t(to) * 3]);
  }
  mesh.indices.swap(indices);
  mesh.attributes.swap(attributes);
}

}  // namespace

void BuildAttributeRanges(MeshData& mesh) {
  mesh.attributeRanges.clear();
  const uint32_t faceCount = mesh.FaceCount();
  for (uint32_t f = 0; f < faceCount;) {
    AttributeRangeData range;
    range.attribId = mesh.attributes[f];
    range.faceStart = f;
    uint32_t low = 0xFFFFFFFFu, high = 0;
    while (f < faceCount && mesh.attributes[f] == range.attribId) {
      for (int k = 0; k < 3; ++k) {
        low = std::min(low, mesh.indices[size_t(f) * 3 + k]);
        high = std::max(high, mesh.indices[size_t(f) * 3 + k]);
      }
      ++f;
    }
    range.faceCount = f - range.faceStart;
    range.vertexStart = low;
    range.vertexCount = high - low + 1;
    mesh.attributeRanges.push_back(range);
  }
}

void BuildAdjacency(MeshData& mesh, const std::vector<uint32_t>& pointReps) {
  const uint32_t faceCount = mesh.FaceCount();
  // Every edge under its undirected key (lower point, higher point), sorted so that the edges
  // over one pair of points are neighbours in the list, in face order. Within such a group an
  // edge's neighbour is the first face that runs the same points the other way round.
  struct Edge {
    uint64_t key;
    uint32_t face;
    uint8_t slot;     // which edge of the face: 0, 1 or 2
    bool ascending;   // runs from the lower point to the higher
    bool operator<(const Edge& o) const { return key != o.key ? key < o.key : face < o.face; }
  };
  std::vector<Edge> edges;
  edges.reserve(size_t(faceCount) * 3);
  for (uint32_t f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) {
      const uint64_t from = pointReps[mesh.indices[size_t(f) * 3 + k]];
      const uint64_t to = pointReps[mesh.indices[size_t(f) * 3 + (k + 1) % 3]];
      if (from == to) continue;  // a collapsed edge borders nothing
      const uint64_t key = from < to ? (from << 32) | to : (to << 32) | from;
      edges.push_back(Edge{key, f, uint8_t(k), from < to});
    }
  std::sort(edges.begin(), edges.end());
  mesh.adjacency.assign(size_t(faceCount) * 3, kNoNeighbour);
  for (size_t begin = 0; begin < edges.size();) {
    size_t end = begin;
    while (end < edges.size() && edges[end].key == edges[begin].key) ++end;
    // The first two distinct faces in each direction: enough to give every edge a neighbour
    // other than its own face, in time linear in the group however many faces share it.
    uint32_t first[2][2] = {{kNoNeighbour, kNoNeighbour}, {kNoNeighbour, kNoNeighbour}};
    for (size_t i = begin; i < end; ++i) {
      uint32_t* slots = first[edges[i].ascending];
      if (slots[0] == kNoNeighbour) {
        slots[0] = edges[i].face;
      } else if (slots[1] == kNoNeighbour && slots[0] != edges[i].face) {
        slots[1] = edges[i].face;
      }
    }
    for (size_t i = begin; i < end; ++i) {
      const uint32_t* opposite = first[!edges[i].ascending];
      const uint32_t neighbour = opposite[0] != edges[i].face ? opposite[0] : opposite[1];
      mesh.adjacency[size_t(edges[i].face) * 3 + edges[i].slot] = neighbour;
    }
    begin = end;
  }
}

bool BuildMesh(const XScene& scene, MeshData& mesh, std::string& error) {
  mesh = MeshData{};
  const std::vector<FrameWorld> worlds = ComputeFrameWorlds(scene);

  bool anyMaterials = false;
  size_t vertexTotal = 0, faceTotal = 0;
  for (const XMeshRecord& m : scene.meshes) {
    anyMaterials |= m.hasMaterials;
    mesh.hasNormals |= m.hasNormals;
    mesh.hasTexCoords |= m.hasTexCoords;
    mesh.hasColors |= m.hasColors;
    vertexTotal += m.VertexCount() + m.faceIndices.size();  // at most one split per corner
    for (uint32_t size : m.faceSizes) faceTotal += size > 2 ? size - 2 : 0;
  }
  if (vertexTotal > kMaxElementCount * size_t(4) || faceTotal > kMaxElementCount * size_t(4)) {
    error = "mesh too large";
    return false;
  }

  BuildState state{mesh, {}};
  mesh.indices.reserve(faceTotal * 3);
  mesh.attributes.reserve(faceTotal);
  size_t baseVertices = 0;
  for (const XMeshRecord& m : scene.meshes) baseVertices += m.VertexCount();
  mesh.positions.reserve(baseVertices * 3);
  mesh.normals.reserve(baseVertices * 3);
  mesh.texCoords.reserve(baseVertices * 2);
  mesh.colors.reserve(baseVertices);
  state.pointReps.reserve(baseVertices);
  for (const XMeshRecord& m : scene.meshes) {
    uint32_t materialBase = uint32_t(mesh.materials.size());
    uint32_t defaultMaterial = 0;
    if (m.hasMaterials) {
      mesh.materials.insert(mesh.materials.end(), m.materials.begin(), m.materials.end());
    } else if (anyMaterials) {
      defaultMaterial = materialBase;
      mesh.materials.push_back(DefaultMaterial());
    }
    const FrameWorld* world = m.frame >= 0 ? &worlds[size_t(m.frame)] : nullptr;
    AppendMesh(state, m, world, materialBase, defaultMaterial);
  }
  if (mesh.VertexCount() == 0 || mesh.FaceCount() == 0) {
    error = "the file holds no mesh with faces";
    return false;
  }
  if (!mesh.hasNormals) mesh.normals.clear();
  if (!mesh.hasTexCoords) mesh.texCoords.clear();
  if (!mesh.hasColors) mesh.colors.clear();

  const uint32_t attributeCount = std::max<uint32_t>(1, uint32_t(mesh.materials.size()));
  // Sorting moves faces, not vertices, so the point reps still hold; adjacency follows the
  // sorted face numbers.
  SortFacesByAttribute(mesh, attributeCount);
  BuildAttributeRanges(mesh);
  BuildAdjacency(mesh, state.pointReps);
  return true;
}

bool ReadXFileMesh(const uint8_t* data, size_t size, MeshData& mesh, std::string& error) {
  XFileBody body;
  XScene scene;
  return OpenXFile(data, size, body, error) && ParseXScene(body, scene, error) && BuildMesh(scene, mesh, error);
}

}  // namespace d3dx_mesh
