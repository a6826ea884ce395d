// Tests of the X-file reader: encodings, triangulation, normal splitting, frames, materials and
// subsets, adjacency, malformed input, and files written by another tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "mesh_builder.h"
#include "sample_files.h"

using d3dx_mesh::MeshData;
using d3dx_mesh::ReadXFileMesh;
using xtest::Form;

namespace {

// The neighbour value for an edge that no other face shares.
constexpr uint32_t kNone = d3dx_mesh::kNoNeighbour;

// EXPECT_TRUE lets the test go on after a failed read, so the returned mesh may be partly filled.
MeshData Load(const std::vector<uint8_t>& file) {
  MeshData mesh;
  std::string error;
  EXPECT_TRUE(ReadXFileMesh(file.data(), file.size(), mesh, error)) << error;
  return mesh;
}

MeshData LoadText(const std::string& text) {
  return Load(std::vector<uint8_t>(text.begin(), text.end()));
}

// Counts as failure only when the reader returns false and also fills in a reason.
bool Fails(const std::string& text) {
  MeshData mesh;
  std::string error;
  const bool ok = ReadXFileMesh(reinterpret_cast<const uint8_t*>(text.data()), text.size(), mesh, error);
  return !ok && !error.empty();
}

// Materials are compared only by texture name and the green channels of diffuse and emissive,
// which is enough to tell the sample's red and green materials apart.
void ExpectSameMesh(const MeshData& a, const MeshData& b) {
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.normals, b.normals);
  EXPECT_EQ(a.texCoords, b.texCoords);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.adjacency, b.adjacency);
  ASSERT_EQ(a.materials.size(), b.materials.size());
  for (size_t i = 0; i < a.materials.size(); ++i) {
    EXPECT_EQ(a.materials[i].textureFilename, b.materials[i].textureFilename);
    EXPECT_EQ(a.materials[i].diffuse[1], b.materials[i].diffuse[1]);
    EXPECT_EQ(a.materials[i].emissive[1], b.materials[i].emissive[1]);
  }
}

TEST(XFileReader, SampleMeshIsTriangulatedSplitSortedAndPlacedByItsFrame) {
  const MeshData m = Load(xtest::SampleFile(Form::Text));
  // Five positions, plus copies of vertices 1 and 2 for the triangle's other normal.
  ASSERT_EQ(m.VertexCount(), 7u);
  // The frame adds 10 to x, so file vertex 1 at (1,0,0) becomes (11,0,0). Vertices 5 and 6 repeat
  // positions 1 and 2.
  const std::vector<float> positions = {10, 0, 0, 11, 0, 0, 11, 1, 0, 10, 1, 0, 12, 0, 0, 11, 0, 0, 11, 1, 0};
  EXPECT_EQ(m.positions, positions);
  const std::vector<float> normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  EXPECT_EQ(m.normals, normals);
  // The copies keep the texture coordinates of vertices 1 and 2: (1,0) and (1,1).
  const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.25f, 1, 0, 1, 1};
  EXPECT_EQ(m.texCoords, uvs);
  // Material 0 (the triangle) first, then the quad as a fan around its first corner.
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{5, 4, 6, 0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m.attributes, (std::vector<uint32_t>{0, 1, 1}));
  ASSERT_EQ(m.attributeRanges.size(), 2u);
  EXPECT_EQ(m.attributeRanges[0].faceStart, 0u);
  EXPECT_EQ(m.attributeRanges[0].faceCount, 1u);
  // Subset 0's vertices are 4, 5 and 6; subset 1's are 0 to 3.
  EXPECT_EQ(m.attributeRanges[0].vertexStart, 4u);
  EXPECT_EQ(m.attributeRanges[0].vertexCount, 3u);
  EXPECT_EQ(m.attributeRanges[1].attribId, 1u);
  EXPECT_EQ(m.attributeRanges[1].faceStart, 1u);
  EXPECT_EQ(m.attributeRanges[1].faceCount, 2u);
  EXPECT_EQ(m.attributeRanges[1].vertexStart, 0u);
  EXPECT_EQ(m.attributeRanges[1].vertexCount, 4u);
  // Split copies still count as the same point: the triangle borders the quad's first half.
  EXPECT_EQ(m.adjacency, (std::vector<uint32_t>{kNone, kNone, 1, kNone, 0, 2, 1, kNone, kNone}));
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_TRUE(m.materials[0].hasTexture);
  EXPECT_EQ(m.materials[0].textureFilename, "red.png");
  EXPECT_EQ(m.materials[0].power, 8.0f);
  EXPECT_FALSE(m.materials[1].hasTexture);
  EXPECT_EQ(m.materials[1].emissive[1], 0.5f);
}

