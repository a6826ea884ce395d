// mesh_builder.h - from the records of an X file to one triangle mesh.
//
// In: an XScene (xfile_scene.h). Out: a MeshData (mesh_data.h). Stages, in order: place each mesh
// in the world of its frame; split vertices whose position carries different normals; triangulate
// polygons as fans; merge all meshes, numbering their materials one after another; sort faces by
// material; find each face's neighbours. Also the one-call reader of a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh_data.h"
#include "xfile_scene.h"

namespace d3dx_mesh {

// Builds mesh from scene. Fails (false, with a reason) only when the result would be empty of
// vertices or exceed the element limits.
bool BuildMesh(const XScene& scene, MeshData& mesh, std::string& error);

// The attribute table of an attribute-sorted mesh: one range per run of equal attributes, with
// the span of vertex indices its faces use.
void BuildAttributeRanges(MeshData& mesh);

// Each face's neighbour across edges (0,1), (1,2), (2,0), matching edges by pointReps (per
// vertex: the number of the point it stands for), kNoNeighbour where there is none.
void BuildAdjacency(MeshData& mesh, const std::vector<uint32_t>& pointReps);

// Opens, parses and builds: the whole way from file bytes to a mesh.
bool ReadXFileMesh(const uint8_t* data, size_t size, MeshData& mesh, std::string& error);

}  // namespace d3dx_mesh
