// scene_test.cpp - what LoadScene leaves in the mesh, the overlay lists and the texture slots.
//
// The vertices of the demo's clone must equal a fresh clone of the same file in bytes 0-31 and
// carry exactly the tangent-space builder's results in bytes 32-67; the overlay lists hold the
// vectors the vertices carry; texture names are resolved below Media/ only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "demo_fixture.h"
#include "renderer/renderer.h"
#include "scene/scene.h"
#include "tangent/tangent_space.h"

namespace {

using demo_test::DemoFixture;

// Reads all bytes of a vertex or index buffer.
template <typename Buffer, typename Desc>
std::vector<BYTE> ReadBuffer(Buffer* lpBuffer) {
  // Desc must be the description type that matches Buffer. The whole buffer is locked read-only
  // and desc.Size bytes are copied. The reference to the buffer stays with the caller, who
  // releases it.
  Desc desc;
  lpBuffer->GetDesc(&desc);
  void* pData = NULL;
  EXPECT_EQ(lpBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY), D3D_OK);
  std::vector<BYTE> v(static_cast<BYTE*>(pData), static_cast<BYTE*>(pData) + desc.Size);
  lpBuffer->Unlock();
  return v;
}

// GetVertexBuffer adds a reference, so it is released after the copy.
std::vector<BYTE> MeshVertexBytes(ID3DXMesh* lpMesh) {
  IDirect3DVertexBuffer9* lpVB = NULL;
  lpMesh->GetVertexBuffer(&lpVB);
  std::vector<BYTE> v = ReadBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(lpVB);
  lpVB->Release();
  return v;
}

// Compares bit patterns rather than values, so 0.0f and -0.0f differ; results must be identical,
// not just close.
bool SameBits(const SVector3f& a, const SVector3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Scene : public DemoFixture {};

TEST_F(Scene, LoadSceneChangesOnlyBytes32To67WithTheBuildersResults) {
  ASSERT_TRUE(Start());

  // A fresh clone of the same file, in system memory: bytes 32-67 are zero there.
  ID3DXMesh* lpLoaded = NULL;
  ID3DXMesh* lpFresh = NULL;
  // The file is loaded into system memory and cloned to kMeshVertexFvf, giving the untouched
  // vertex layout to compare against.
  ASSERT_EQ(D3DXLoadMeshFromXA(kMeshFile, D3DXMESH_SYSTEMMEM, g_lpD3DDevice, NULL, NULL, NULL, NULL, &lpLoaded), D3D_OK);
  ASSERT_EQ(lpLoaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kMeshVertexFvf, g_lpD3DDevice, &lpFresh), D3D_OK);
  lpLoaded->Release();
  std::vector<BYTE> vFresh = MeshVertexBytes(lpFresh);
  IDirect3DIndexBuffer9* lpIB = NULL;
  lpFresh->GetIndexBuffer(&lpIB);
  std::vector<BYTE> vIndexBytes = ReadBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(lpIB);
  lpIB->Release();
  // The vectors hold copies of the bytes, so the fresh mesh can be released here.
  lpFresh->Release();

  std::vector<BYTE> vActual = MeshVertexBytes(g_lpMesh);
  ASSERT_EQ(vActual.size(), vFresh.size());
  const size_t uCount = vActual.size() / sizeof(SMeshVertex);
  ASSERT_GT(uCount, 0u);
  EXPECT_EQ(g_nNumVertices, int(uCount));

  // The builder's input is taken from the fresh clone's positions and texture coordinates only.
  std::vector<SVertexFix> vVertices(uCount);
  const SMeshVertex* pFresh = reinterpret_cast<const SMeshVertex*>(vFresh.data());
  for (size_t i = 0; i < uCount; ++i) {
    vVertices[i].position = pFresh[i].position;
    vVertices[i].texCoord = SVector2f(pFresh[i].u, pFresh[i].v);
  }
  std::vector<int> vIndices;
  // Each index is two bytes, low byte first: bytes 0x34, 0x12 give 0x1234. The i + 1 bound drops
  // any odd trailing byte.
  for (size_t i = 0; i + 1 < vIndexBytes.size(); i += 2) vIndices.push_back(vIndexBytes[i] | (vIndexBytes[i + 1] << 8));
  ASSERT_TRUE(ComputeTangentSpace(vVertices, vIndices));

  const SMeshVertex* pActual = reinterpret_cast<const SMeshVertex*>(vActual.data());
  size_t uMismatches = 0;
  // Stops after five mismatches so that one broken build does not flood the output.
  for (size_t i = 0; i < uCount && uMismatches < 5; ++i) {
    // Bytes 0-31 must equal the fresh clone's. The tangent, binormal and frameNormal must match
    // the builder's tangent, binormal and normal bit for bit.
    bool bSame = std::memcmp(&pActual[i], &pFresh[i], 32) == 0 && SameBits(pActual[i].tangent, vVertices[i].tangent) &&
                 SameBits(pActual[i].binormal, vVertices[i].binormal) &&
                 SameBits(pActual[i].frameNormal, vVertices[i].normal);
    if (!bSame) {
      ++uMismatches;
      ADD_FAILURE() << "vertex " << i << " differs from the clone plus the builder's frame";
    }
  }
}