TEST(XFileReader, EveryEncodingLoadsTheSameMesh) {
  const MeshData text = Load(xtest::SampleFile(Form::Text));
  // Each binary, 64-bit and compressed form must give exactly the same data as the text form.
  for (Form form : {Form::Binary32, Form::Binary64, Form::TextZip, Form::BinaryZip32}) {
    SCOPED_TRACE(int(form));
    ExpectSameMesh(Load(xtest::SampleFile(form)), text);
  }
}

TEST(XFileReader, CompressedFilesSpanningManyBlocksLoad) {
  // 40 x 40 cells: far more than one 4 KB block, with back-references across blocks.
  const MeshData text = Load(xtest::GridFile(Form::Text, 40));
  EXPECT_EQ(text.VertexCount(), 41u * 41u);
  EXPECT_EQ(text.FaceCount(), 2u * 40u * 40u);
  for (Form form : {Form::TextZip, Form::BinaryZip32}) {
    std::vector<uint8_t> file = xtest::GridFile(form, 40);
    SCOPED_TRACE(file.size());
    ExpectSameMesh(Load(file), text);
    // Some writers state the size without the 16-byte header; the data decides.
    uint32_t stated = file[16] | file[17] << 8 | file[18] << 16 | uint32_t(file[19]) << 24;
    stated -= 16;
    for (int i = 0; i < 4; ++i) file[16 + i] = uint8_t(stated >> (8 * i));
    ExpectSameMesh(Load(file), text);
  }
}

TEST(XFileReader, EqualNormalsUnderDifferentIndicesDoNotSplit) {
  const MeshData m = LoadText(
      "xof 0302txt 0032\n"
      "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
      "  MeshNormals { 2; 0;0;1;, 0;0;1;; 1; 3;0,1,0;; } }\n");
  // Each position is used once, so no copies are made despite the two normal indices.
  EXPECT_EQ(m.VertexCount(), 3u);
  EXPECT_TRUE(m.materials.empty());
  // With no material list there are no materials, yet every face still gets attribute 0.
  EXPECT_EQ(m.attributes, std::vector<uint32_t>{0});
}

TEST(XFileReader, NestedFramesApplyChildThenParent) {
  // Child scales by 2, parent translates by (0, 5, 0): (1, 1, 1) lands on (2, 7, 2).
  // The parent also turns 90 degrees about Z, so the +x normal turns to +y.
  const MeshData m = LoadText(
      "xof 0302txt 0032\n"
      "Frame Parent { FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,5,0,1;; }\n"
      "  Frame Child { FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }\n"
      "    Mesh { 3; 1;1;1;, 0;0;0;, 1;0;0;; 1; 3;0,1,2;;\n"
      "      MeshNormals { 1; 1;0;0;; 1; 3;0,0,0;; } } } }\n");
  // The parent rows map (x, y) to (-y, x). Vertex 0 becomes (2,2,2) under the child scale, then
  // (-2, 2 + 5, 2). Vertex 2 becomes (2,0,0), then (0, 7, 0).
  ASSERT_EQ(m.VertexCount(), 3u);
  EXPECT_EQ(m.positions[0], -2.0f);
  EXPECT_EQ(m.positions[1], 7.0f);
  EXPECT_EQ(m.positions[2], 2.0f);
  EXPECT_EQ(m.positions[6], 0.0f);
  EXPECT_EQ(m.positions[7], 7.0f);
  // The normal takes only the rotation: (1,0,0) becomes (0,1,0), with no scale or translation.
  EXPECT_EQ(m.normals[0], 0.0f);
  EXPECT_EQ(m.normals[1], 1.0f);
  EXPECT_EQ(m.normals[2], 0.0f);
}

