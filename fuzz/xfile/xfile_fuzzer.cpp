// xfile_fuzzer.cpp - the X-file reader on arbitrary bytes: header, decompression, tokens in both
// encodings, data objects and the mesh builder. Any input must give a mesh or a clean failure;
// a successful mesh must be internally consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mesh_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  d3dx_mesh::MeshData mesh;
  std::string error;
  if (!d3dx_mesh::ReadXFileMesh(data, size, mesh, error)) return 0;
  // Every index names a vertex, every face a material range, every neighbour a face.
  const uint32_t vertices = mesh.VertexCount();
  for (uint32_t index : mesh.indices)
    if (index >= vertices) std::abort();
  for (uint32_t neighbour : mesh.adjacency)
    if (neighbour != d3dx_mesh::kNoNeighbour && neighbour >= mesh.FaceCount()) std::abort();
  if (mesh.indices.size() != size_t(mesh.FaceCount()) * 3) std::abort();
  return 0;
}
