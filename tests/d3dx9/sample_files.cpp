// sample_files.cpp - the test meshes, written through XFileWriter.
#include "sample_files.h"

namespace xtest {

// Every Open must be matched by a Close before Finish; the nesting here is Frame, Mesh,
// MeshMaterialList, Material.
std::vector<uint8_t> SampleFile(Form form) {
  XFileWriter w(form);
  w.Open("Frame", "Root");
  // The last row of the matrix is the translation (10, 0, 0) that the reader applies to every
  // vertex.
  w.Open("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}).Close();
  w.Open("Mesh", "Sample");
  // A count of 5, then 15 floats of x, y, z.
  w.Ints({5}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0});
  w.Faces({{0, 1, 2, 3}, {1, 4, 2}});
  w.Open("MeshNormals").Ints({2}).Floats({0, 0, -1, 0, 0, 1}).Faces({{0, 0, 0, 0}, {1, 1, 1}}).Close();
  w.Open("MeshTextureCoords").Ints({5}).Floats({0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.25}).Close();
  // 2 materials and 2 face entries: face 0, the quad, takes material 1, and face 1, the triangle,
  // takes material 0.
  w.Open("MeshMaterialList").Ints({2, 2, 1, 0});
  // Diffuse RGBA, power, specular RGB and emissive RGB, in that order.
  w.Open("Material", "Red").Floats({1, 0, 0, 1}).Floats({8}).Floats({1, 1, 1}).Floats({0, 0, 0});
  w.Open("TextureFilename").String("red.png").Close();
  w.Close();
  w.Open("Material", "Green").Floats({0, 1, 0, 1}).Floats({0}).Floats({0, 0, 0}).Floats({0.25, 0.5, 0}).Close();
  w.Close();  // MeshMaterialList
  w.Close();  // Mesh
  w.Close();  // Frame
  return w.Finish();
}

// side is cells + 1, so 40 cells give 41 * 41 = 1681 vertices and 3200 triangles.
std::vector<uint8_t> GridFile(Form form, uint32_t cells) {
  const uint32_t side = cells + 1;
  std::vector<double> positions, normals, uvs;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      // z varies as (7x + 3y) mod 5 times 0.5; for example, x = 1, y = 0 gives 7 mod 5 = 2, so z =
      // 1.0.
      positions.insert(positions.end(), {x * 0.125, y * 0.25, (x * 7 + y * 3) % 5 * 0.5});
      normals.insert(normals.end(), {0, 0, -1});
      uvs.insert(uvs.end(), {double(x) / cells, double(y) / cells});
    }
  std::vector<std::vector<uint32_t>> faces;
  for (uint32_t y = 0; y < cells; ++y)
    for (uint32_t x = 0; x < cells; ++x) {
      const uint32_t v = y * side + x;
      // Each cell becomes two triangles over its corners v, v + 1, v + side and v + side + 1. With
      // side 41 and v = 0 they are {0,41,1} and {1,41,42}.
      faces.push_back({v, v + side, v + 1});
      faces.push_back({v + 1, v + side, v + side + 1});
    }
  XFileWriter w(form);
  w.Open("Mesh", "Grid").Ints({side * side}).Floats(positions).Faces(faces);
  w.Open("MeshNormals").Ints({side * side}).Floats(normals).Faces(faces).Close();
  w.Open("MeshTextureCoords").Ints({side * side}).Floats(uvs).Close();
  // One material and a single face entry. A short list repeats its last index, so every face gets
  // material 0.
  w.Open("MeshMaterialList").Ints({1, 1, 0});
  // A single call writes all eleven material floats: diffuse, power, specular, emissive.
  w.Open("Material").Floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}).Open("TextureFilename").String("grid.png").Close().Close();
  w.Close();
  w.Close();
  return w.Finish();
}

}  // namespace xtest