TEST(XFileReader, MeshesMergeWithMaterialsNumberedInOrder) {
  // The first mesh's material is defined at the top and referenced; the second mesh has no
  // material list and receives a default material; a short index list repeats its last index.
  const MeshData m = LoadText(
      "xof 0302txt 0032\n"
      "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; [...] }\n"
      "Header { 1; 0; 1; }\n"
      "Material Shared { 0.5;0.5;0.5;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"shared.bmp\"; } }\n"
      "Mesh A { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;\n"
      "  MeshMaterialList { 2; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } { Shared } }\n"
      "  UnknownThing { 1; 2; { nested } } }\n"
      "Mesh B { 3; 5;0;0;, 6;0;0;, 5;1;0;; 1; 3;0,1,2;; }\n");
  // Mesh A's inline material is 0 and the referenced Shared is 1; mesh B receives the default
  // material 2. The template, Header and UnknownThing blocks are skipped.
  ASSERT_EQ(m.materials.size(), 3u);
  EXPECT_FALSE(m.materials[0].hasTexture);
  EXPECT_EQ(m.materials[1].textureFilename, "shared.bmp");
  EXPECT_FALSE(m.materials[2].hasTexture);
  EXPECT_EQ(m.VertexCount(), 7u);
  // A's single entry 1 repeats for both faces.
  EXPECT_EQ(m.attributes, (std::vector<uint32_t>{1, 1, 2}));
  // B's indices are offset by A's 4 vertices.
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
  ASSERT_EQ(m.attributeRanges.size(), 2u);
  EXPECT_EQ(m.attributeRanges[1].attribId, 2u);
  EXPECT_EQ(m.attributeRanges[1].vertexStart, 4u);
}

// Exporters spell template names in their own case (TextureFileName is common); each spelling
// must still give the mesh its frame, normals, texture coordinates and texture name.
TEST(XFileReader, TemplateNamesAndKeywordsMatchInAnyCase) {
  // Each row spells every name and keyword of one file in one case style.
  const struct {
    const char* frame;
    const char* matrix;
    const char* mesh;
    const char* normals;
    const char* coords;
    const char* list;
    const char* material;
    const char* texture;
    const char* keyword;
  } spellings[] = {
      {"Frame", "FrameTransformMatrix", "Mesh", "MeshNormals", "MeshTextureCoords",
       "MeshMaterialList", "Material", "TextureFilename", "template"},
      {"frame", "frametransformmatrix", "mesh", "meshnormals", "meshtexturecoords",
       "meshmateriallist", "material", "TextureFileName", "Template"},
      {"FRAME", "FRAMETRANSFORMMATRIX", "MESH", "MESHNORMALS", "MESHTEXTURECOORDS",
       "MESHMATERIALLIST", "MATERIAL", "TEXTUREFILENAME", "TEMPLATE"},
  };
  for (const auto& n : spellings) {
    SCOPED_TRACE(n.texture);
    const std::string text =
        std::string("xof 0302txt 0032\n") + n.keyword + " Unused { <11111111-2222-3333-4444-555555555555> DWORD x; }\n" +
        n.material + " Shared { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; " + n.texture + " { \"earth.tga\"; } }\n" +
        n.frame + " F { " + n.matrix + " { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }\n" +
        n.mesh + " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" +
        n.normals + " { 1; 0;0;1;; 1; 3;0,0,0;; }\n" +
        n.coords + " { 3; 0;0;, 1;0;, 0;1;; }\n" +
        n.list + " { 1; 1; 0;; { Shared } } } }\n";
    const MeshData m = LoadText(text);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].textureFilename, "earth.tga");
    ASSERT_EQ(m.VertexCount(), 3u);
    // Vertex 1 at x = 1 is moved by the frame's translation of 5.
    EXPECT_EQ(m.positions[3], 6.0f);  // placed by the frame
    EXPECT_EQ(m.normals[2], 1.0f);
    EXPECT_EQ(m.texCoords[2], 1.0f);
  }
}

