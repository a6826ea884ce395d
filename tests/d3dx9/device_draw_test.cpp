// Meshes on the software device: a loaded mesh drawn subset by subset through the fixed-function
// pipeline lands on exactly the pixels of that subset's faces; a D3DPOOL_DEFAULT clone draws
// the same picture.
#include <gtest/gtest.h>

#include <d3dx9mesh.h>

#include <string>

#include "device_fixture.h"

namespace {

// Two quads covering the left and right halves of clip space, as polygons of four corners: the
// left one red and in material 1, the right one green and in material 0.
const std::string kHalves =
    "xof 0303txt 0032\n"
    "Mesh Halves {\n"
    "  8; -1;-1;0.5;, -1;1;0.5;, 0;1;0.5;, 0;-1;0.5;, 0;-1;0.5;, 0;1;0.5;, 1;1;0.5;, 1;-1;0.5;;\n"
    "  2; 4;0,1,2,3;, 4;4,5,6,7;;\n"
    "  MeshVertexColors { 8; 0;1;0;0;1;;, 1;1;0;0;1;;, 2;1;0;0;1;;, 3;1;0;0;1;;,\n"
    "                        4;0;1;0;1;;, 5;0;1;0;1;;, 6;0;1;0;1;;, 7;0;1;0;1;;; }\n"
    "  MeshMaterialList { 2; 2; 1, 0;;\n"  // the left face is listed first: the loader sorts by material
    "    Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
    "    Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } }\n"
    "}\n";

class MeshDrawTest : public DeviceTest {
 protected:
  ID3DXMesh* Load(DWORD options) {
    ID3DXMesh* mesh = nullptr;
    DWORD materials = 0;
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(kHalves.data(), DWORD(kHalves.size()), options, device, nullptr, nullptr,
                                        nullptr, &materials, &mesh),
              D3D_OK);
    EXPECT_EQ(materials, 2u);
    return mesh;
  }

  // Draws the given subsets with identity transforms and returns the frame.
  const fakewin::Frame& Draw(ID3DXMesh* mesh, std::initializer_list<DWORD> subsets) {
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    Begin(0xFF0000FF);
    device->SetFVF(D3DFVF_XYZRHW);  // DrawSubset must replace this with the mesh's own format
    for (DWORD s : subsets) EXPECT_EQ(mesh->DrawSubset(s), D3D_OK);
    return End();
  }
};

TEST_F(MeshDrawTest, EachSubsetFillsOnlyItsOwnHalf) {
  ID3DXMesh* mesh = Load(D3DXMESH_SYSTEMMEM);
  ASSERT_NE(mesh, nullptr);
  const struct {
    std::initializer_list<DWORD> subsets;
    uint32_t left, right;
  } cases[] = {
      {{0}, 0x0000FF, 0x00FF00},
      {{1}, 0xFF0000, 0x0000FF},
      {{0, 1}, 0xFF0000, 0x00FF00},
      {{2}, 0x0000FF, 0x0000FF},
  };
  for (const auto& c : cases) {
    const fakewin::Frame& frame = Draw(mesh, c.subsets);
    for (int y = 0; y < frame.height; y += 7) {
      EXPECT_EQ(frame.At(2, y), c.left) << y;
      EXPECT_EQ(frame.At(frame.width - 3, y), c.right) << y;
    }
  }
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(MeshDrawTest, DefaultPoolCloneDrawsTheSamePicture) {
  ID3DXMesh* loaded = Load(D3DXMESH_SYSTEMMEM);
  ASSERT_NE(loaded, nullptr);
  ID3DXMesh* clone = nullptr;
  ASSERT_EQ(loaded->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, device, &clone),
            D3D_OK);
  const std::vector<uint32_t> expected = Draw(loaded, {1}).pixels;
  ASSERT_EQ(expected[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Draw(clone, {1}).pixels, expected);
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(loaded->Release(), 0u);
}

}  // namespace
