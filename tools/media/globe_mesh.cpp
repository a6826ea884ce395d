// globe_mesh.cpp - the UV sphere of the globe, written as a text X file.
//
// In: SGlobeShape. Out: X file text. Longitude -180 lies at u = 0 and grows eastwards; latitude 90
// lies at v = 0, matching the equirectangular Earth texture with north at the top. Seen from the
// camera on -z, east is to the right (+x).
#include "globe_mesh.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace media {

namespace {

struct SGlobeVertex {
  double x, y, z, u, v;
};

void AppendF(std::string& s, const char* pszFormat, double a, double b, double c) {
  char sz[128];
  std::snprintf(sz, sizeof sz, pszFormat, a, b, c);
  s += sz;
}

}  // namespace

std::string MakeGlobeXFile(const SGlobeShape& shape, const std::string& textureName) {
  const double kPi = 3.14159265358979323846;
  const int nSl = shape.nSlices, nSt = shape.nStacks;
  const double r = shape.fRadius;
  std::vector<SGlobeVertex> vVerts;
  auto fromAngles = [&](double lat, double lon, double u, double v) {
    vVerts.push_back({r * std::cos(lat) * std::sin(lon), r * std::sin(lat), -r * std::cos(lat) * std::cos(lon), u, v});
  };
  for (int c = 0; c < nSl; ++c) vVerts.push_back({0.0, r, 0.0, (c + 0.5) / nSl, 0.0});
  for (int row = 1; row < nSt; ++row) {
    double v = double(row) / nSt, lat = kPi * (0.5 - v);
    for (int c = 0; c <= nSl; ++c) {
      double u = double(c) / nSl;
      // The seam column reuses the exact position of column 0 so that the tangent builder sees
      // one shared position there.
      fromAngles(lat, c == nSl ? -kPi : 2.0 * kPi * u - kPi, u, v);
    }
  }
  const int nSouth = int(vVerts.size());
  for (int c = 0; c < nSl; ++c) vVerts.push_back({0.0, -r, 0.0, (c + 0.5) / nSl, 1.0});

  auto ring = [&](int row, int c) { return nSl + (row - 1) * (nSl + 1) + c; };
  std::vector<int> vFaces;
  for (int c = 0; c < nSl; ++c) vFaces.insert(vFaces.end(), {c, ring(1, c + 1), ring(1, c)});
  for (int row = 1; row < nSt - 1; ++row) {
    for (int c = 0; c < nSl; ++c) {
      int nw = ring(row, c), ne = ring(row, c + 1), sw = ring(row + 1, c), se = ring(row + 1, c + 1);
      vFaces.insert(vFaces.end(), {sw, nw, se});
      vFaces.insert(vFaces.end(), {nw, ne, se});
    }
  }
  for (int c = 0; c < nSl; ++c) vFaces.insert(vFaces.end(), {ring(nSt - 1, c), ring(nSt - 1, c + 1), nSouth + c});

  const size_t nVerts = vVerts.size(), nTris = vFaces.size() / 3;
  std::string s = "xof 0302txt 0032\n\n// A globe of radius 2 for d3d_tessaloon, made by its media builder.\n\nMesh Globe {\n";
  s += ' ';
  s += std::to_string(nVerts);
  s += ";\n";
  for (size_t i = 0; i < nVerts; ++i) {
    AppendF(s, " %.6f;%.6f;%.6f;", vVerts[i].x, vVerts[i].y, vVerts[i].z);
    s += i + 1 < nVerts ? ",\n" : ";\n";
  }
  auto appendFaces = [&]() {
    s += ' ';
    s += std::to_string(nTris);
    s += ";\n";
    for (size_t t = 0; t < nTris; ++t) {
      char sz[64];
      std::snprintf(sz, sizeof sz, " 3;%d,%d,%d;", vFaces[3 * t], vFaces[3 * t + 1], vFaces[3 * t + 2]);
      s += sz;
      s += t + 1 < nTris ? ",\n" : ";\n";
    }
  };
  appendFaces();
  s += "\n MeshNormals {\n ";
  s += std::to_string(nVerts);
  s += ";\n";
  for (size_t i = 0; i < nVerts; ++i) {
    AppendF(s, " %.6f;%.6f;%.6f;", vVerts[i].x / r, vVerts[i].y / r, vVerts[i].z / r);
    s += i + 1 < nVerts ? ",\n" : ";\n";
  }
  appendFaces();
  s += " }\n\n MeshTextureCoords {\n ";
  s += std::to_string(nVerts);
  s += ";\n";
  for (size_t i = 0; i < nVerts; ++i) {
    char sz[64];
    std::snprintf(sz, sizeof sz, " %.6f;%.6f;", vVerts[i].u, vVerts[i].v);
    s += sz;
    s += i + 1 < nVerts ? ",\n" : ";\n";
  }
  s += " }\n\n MeshMaterialList {\n  1;\n  ";
  s += std::to_string(nTris);
  s += ";\n";
  for (size_t t = 0; t < nTris; ++t) s += t + 1 < nTris ? "  0,\n" : "  0;\n";
  s += "\n  Material Earth {\n   1.000000;1.000000;1.000000;1.000000;;\n   0.000000;\n"
       "   0.000000;0.000000;0.000000;;\n   0.000000;0.000000;0.000000;;\n\n"
       "   TextureFilename {\n    \"";
  s += textureName;
  s += "\";\n   }\n  }\n }\n}\n";
  return s;
}

}  // namespace media