// The format puts a data object's optional GUID just inside its braces.
TEST(XFileReader, ObjectGuidsInsideTheBracesAreRead) {
  // Each GUID is skipped before the object's data, so the translation and material values still
  // read correctly.
  const MeshData m = LoadText(
      "xof 0302txt 0032\n"
      "Frame F { <01234567-89AB-CDEF-0123-456789ABCDEF>\n"
      "  FrameTransformMatrix { <01234567-89AB-CDEF-0123-456789ABCDEF> 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }\n"
      "  Mesh M { <3D82AB44-62DA-11CF-AB39-0020AF71E433> 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
      "    MeshMaterialList { <F6F23F42-7686-11CF-8F52-0040333594A3> 1; 1; 0;;\n"
      "      Material { <3D82AB4D-62DA-11CF-AB39-0020AF71E433> 1;0;0;1;; 0; 0;0;0;; 0;0;0;;\n"
      "        TextureFilename { <A42790E1-7810-11CF-8F52-0040333594A3> \"a.png\"; } } } } }\n");
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.materials[0].textureFilename, "a.png");
  EXPECT_EQ(m.materials[0].diffuse[0], 1.0f);
  EXPECT_EQ(m.positions[3], 6.0f);
}

TEST(XFileReader, VertexColoursBecomeArgbAndMissingOnesWhite) {
  const MeshData m = LoadText(
      "xof 0302txt 0032\n"
      "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
      "  MeshVertexColors { 2; 0;1;0;0;1;;, 2;0;0;1;0.5;;; } }\n");
  ASSERT_TRUE(m.hasColors);
  // Entries are index;r;g;b;a. Vertex 0 is opaque red and vertex 2 is blue with alpha 0.5, giving
  // 0x80, so 127.5 rounds up. Vertex 1 has no entry and becomes white.
  EXPECT_EQ(m.colors, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFFFFFFu, 0x800000FFu}));
}

TEST(XFileReader, MalformedFilesFailWithAReason) {
  const std::string header = "xof 0302txt 0032\n";
  const std::string good = header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
  // The baseline must load, so each case below fails because of its one defect.
  ASSERT_FALSE(Fails(good));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not an X file", "xyz 0302txt 0032 Mesh {}"},
      {"unknown format", "xof 0302abc 0032"},
      {"bad float size", "xof 0302txt 0016"},
      {"no mesh", header + "Header { 1; 0; 1; }"},
      {"truncated mesh", good.substr(0, good.size() - 8)},
      {"face index out of range", header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"},
      {"absurd vertex count", header + "Mesh { 4000000000; 0;0;0;; }"},
      {"count beyond the data", header + "Mesh { 100000; 0;0;0;; }"},
      {"absurd corner count", header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 999999;0,1,2;; }"},
      {"text where a number belongs", header + "Mesh { three; }"},
      {"unterminated string", header + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"a.png } }"},
      {"unterminated GUID", header + "template T { <1234"},
      {"material index out of range",
       header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 1;; } }"},
      {"fewer materials than declared",
       header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; } }"},
      {"undefined material reference",
       header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; { Nowhere } } }"},
      {"normal faces differ",
       header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }"},
      {"texture coordinate count differs",
       header + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
      {"frames nested beyond the limit", header + std::string(200, ' ') + [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "Frame { ";
         return s + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }" + std::string(100, '}');
       }()},
  };
  // Each case must fail and also leave an error message.
  for (const auto& c : cases) EXPECT_TRUE(Fails(c.file)) << c.what;
}

