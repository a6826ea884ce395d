// sample_files.h - the small X files the D3DX tests load, in any encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "xfile_writer.h"

namespace xtest {

// One frame translated by (10, 0, 0) holding a mesh of five vertices: a quad {0,1,2,3} with normal
// (0,0,-1) and material 1, and a triangle {1,4,2} with normal (0,0,1) and material 0. Vertices 1
// and 2 therefore carry two normals each. Material 0 is red with texture "red.png", material 1
// green without texture. Texture coordinates per vertex.
std::vector<uint8_t> SampleFile(Form form);

// A grid mesh of (cells + 1)^2 vertices and 2 x cells^2 triangles with normals and texture
// coordinates, in one material: large enough to span several compressed blocks.
std::vector<uint8_t> GridFile(Form form, uint32_t cells);

}  // namespace xtest