TEST_F(Scene, GlobeIsASphereOfRadiusTwoWithASeamAndNoZeroAreaTriangles) {
  ASSERT_TRUE(Start());
  std::vector<BYTE> vBytes = MeshVertexBytes(g_lpMesh);
  const SMeshVertex* pV = reinterpret_cast<const SMeshVertex*>(vBytes.data());
  const size_t uCount = vBytes.size() / sizeof(SMeshVertex);
  // Fewer than 65536 vertices means every one can be addressed by a 16-bit index.
  EXPECT_LT(uCount, 65536u) << "16-bit indices";
  size_t uSeamPairs = 0;
  for (size_t i = 0; i < uCount; ++i) {
    const SVector3f& p = pV[i].position;
    EXPECT_NEAR(Length(p), 2.0f, 1e-5f) << "vertex " << i;
    // The seam: at u = 1 every vertex repeats the position of a u = 0 vertex.
    if (pV[i].u == 1.0f) {
      // Scans every vertex for a u = 0 partner with the same position bits and the same v; each
      // match counts as one seam pair.
      for (size_t j = 0; j < uCount; ++j)
        if (pV[j].u == 0.0f && SameBits(pV[j].position, p) && pV[j].v == pV[i].v) ++uSeamPairs;
    }
  }
  EXPECT_GT(uSeamPairs, 10u);
  IDirect3DIndexBuffer9* lpIB = NULL;
  g_lpMesh->GetIndexBuffer(&lpIB);
  std::vector<BYTE> vIndexBytes = ReadBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(lpIB);
  lpIB->Release();
  const WORD* pI = reinterpret_cast<const WORD*>(vIndexBytes.data());
  // Reads triangles as three consecutive WORD indices; the bound stops before a triangle that
  // would run past the end.
  for (size_t t = 0; t + 2 < vIndexBytes.size() / 2; t += 3) {
    SVector3f e1 = pV[pI[t + 1]].position - pV[pI[t]].position, e2 = pV[pI[t + 2]].position - pV[pI[t]].position;
    SVector3f n = CrossProduct(e1, e2);
    // The cross product's length is twice the triangle's area, so this rules out degenerate
    // triangles.
    EXPECT_GT(Length(n), 1e-4f) << "triangle " << t / 3;
    // Wound clockwise seen from outside: the face normal points away from the centre.
    EXPECT_GT(DotProduct(n, pV[pI[t]].position), 0.0f) << "triangle " << t / 3;
  }
}

TEST_F(Scene, OverlayListsHoldTheVectorsTheVerticesCarry) {
  ASSERT_TRUE(Start());
  std::vector<BYTE> vBytes = MeshVertexBytes(g_lpMesh);
  const SMeshVertex* pV = reinterpret_cast<const SMeshVertex*>(vBytes.data());
  ASSERT_EQ(size_t(g_nNumVertices), vBytes.size() / sizeof(SMeshVertex));

  // Each overlay list is paired, through a pointer to member, with the vertex vector it should
  // draw and the colour its lines must carry.
  struct SList {
    const SLineVertex* pLines;
    SVector3f SMeshVertex::*pVector;
    D3DCOLOR color;
  } lists[] = {{g_pNormalLines, &SMeshVertex::frameNormal, 0xFFFFFF00},
               {g_pTangentLines, &SMeshVertex::tangent, 0xFFFF0000},
               {g_pBinormalLines, &SMeshVertex::binormal, 0xFF00FF00}};
  for (const SList& list : lists) {
    ASSERT_NE(list.pLines, nullptr);
    for (int i = 0; i < g_nNumVertices; ++i) {
      const SVector3f& p = pV[i].position;
      const SVector3f& d = pV[i].*list.pVector;
      SVector3f end(0.1f * d.x + p.x, 0.1f * d.y + p.y, 0.1f * d.z + p.z);
      ASSERT_TRUE(SameBits(list.pLines[2 * i].position, p)) << "start of line " << i;
      ASSERT_TRUE(SameBits(list.pLines[2 * i + 1].position, end)) << "end of line " << i;
      ASSERT_EQ(list.pLines[2 * i].color, list.color);
      ASSERT_EQ(list.pLines[2 * i + 1].color, list.color);
    }
  }
}

