// Tests of ID3DXMesh and D3DXLoadMeshFromX on a recording device: buffer pools and formats from
// the options, the materials buffer, cloning into the demo's 68-byte vertex, DrawSubset.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "hostile_files.h"
#include "sample_files.h"
#include "stub_device.h"

namespace {

// Buffers that keep their bytes in memory, as a device's system-memory resources would.
template <typename Base, typename Desc>
class MemoryBuffer : public Base {
 public:
  // The vector value-initialises desc.Size bytes, so a fresh buffer reads as all zeros until
  // something locks it and writes. A clone's unset vertex sets are checked against exactly these
  // zeros.
  MemoryBuffer(IDirect3DDevice9* device, const Desc& desc) : device_(device), desc_(desc), bytes_(desc.Size) {}
  // Size and flags are ignored, and the pointer goes straight into the byte vector. An offset
  // equal to the size is accepted and yields a pointer one past the end; with Size 224, offset 224
  // succeeds and 225 fails.
  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT, void** data, DWORD) override {
    if (!data || offset > bytes_.size()) return D3DERR_INVALIDCALL;
    // Counts outstanding locks so that Unlock can refuse a call that has no matching Lock.
    ++locks;
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override {
    // An Unlock with no open Lock fails rather than letting the count wrap below zero.
    if (locks == 0) return D3DERR_INVALIDCALL;
    --locks;
    return D3D_OK;
  }
  // Returns the descriptor the device built at creation, so tests read back the pool, format and
  // size that the mesh asked for.
  HRESULT STDMETHODCALLTYPE GetDesc(Desc* desc) override {
    *desc = desc_;
    return D3D_OK;
  }
  // Lets the draw recorder read index bytes directly, without a Lock/Unlock pair.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int locks = 0;

 private:
  IDirect3DDevice9* device_;
  Desc desc_;
  std::vector<uint8_t> bytes_;
};
using VertexBuffer = MemoryBuffer<stub::StubVertexBuffer, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = MemoryBuffer<stub::StubIndexBuffer, D3DINDEXBUFFER_DESC>;

// A device that creates memory buffers and records what a draw would read.
class RecordingDevice : public stub::StubDevice {
 public:
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                               IDirect3DVertexBuffer9** out, HANDLE*) override {
    // Aggregate order is Format, Type, Usage, Pool, Size, FVF, so the requested length becomes
    // Size. Any length succeeds, zero included.
    D3DVERTEXBUFFER_DESC desc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    *out = new VertexBuffer(this, desc);
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DIndexBuffer9** out, HANDLE*) override {
    // Same layout without the FVF field: the requested index format and pool are kept for GetDesc
    // to report.
    D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    *out = new IndexBuffer(this, desc);
    return D3D_OK;
  }
  // Keeps only the last value. Tests reset it to 0 before a draw so that a match afterwards proves
  // the draw set it.
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD value) override {
    fvf = value;
    return D3D_OK;
  }
  // Stream number and offset are dropped; only the bound buffer and its stride are recorded for
  // comparison with the mesh.
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer9* vb, UINT, UINT s) override {
    stream = vb;
    stride = s;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* ib) override {
    // The static_cast requires that every index buffer bound here came from this device's
    // CreateIndexBuffer.
    indices = static_cast<IndexBuffer*>(ib);
    return D3D_OK;
  }
  // Records each drawn triangle as its three indices.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices,
                                                 UINT start, UINT count) override {
    // Only triangle lists with a zero base vertex are decoded. Anything else returns an error, so
    // a mesh drawing another way makes DrawSubset fail visibly.
    if (type != D3DPT_TRIANGLELIST || base != 0 || !indices) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc;
    // The format decides the index width, 2 bytes for INDEX16 and 4 otherwise.
    indices->GetDesc(&desc);
    const uint8_t* bytes = indices->Bytes().data();
    // i counts indices, not triangles: count triangles span 3 * count indices from start. For
    // example, start 3 and count 2 read indices 3 to 8 as two triangles.
    for (UINT i = start; i < start + count * 3; i += 3) {
      std::vector<uint32_t> tri;
      for (UINT k = 0; k < 3; ++k) {
        uint32_t v = 0;
        if (desc.Format == D3DFMT_INDEX16) {
          uint16_t v16;
          // memcpy reads the index whatever the byte alignment; index i + k sits at byte (i + k) *
          // 2 here and (i + k) * 4 below.
          std::memcpy(&v16, bytes + (i + k) * 2, 2);
          v = v16;
        } else {
          std::memcpy(&v, bytes + (i + k) * 4, 4);
        }
        // Any index outside [minIndex, minIndex + numVertices) sets the flag. With minIndex 4 and
        // numVertices 3, only 4, 5 and 6 pass. The flag is never cleared by the device, so it
        // covers every draw since construction.
        if (v < minIndex || v >= minIndex + numVertices) outOfRange = true;
        tri.push_back(v);
      }
      drawn.push_back(tri);
    }
    return D3D_OK;
  }

  // Last FVF passed to SetFVF.
  DWORD fvf = 0;
  // Buffer and stride from the last SetStreamSource, compared against the mesh's own vertex
  // buffer.
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT stride = 0;
  IndexBuffer* indices = nullptr;
  // One entry per drawn triangle, accumulated across calls until a test clears it.
  std::vector<std::vector<uint32_t>> drawn;
  bool outOfRange = false;
};

