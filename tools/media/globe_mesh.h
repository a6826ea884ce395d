// globe_mesh.h - the globe as a text X file.
//
// In: the sphere's radius and tessellation and the name of its texture file. Out: the text of an
// X file (format 0302, text) with one mesh: positions, normals, texture coordinates and one
// material naming the texture.
#pragma once

#include <string>

namespace media {

struct SGlobeShape {
  float fRadius = 2.0f;  // fills most of a 600 x 600 window from the camera at distance ~6.3
  int nSlices = 72;      // columns of longitude, 5 degrees each
  int nStacks = 36;      // rows of latitude, 5 degrees each
};

// Vertex layout: one pole vertex per slice at each pole (so that no pole triangle has zero area
// and each carries its own u), rings 1 .. nStacks - 1 with nSlices + 1 vertices each (the first
// and last of a ring share a position: the texture seam at longitude 180). Triangles are wound
// clockwise seen from outside, Direct3D's front face.
std::string MakeGlobeXFile(const SGlobeShape& shape, const std::string& textureName);

}  // namespace media