TEST_F(Scene, SuccessfulStartLeavesErrorTxtAlone) {
  // An earlier error.txt is written first; a successful start must leave its contents unchanged.
  m_dir.WriteFile("error.txt", "from an earlier run\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_dir.ReadFile("error.txt"), "from an earlier run\n");
  EXPECT_NE(g_lpVertexShader, nullptr);
  EXPECT_NE(g_lpPixelShader, nullptr);
  EXPECT_NE(g_lpNormalMap, nullptr);
  EXPECT_NE(g_lpEnvCubeMap, nullptr);
}

// A 2 x 2 grey true-colour TGA.
std::string TinyTga() {
  // Header byte 2 = 2 marks uncompressed true colour, bytes 12 and 14 set width and height to 2,
  // and byte 16 sets 24 bits per texel. The 12 bytes of 0x80 that follow are 2 x 2 texels of 3
  // bytes each.
  std::string s(18, '\0');
  s[2] = 2;
  s[12] = 2;
  s[14] = 2;
  s[16] = 24;
  s += std::string(12, '\x80');
  return s;
}

// One triangle per material, each material naming the texture given (nullptr: no TextureFilename).
std::string MeshWithMaterials(const std::vector<const char*>& vNames) {
  // Triangle k uses vertices (k, 0, 0), (k + 1, 0, 0) and (k, 1, 0); for k = 2 that is (2, 0, 0),
  // (3, 0, 0), (2, 1, 0). The last entry of each list ends in ";;" and the others in ",".
  const size_t n = vNames.size();
  std::string s = "xof 0302txt 0032\nMesh M {\n" + std::to_string(3 * n) + ";\n";
  for (size_t k = 0; k < n; ++k) {
    float x = float(k);
    for (int j = 0; j < 3; ++j) {
      s += std::to_string(x + (j == 1 ? 1.0f : 0.0f)) + ";" + std::to_string(j == 2 ? 1.0f : 0.0f) + ";0.0;";
      s += (k + 1 == n && j == 2) ? ";\n" : ",\n";
    }
  }
  s += std::to_string(n) + ";\n";
  for (size_t k = 0; k < n; ++k)
    s += "3;" + std::to_string(3 * k) + "," + std::to_string(3 * k + 1) + "," + std::to_string(3 * k + 2) + ";" +
         (k + 1 == n ? ";\n" : ",\n");
  s += "MeshTextureCoords {\n" + std::to_string(3 * n) + ";\n";
  // Each triangle's corners get texture coordinates (0, 0), (1, 0) and (0, 1), in order.
  for (size_t k = 0; k < 3 * n; ++k) s += std::string(k % 3 == 1 ? "1.0;0.0;" : k % 3 == 2 ? "0.0;1.0;" : "0.0;0.0;") + (k + 1 == 3 * n ? ";\n" : ",\n");
  // The list gives n materials and n faces, and face k uses material k, so slot k's texture comes
  // from name k.
  s += "}\nMeshMaterialList {\n" + std::to_string(n) + ";\n" + std::to_string(n) + ";\n";
  for (size_t k = 0; k < n; ++k) s += std::to_string(k) + (k + 1 == n ? ";\n" : ",\n");
  for (const char* pszName : vNames) {
    // Each Material carries a face colour, power, specular and emissive colour before its optional
    // TextureFilename.
    s += "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n";
    if (pszName != nullptr) s += std::string("TextureFilename { \"") + pszName + "\"; }\n";
    s += "}\n";
  }
  s += "}\n}\n";
  return s;
}

TEST_F(Scene, TextureNamesResolveBelowMediaOnly) {
  const std::string outside = (m_dir.Path() / "outside.tga").string();
  const std::string tooLong = "sub/" + std::string(251, 'a') + ".tga";  // 6 + 259 bytes: does not fit 260
  struct SSlot {
    const char* pszName;
    // Whether slot pszName should end with a loaded texture.
    bool bLoaded;
  } slots[] = {
      {"tex.tga", true},
      {"sub/tex.tga", true},
      {"sub/../tex.tga", true},
      {"sub\\tex.tga", true},
      {nullptr, false},
      {"missing.tga", false},
      {"../outside.tga", false},
      {"sub/../../outside.tga", false},
      {outside.c_str(), false},
      {tooLong.c_str(), false},
      // Symbolic links inside Media/: followed, and refused when they lead out of it.
      {"file_link.tga", false},
      {"folder_link/outside.tga", false},
      {"inner_file_link.tga", true},
      {"inner_folder_link/tex.tga", true},
  };
  std::vector<const char*> vNames;
  for (const SSlot& slot : slots) vNames.push_back(slot.pszName);
  // The generated mesh replaces Media/earth.x, so Start loads one material per slot.
  m_dir.WriteFile("Media/earth.x", MeshWithMaterials(vNames));
  m_dir.WriteFile("Media/tex.tga", TinyTga());
  m_dir.WriteFile("Media/sub/tex.tga", TinyTga());
  m_dir.WriteFile("outside.tga", TinyTga());
  // Backslashes separate folders only on Windows; give the name a file of its own here.
  m_dir.WriteFile("Media/sub\\tex.tga", TinyTga());
  // file_link and folder_link lead outside Media/ (to outside.tga and to the scratch folder
  // itself); the two inner links resolve to files inside it.
  std::filesystem::create_symlink("../outside.tga", m_dir.Media() / "file_link.tga");
  std::filesystem::create_directory_symlink(m_dir.Path(), m_dir.Media() / "folder_link");
  std::filesystem::create_symlink("tex.tga", m_dir.Media() / "inner_file_link.tga");
  std::filesystem::create_directory_symlink("sub", m_dir.Media() / "inner_folder_link");

  ASSERT_TRUE(Start());
  // One material per slot, in order, so g_lpMeshTextures[i] belongs to slots[i].
  ASSERT_EQ(g_dwNumMaterials, DWORD(std::size(slots)));
  for (size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(g_lpMeshTextures[i] != nullptr, slots[i].bLoaded) << "slot " << i << ": " << (slots[i].pszName ? slots[i].pszName : "(none)");
}

// A texture name and whether IsTextureNameInsideMedia should accept it.
struct SNameCase {
  const char* pszName;
  bool bInside;
};

class TextureName : public ::testing::TestWithParam<SNameCase> {};

TEST_P(TextureName, IsAcceptedOnlyInsideMedia) { EXPECT_EQ(IsTextureNameInsideMedia(GetParam().pszName), GetParam().bInside); }

// A name is rejected once ".." climbs above its start. For example, "a/./../.." goes into a, stays
// there, comes back out, then climbs above. Backslashes count as separators here, and absolute,
// backslash-rooted and drive-letter names are rejected. Dots inside a component, as in "..a.tga"
// or "a../b.tga", and the empty name are accepted.
INSTANTIATE_TEST_SUITE_P(Names, TextureName,
                         ::testing::Values(SNameCase{"earth.tga", true}, SNameCase{"", true},
                                           SNameCase{"a/b/c.tga", true}, SNameCase{"a/../b.tga", true},
                                           SNameCase{"./a.tga", true}, SNameCase{"a//b.tga", true},
                                           SNameCase{"..", false}, SNameCase{"../a.tga", false},
                                           SNameCase{"a/../../b.tga", false}, SNameCase{"a\\..\\..\\b.tga", false},
                                           SNameCase{"/etc/passwd", false}, SNameCase{"\\share\\a.tga", false},
                                           SNameCase{"C:/a.tga", false}, SNameCase{"a/./../..", false},
                                           SNameCase{"..a.tga", true}, SNameCase{"a../b.tga", true}));

}  // namespace