// Holds every output of one load. The destructor releases each non-null one, so a failed ASSERT
// still frees what was returned.
struct Loaded {
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* effects = nullptr;
  DWORD count = 0;
  ~Loaded() {
    // Releases in a fixed order; outputs the loader left null are skipped.
    for (IUnknown* p : std::initializer_list<IUnknown*>{mesh, materials, adjacency, effects})
      if (p) p->Release();
  }
};

// Builds the text form of the sample in memory and loads it with all four outputs requested. Fill
// each Loaded once: a second call would overwrite its pointers without releasing them.
HRESULT LoadSample(RecordingDevice& device, DWORD options, Loaded& out) {
  const std::vector<uint8_t> file = xtest::SampleFile(xtest::Form::Text);
  return D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), options, &device, &out.adjacency, &out.materials,
                                   &out.effects, &out.count, &out.mesh);
}

// Consumes the reference that GetVertexBuffer or GetIndexBuffer handed out. The descriptor is
// copied before Release, so the buffer must not be touched after this call.
template <typename Desc, typename Buffer>
Desc DescOf(Buffer* buffer) {
  Desc desc;
  buffer->GetDesc(&desc);
  buffer->Release();
  return desc;
}

// One device serves every case. Each case checks that the pool follows MANAGED, SYSTEMMEM or
// neither, and that D3DXMESH_32BIT alone switches the indices to INDEX32.
TEST(D3DXMesh, LoadHonoursOptionsAndFillsTheMaterialBuffer) {
  RecordingDevice device;
  const struct {
    DWORD options;
    D3DPOOL pool;
    D3DFORMAT indexFormat;
  } cases[] = {
      {D3DXMESH_SYSTEMMEM, D3DPOOL_SYSTEMMEM, D3DFMT_INDEX16},
      {D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DPOOL_MANAGED, D3DFMT_INDEX32},
      {0, D3DPOOL_DEFAULT, D3DFMT_INDEX16},
  };
  for (const auto& c : cases) {
    Loaded l;
    ASSERT_EQ(LoadSample(device, c.options, l), D3D_OK);
    EXPECT_EQ(l.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // Position 12 bytes, normal 12 bytes and one two-float set 8 bytes give 32.
    EXPECT_EQ(l.mesh->GetNumBytesPerVertex(), 32u);
    // The five file vertices plus copies of vertices 1 and 2, which carry a second normal.
    EXPECT_EQ(l.mesh->GetNumVertices(), 7u);
    // The quad becomes two triangles and the triangle stays one, giving 3 faces.
    EXPECT_EQ(l.mesh->GetNumFaces(), 3u);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(l.mesh->GetVertexBuffer(&vb), D3D_OK);
    ASSERT_EQ(l.mesh->GetIndexBuffer(&ib), D3D_OK);
    const auto vbDesc = DescOf<D3DVERTEXBUFFER_DESC>(vb);
    const auto ibDesc = DescOf<D3DINDEXBUFFER_DESC>(ib);
    EXPECT_EQ(vbDesc.Pool, c.pool);
    EXPECT_EQ(ibDesc.Pool, c.pool);
    EXPECT_EQ(ibDesc.Format, c.indexFormat);
    // 7 vertices times 32 bytes is 224 bytes, so the buffer is sized exactly with no slack.
    EXPECT_EQ(vbDesc.Size, 7u * 32u);
  }

  Loaded l;
  ASSERT_EQ(LoadSample(device, D3DXMESH_SYSTEMMEM, l), D3D_OK);
  ASSERT_EQ(l.count, 2u);
  // The same bytes are read both as an array of D3DXMATERIAL and as raw chars, to bound where the
  // name pointer may point.
  const auto* materials = static_cast<const D3DXMATERIAL*>(l.materials->GetBufferPointer());
  const char* begin = static_cast<const char*>(l.materials->GetBufferPointer());
  const char* end = begin + l.materials->GetBufferSize();
  ASSERT_NE(materials[0].pTextureFilename, nullptr);
  EXPECT_STREQ(materials[0].pTextureFilename, "red.png");
  // The name lives inside the buffer, so releasing the buffer is all the caller does.
  EXPECT_GE(materials[0].pTextureFilename, begin);
  EXPECT_LT(materials[0].pTextureFilename, end);
  // The green material has no TextureFilename, so its pointer is null rather than an empty string.
  EXPECT_EQ(materials[1].pTextureFilename, nullptr);
  // The values trace to the sample's Material blocks: red diffuse 1, power 8, and green emissive
  // (0.25, 0.5, 0).
  EXPECT_EQ(materials[0].MatD3D.Diffuse.r, 1.0f);
  EXPECT_EQ(materials[0].MatD3D.Power, 8.0f);
  EXPECT_EQ(materials[1].MatD3D.Emissive.g, 0.5f);
  // One effect instance per material; material 1 has no effect file, so its pointer is null.
  ASSERT_EQ(l.effects->GetBufferSize(), 2 * sizeof(D3DXEFFECTINSTANCE));
  EXPECT_EQ(static_cast<const D3DXEFFECTINSTANCE*>(l.effects->GetBufferPointer())[1].pEffectFilename, nullptr);
  // 3 faces with 3 edges each give 9 entries. Entry 2 is face 0's third edge, which borders face
  // 1.
  ASSERT_EQ(l.adjacency->GetBufferSize(), 9 * sizeof(DWORD));
  EXPECT_EQ(static_cast<const DWORD*>(l.adjacency->GetBufferPointer())[2], 1u);
}

TEST(D3DXMesh, BadArgumentsAndFilesFailWithNothingReturned) {
  RecordingDevice device;
  // The non-null sentinels show that a failing call writes null to its outputs rather than leaving
  // them untouched.
  ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
  ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(1);
  DWORD count = 0;
  EXPECT_EQ(D3DXLoadMeshFromXA("", D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, nullptr, &count, &mesh),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(materials, nullptr);
  // A path that does not exist is reported as invalid data, not as an invalid call.
  EXPECT_EQ(D3DXLoadMeshFromXA("/nonexistent/earth.x", D3DXMESH_SYSTEMMEM, &device, nullptr, nullptr, nullptr,
                               nullptr, &mesh),
            D3DXERR_INVALIDDATA);
  // A null device fails as an invalid call before the file name matters.
  EXPECT_EQ(D3DXLoadMeshFromXA("x.x", D3DXMESH_SYSTEMMEM, nullptr, nullptr, nullptr, nullptr, nullptr, &mesh),
            D3DERR_INVALIDCALL);
  const char junk[] = "xof 0302txt 0032 Mesh { 3; 1;2;";
  // sizeof junk - 1 leaves out the terminating NUL. The mesh stops after its vertex count and two
  // numbers, so parsing runs out of data.
  EXPECT_EQ(D3DXLoadMeshFromXInMemory(junk, sizeof junk - 1, 0, &device, nullptr, nullptr, nullptr, nullptr, &mesh),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(mesh, nullptr);
}

// A name that leads to anything but a regular mesh file of sane size fails at once, with nothing
// returned: no waiting on a FIFO, no endless read of /dev/zero, no exception.
TEST(D3DXMesh, HostileFilesFailAsInvalidData) {
  RecordingDevice device;
  hostile::HostileFiles files;
  for (const hostile::HostileFile& file : files.Files()) {
    SCOPED_TRACE(file.what);
    // Passed to ReadAs, which reports through it whether the lambda ran; the assert stops a file
    // from passing without being tried.
    bool ran = false;
    const HRESULT hr = hostile::ReadAs(
        file,
        [&] {
          ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
          ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(1);
          HRESULT result = D3DXLoadMeshFromXA(file.path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials,
                                              nullptr, nullptr, &mesh);
          // Folds the output check into the result: if either output is left non-null the lambda
          // returns E_FAIL, so one EXPECT covers both the code and the outputs.
          return mesh == nullptr && materials == nullptr ? result : E_FAIL;
        },
        &ran);
    ASSERT_TRUE(ran);
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
  }
}

TEST(D3DXMesh, LoadsFromAFileByName) {
  RecordingDevice device;
  const std::string path = ::testing::TempDir() + "/d3dx9_mesh_sample.x";
  const std::vector<uint8_t> file = xtest::SampleFile(xtest::Form::BinaryZip32);
  // The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
  // file before the load reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, nullptr, &count, &mesh),
            D3D_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(mesh->GetNumFaces(), 3u);
  materials->Release();
  // A count of 0 after Release shows that nothing else, the materials buffer included, still holds
  // the mesh.
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST(D3DXMesh, CloneToTheDemoFormatKeepsLoadedElementsBitForBit) {
  RecordingDevice device;
  Loaded l;
  ASSERT_EQ(LoadSample(device, D3DXMESH_SYSTEMMEM, l), D3D_OK);
  constexpr DWORD kDemoFvf = 0x540412;  // XYZ | NORMAL | TEX4, set 0 two floats, sets 1-3 three
  ID3DXMesh* clone = nullptr;
  // Clone options 0 ask for the default pool and 16-bit indices, whatever options the source mesh
  // had.
  ASSERT_EQ(l.mesh->CloneMeshFVF(0, kDemoFvf, &device, &clone), D3D_OK);
  std::unique_ptr<ID3DXMesh, void (*)(ID3DXMesh*)> owned(clone, [](ID3DXMesh* m) { m->Release(); });
  EXPECT_EQ(clone->GetFVF(), kDemoFvf);
  // 32 bytes of the loaded layout plus three sets of three floats (3 * 12 = 36) give 68.
  EXPECT_EQ(clone->GetNumBytesPerVertex(), 68u);
  EXPECT_EQ(clone->GetOptions(), 0u);

  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  clone->GetVertexBuffer(&vb);
  clone->GetIndexBuffer(&ib);
  const auto vbDesc = DescOf<D3DVERTEXBUFFER_DESC>(vb);
  const auto ibDesc = DescOf<D3DINDEXBUFFER_DESC>(ib);
  EXPECT_EQ(vbDesc.Pool, D3DPOOL_DEFAULT);
  // 7 vertices times 68 bytes is 476.
  EXPECT_EQ(vbDesc.Size, 7u * 68u);
  EXPECT_EQ(ibDesc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(ibDesc.Format, D3DFMT_INDEX16);

  void* from = nullptr;
  void* to = nullptr;
  ASSERT_EQ(l.mesh->LockVertexBuffer(D3DLOCK_READONLY, &from), D3D_OK);
  ASSERT_EQ(clone->LockVertexBuffer(0, &to), D3D_OK);
  // Source vertices sit 32 bytes apart and clone vertices 68 apart. Each clone vertex must start
  // with the source's 32 bytes unchanged and end with 36 zero bytes.
  for (int v = 0; v < 7; ++v) {
    const uint8_t* src = static_cast<const uint8_t*>(from) + v * 32;
    const uint8_t* dst = static_cast<const uint8_t*>(to) + v * 68;
    EXPECT_EQ(std::memcmp(src, dst, 32), 0) << "position, normal and uv of vertex " << v;
    EXPECT_EQ(std::vector<uint8_t>(dst + 32, dst + 68), std::vector<uint8_t>(36, 0)) << "new sets of vertex " << v;
  }
  l.mesh->UnlockVertexBuffer();
  clone->UnlockVertexBuffer();

  void* fromIndices = nullptr;
  void* toIndices = nullptr;
  ASSERT_EQ(l.mesh->LockIndexBuffer(D3DLOCK_READONLY, &fromIndices), D3D_OK);
  ASSERT_EQ(clone->LockIndexBuffer(0, &toIndices), D3D_OK);
  // 9 indices of 2 bytes each; both meshes use INDEX16, so 18 bytes are compared.
  EXPECT_EQ(std::memcmp(fromIndices, toIndices, 9 * 2), 0);
  l.mesh->UnlockIndexBuffer();
  clone->UnlockIndexBuffer();

  DWORD tableSize = 0;
  // A null table asks only for the entry count.
  ASSERT_EQ(clone->GetAttributeTable(nullptr, &tableSize), D3D_OK);
  ASSERT_EQ(tableSize, 2u);
  D3DXATTRIBUTERANGE table[2];
  clone->GetAttributeTable(table, &tableSize);
  // The triangle's material 0 comes first, so subset 1 starts at face 1 and covers the quad's 2
  // faces.
  EXPECT_EQ(table[1].AttribId, 1u);
  EXPECT_EQ(table[1].FaceStart, 1u);
  EXPECT_EQ(table[1].FaceCount, 2u);
  DWORD* attributes = nullptr;
  ASSERT_EQ(clone->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
  EXPECT_EQ(attributes[0], 0u);
  EXPECT_EQ(attributes[2], 1u);
  clone->UnlockAttributeBuffer();
}

TEST(D3DXMesh, SixteenBitCloneOfTooManyVerticesFailsCleanly) {
  RecordingDevice device;
  ID3DXMesh* big = nullptr;
  // 70000 vertices cannot be addressed by 16-bit indices, so the source is created with
  // D3DXMESH_32BIT.
  ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ, &device, &big), D3D_OK);
  ID3DXMesh* clone = reinterpret_cast<ID3DXMesh*>(1);
  // Cloning without D3DXMESH_32BIT must fail and set clone to null, not hand back a truncated
  // mesh.
  EXPECT_EQ(big->CloneMeshFVF(0, D3DFVF_XYZ, &device, &clone), D3DERR_INVALIDCALL);
  EXPECT_EQ(clone, nullptr);
  ASSERT_EQ(big->CloneMeshFVF(D3DXMESH_32BIT, D3DFVF_XYZ | D3DFVF_NORMAL, &device, &clone), D3D_OK);
  clone->Release();
  // 65536 vertices still fit: the highest index, 65535, is a valid 16-bit index.
  ID3DXMesh* edge = nullptr;
  // Options 0 give 16-bit indices; 65536 vertices is the largest count that still fits.
  ASSERT_EQ(D3DXCreateMeshFVF(1, 65536, 0, D3DFVF_XYZ, &device, &edge), D3D_OK);
  edge->Release();
  // A count of 0 shows the failed and successful clones left no reference on the source.
  EXPECT_EQ(big->Release(), 0u);
}

TEST(D3DXMesh, DrawSubsetDrawsExactlyTheFacesOfThatSubset) {
  RecordingDevice device;
  Loaded l;
  ASSERT_EQ(LoadSample(device, D3DXMESH_SYSTEMMEM, l), D3D_OK);
  // Expected triangles follow the sorted index buffer {5,4,6, 0,1,2, 0,2,3}. Subset 2 has no faces
  // yet still returns D3D_OK.
  const std::vector<std::vector<std::vector<uint32_t>>> expected = {
      {{5, 4, 6}},                // material 0: the triangle
      {{0, 1, 2}, {0, 2, 3}},     // material 1: the quad's two halves
      {},                         // no such subset: nothing drawn
  };
  for (DWORD subset = 0; subset < expected.size(); ++subset) {
    // The device accumulates triangles across draws, so each subset starts from an empty list.
    device.drawn.clear();
    device.fvf = 0;
    ASSERT_EQ(l.mesh->DrawSubset(subset), D3D_OK);
    EXPECT_EQ(device.drawn, expected[subset]) << subset;
    // The flag is never reset, so checking it after each subset also covers every earlier draw.
    EXPECT_FALSE(device.outOfRange);
    // The mesh binds its own format, vertices and indices.
    EXPECT_EQ(device.fvf, l.mesh->GetFVF());
    EXPECT_EQ(device.stride, 32u);
    IDirect3DVertexBuffer9* vb = nullptr;
    l.mesh->GetVertexBuffer(&vb);
    EXPECT_EQ(device.stream, vb);
    vb->Release();
  }
  // Reordering attributes through the attribute buffer moves faces between subsets.
  DWORD* attributes = nullptr;
  ASSERT_EQ(l.mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
  // Subset 0 now holds faces 0 and 2, which are not contiguous. The expected draw skips face 1, so
  // DrawSubset follows the edited attributes and not the table built at load.
  attributes[2] = 0;  // no longer grouped: 0, 1, 0
  l.mesh->UnlockAttributeBuffer();
  device.drawn.clear();
  l.mesh->DrawSubset(0);
  EXPECT_EQ(device.drawn, (std::vector<std::vector<uint32_t>>{{5, 4, 6}, {0, 2, 3}}));
}

TEST(D3DXMesh, BufferReferencesAndAdjacency) {
  RecordingDevice device;
  Loaded l;
  ASSERT_EQ(LoadSample(device, D3DXMESH_SYSTEMMEM, l), D3D_OK);
  IDirect3DVertexBuffer9* vb = nullptr;
  l.mesh->GetVertexBuffer(&vb);
  // The mesh holds one reference and the caller now another.
  EXPECT_EQ(vb->AddRef(), 3u);
  vb->Release();
  vb->Release();
  DWORD adjacency[9];
  // An epsilon of 0 joins only edges whose positions are exactly equal, and that must reproduce
  // the adjacency returned by the load.
  ASSERT_EQ(l.mesh->GenerateAdjacency(0.0f, adjacency), D3D_OK);
  const DWORD* loaded = static_cast<const DWORD*>(l.adjacency->GetBufferPointer());
  EXPECT_EQ(std::vector<DWORD>(adjacency, adjacency + 9), std::vector<DWORD>(loaded, loaded + 9));
  D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
  ASSERT_EQ(l.mesh->GetDeclaration(decl), D3D_OK);
  // Element 2 is the texture coordinate, after position (offset 0) and normal (offset 12).
  EXPECT_EQ(decl[2].Usage, D3DDECLUSAGE_TEXCOORD);
  EXPECT_EQ(decl[2].Offset, 24u);
  // Element 3 is the end marker, whose stream is 0xFF.
  EXPECT_EQ(decl[3].Stream, 0xFFu);
  DWORD fvf = 0;
  // Turning the declaration back into an FVF must give the mesh's FVF.
  ASSERT_EQ(D3DXFVFFromDeclarator(decl, &fvf), D3D_OK);
  EXPECT_EQ(fvf, l.mesh->GetFVF());
}

}  // namespace