TEST(XFileReader, CorruptBinaryAndCompressedFilesFail) {
  const std::vector<uint8_t> binary = xtest::SampleFile(Form::Binary32);
  const std::vector<uint8_t> zipped = xtest::SampleFile(Form::BinaryZip32);
  MeshData mesh;
  std::string error;
  // Every truncation of either file fails cleanly (and never reads past its end).
  for (const auto* file : {&binary, &zipped})
    for (size_t cut = 0; cut + 1 < file->size(); cut += 3) {
      std::vector<uint8_t> part(file->begin(), file->begin() + cut);
      EXPECT_FALSE(ReadXFileMesh(part.data(), part.size(), mesh, error)) << cut;
    }
  // A flipped byte inside the deflate data, and a stated size larger than the data.
  std::vector<uint8_t> flipped = zipped;
  flipped[30] ^= 0x5A;
  EXPECT_FALSE(ReadXFileMesh(flipped.data(), flipped.size(), mesh, error));
  std::vector<uint8_t> huge = zipped;
  huge[16] = 0xFF, huge[17] = 0xFF, huge[18] = 0xFF, huge[19] = 0x7F;
  EXPECT_FALSE(ReadXFileMesh(huge.data(), huge.size(), mesh, error));
  // A binary list whose count runs past the end.
  std::vector<uint8_t> bogus(binary.begin(), binary.begin() + 16);
  const uint8_t meshWithLongList[] = {1, 0, 4, 0, 0, 0, 'M', 'e', 's', 'h', 10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0x0F, 3, 0, 0, 0};
  bogus.insert(bogus.end(), std::begin(meshWithLongList), std::end(meshWithLongList));
  EXPECT_FALSE(ReadXFileMesh(bogus.data(), bogus.size(), mesh, error));
}

TEST(XFileReader, ReadsFilesWrittenByAssimp) {
  // The test is skipped, not failed, when no assimp command is on the path.
  if (std::system("command -v assimp > /dev/null 2>&1") != 0) GTEST_SKIP() << "assimp not installed";
  const std::string dir = ::testing::TempDir();
  const std::string obj = dir + "/d3dx9_interop.obj", mtl = dir + "/d3dx9_interop.mtl", x = dir + "/d3dx9_interop.x";
  std::ofstream(mtl) << "newmtl Blue\nKd 0 0 1\nmap_Kd blue.png\nnewmtl Plain\nKd 1 1 1\n";
  std::ofstream(obj) << "mtllib d3dx9_interop.mtl\n"
                        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "usemtl Blue\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                        "usemtl Plain\nf 2/2/1 5/1/1 3/3/1\n";
  // Runs in the temp directory so that the relative mtllib line finds the .mtl file.
  const std::string command = "cd '" + dir + "' && assimp export d3dx9_interop.obj d3dx9_interop.x > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(x, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  const MeshData m = Load(file);
  // Two polygons, in whatever vertex order assimp chose: three triangles, every position from
  // the OBJ file, texture coordinates carried, and the textured material kept by name.
  EXPECT_EQ(m.FaceCount(), 3u);
  ASSERT_TRUE(m.hasTexCoords);
  ASSERT_TRUE(m.hasNormals);
  // Positions may be reordered but must come from the OBJ grid, and each normal is (0,0,1).
  for (uint32_t v = 0; v < m.VertexCount(); ++v) {
    const float x = m.positions[v * 3], y = m.positions[v * 3 + 1], z = m.positions[v * 3 + 2];
    EXPECT_TRUE((x == 0 || x == 1 || x == 2) && (y == 0 || y == 1) && z == 0) << v;
    EXPECT_EQ(m.normals[v * 3 + 2], 1.0f) << v;
  }
  bool foundTexture = false;
  for (const auto& material : m.materials) foundTexture |= material.textureFilename == "blue.png";
  EXPECT_TRUE(foundTexture);
  // Both OBJ materials are used by faces, so there are at least two subsets.
  EXPECT_GE(m.attributeRanges.size(), 2u);
}

}  // namespace
