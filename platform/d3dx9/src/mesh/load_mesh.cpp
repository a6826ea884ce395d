// load_mesh.cpp - D3DXLoadMeshFromXA and D3DXLoadMeshFromXInMemory.
//
// In: an X file (a path, or bytes in memory), mesh options and a device. Out: an ID3DXMesh with
// vertex format XYZ, plus NORMAL, DIFFUSE and TEX1 where the file has normals, vertex colours and
// texture coordinates; faces sorted by material with the matching attribute table; and the
// optional adjacency, materials and effect-instance buffers.
#include <cstring>
#include <new>
#include <vector>

#include "d3dx_mesh.h"
#include "mesh_builder.h"
#include "read_file.h"

namespace d3dx_mesh {
namespace {

// Files beyond this size are refused before they are read: no real mesh comes near it.
constexpr uint64_t kMaxFileBytes = 1ull << 30;

// The element order matches the order FillMesh writes them, and TEX1 with no format bits is one
// two-float set. Normals and texture coordinates without colours give XYZ | NORMAL | TEX1, 32
// bytes a vertex.
DWORD FvfFor(const MeshData& mesh) {
  DWORD fvf = D3DFVF_XYZ;
  if (mesh.hasNormals) fvf |= D3DFVF_NORMAL;
  if (mesh.hasColors) fvf |= D3DFVF_DIFFUSE;
  if (mesh.hasTexCoords) fvf |= D3DFVF_TEX1;
  return fvf;
}

// Expects a mesh created with data's face and vertex counts and FvfFor(data). Fills the vertex,
// index and attribute buffers in turn, unlocking each before locking the next, then installs the
// attribute table; a failed lock returns at once with the earlier buffers already written.
HRESULT FillMesh(const MeshData& data, ID3DXMesh* mesh) {
  const DWORD stride = mesh->GetNumBytesPerVertex();
  void* vertices = nullptr;
  HRESULT hr = mesh->LockVertexBuffer(0, &vertices);
  if (FAILED(hr)) return hr;
  uint8_t* out = static_cast<uint8_t*>(vertices);
  for (uint32_t v = 0; v < data.VertexCount(); ++v, out += stride) {
    uint8_t* p = out;
    std::memcpy(p, &data.positions[size_t(v) * 3], 12);
    p += 12;
    if (data.hasNormals) {
      std::memcpy(p, &data.normals[size_t(v) * 3], 12);
      p += 12;
    }
    if (data.hasColors) {
      std::memcpy(p, &data.colors[v], 4);
      p += 4;
    }
    // Texture coordinates are the last element, so the pointer is not moved past them.
    if (data.hasTexCoords) std::memcpy(p, &data.texCoords[size_t(v) * 2], 8);
  }
  mesh->UnlockVertexBuffer();

  void* indices = nullptr;
  hr = mesh->LockIndexBuffer(0, &indices);
  if (FAILED(hr)) return hr;
  // With 16-bit indices each index is narrowed; CreateMeshObject refuses more than 65536 vertices
  // in that case, so every index fits.
  if (mesh->GetOptions() & D3DXMESH_32BIT) {
    std::memcpy(indices, data.indices.data(), data.indices.size() * 4);
  } else {
    uint16_t* out16 = static_cast<uint16_t*>(indices);
    for (size_t i = 0; i < data.indices.size(); ++i) out16[i] = uint16_t(data.indices[i]);
  }
  mesh->UnlockIndexBuffer();

  DWORD* attributes = nullptr;
  hr = mesh->LockAttributeBuffer(0, &attributes);
  if (FAILED(hr)) return hr;
  // One attribute per face, already grouped by material, so the attribute table set below
  // describes this buffer.
  std::copy(data.attributes.begin(), data.attributes.end(), attributes);
  mesh->UnlockAttributeBuffer();

  std::vector<D3DXATTRIBUTERANGE> table;
  for (const AttributeRangeData& r : data.attributeRanges)
    table.push_back(D3DXATTRIBUTERANGE{r.attribId, r.faceStart, r.faceCount, r.vertexStart, r.vertexCount});
  return mesh->SetAttributeTable(table.data(), DWORD(table.size()));
}

// One D3DXMATERIAL per material, followed in the same buffer by the texture file names they
// point to.
HRESULT MakeMaterials(const MeshData& data, ID3DXBuffer** out) {
  // Records come first and the names after them: two materials, one textured with a five-character
  // name, need 2 x sizeof(D3DXMATERIAL) + 6 bytes.
  size_t bytes = data.materials.size() * sizeof(D3DXMATERIAL);
  for (const XMaterial& m : data.materials)
    if (m.hasTexture) bytes += m.textureFilename.size() + 1;
  // The buffer size is a DWORD, so a larger total is refused before the cast.
  if (bytes > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  HRESULT hr = D3DXCreateBuffer(DWORD(bytes), out);
  if (FAILED(hr)) return hr;
  uint8_t* base = static_cast<uint8_t*>((*out)->GetBufferPointer());
  D3DXMATERIAL* records = reinterpret_cast<D3DXMATERIAL*>(base);
  char* names = reinterpret_cast<char*>(base + data.materials.size() * sizeof(D3DXMATERIAL));
  for (size_t i = 0; i < data.materials.size(); ++i) {
    const XMaterial& m = data.materials[i];
    D3DXMATERIAL& r = records[i];
    // Zeroing leaves ambient black and pTextureFilename null for untextured materials.
    std::memset(&r, 0, sizeof r);
    r.MatD3D.Diffuse = D3DCOLORVALUE{m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
    // Specular and emissive take alpha 1; only diffuse keeps the alpha read from the file.
    r.MatD3D.Specular = D3DCOLORVALUE{m.specular[0], m.specular[1], m.specular[2], 1.0f};
    r.MatD3D.Emissive = D3DCOLORVALUE{m.emissive[0], m.emissive[1], m.emissive[2], 1.0f};
    r.MatD3D.Power = m.power;
    if (m.hasTexture) {
      std::memcpy(names, m.textureFilename.data(), m.textureFilename.size());
      names[m.textureFilename.size()] = '\0';
      // The pointer aims into this same buffer, so each name stays valid for as long as the caller
      // holds the buffer.
      r.pTextureFilename = names;
      names += m.textureFilename.size() + 1;
    }
  }
  return D3D_OK;
}

HRESULT MakeEffectInstances(size_t count, ID3DXBuffer** out) {
  // Zero-filled: no effect file, no defaults, for every material.
  return D3DXCreateBuffer(DWORD(count * sizeof(D3DXEFFECTINSTANCE)), out);
}

HRESULT MakeAdjacency(const MeshData& data, ID3DXBuffer** out) {
  // Three DWORDs per face, one per edge, copied as the builder produced them.
  HRESULT hr = D3DXCreateBuffer(DWORD(data.adjacency.size() * sizeof(DWORD)), out);
  if (FAILED(hr)) return hr;
  std::memcpy((*out)->GetBufferPointer(), data.adjacency.data(), data.adjacency.size() * sizeof(DWORD));
  return D3D_OK;
}

void ReleaseAndNull(ID3DXBuffer*& buffer) {
  if (buffer) buffer->Release();
  buffer = nullptr;
}

}  // namespace
}  // namespace d3dx_mesh

// Every output is nulled first, so the caller sees null on each failure path. The bytes are parsed
// into MeshData, the mesh is created and filled, and the optional buffers are made only when asked
// for; outputs are handed over only after every step has succeeded.
HRESULT WINAPI D3DXLoadMeshFromXInMemory(LPCVOID Memory, DWORD SizeOfMemory, DWORD Options,
                                         LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                                         LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances,
                                         DWORD* pNumMaterials, LPD3DXMESH* ppMesh) {
  using namespace d3dx_mesh;
  if (ppAdjacency) *ppAdjacency = nullptr;
  if (ppMaterials) *ppMaterials = nullptr;
  if (ppEffectInstances) *ppEffectInstances = nullptr;
  if (ppMesh) *ppMesh = nullptr;
  if (!Memory || !pD3DDevice || !ppMesh) return D3DERR_INVALIDCALL;

  MeshData data;
  std::string error;
  // The parser's error text is dropped; any parse failure reports D3DXERR_INVALIDDATA.
  if (!ReadXFileMesh(static_cast<const uint8_t*>(Memory), SizeOfMemory, data, error)) return D3DXERR_INVALIDDATA;

  ID3DXMesh* mesh = nullptr;
  HRESULT hr = CreateMeshObject(data.FaceCount(), data.VertexCount(), Options, FvfFor(data), pD3DDevice, &mesh);
  if (FAILED(hr)) return hr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  ID3DXBuffer* effects = nullptr;
  hr = FillMesh(data, mesh);
  if (SUCCEEDED(hr) && ppAdjacency) hr = MakeAdjacency(data, &adjacency);
  // With no materials the materials and effect-instance outputs stay null, and *pNumMaterials is
  // set to 0.
  if (SUCCEEDED(hr) && ppMaterials && !data.materials.empty()) hr = MakeMaterials(data, &materials);
  if (SUCCEEDED(hr) && ppEffectInstances && !data.materials.empty())
    hr = MakeEffectInstances(data.materials.size(), &effects);
  // Releases everything made so far, the mesh included; the outputs nulled at the start stay null.
  if (FAILED(hr)) {
    ReleaseAndNull(adjacency);
    ReleaseAndNull(materials);
    ReleaseAndNull(effects);
    mesh->Release();
    return hr;
  }
  if (ppAdjacency) *ppAdjacency = adjacency;
  if (ppMaterials) *ppMaterials = materials;
  if (ppEffectInstances) *ppEffectInstances = effects;
  if (pNumMaterials) *pNumMaterials = DWORD(data.materials.size());
  *ppMesh = mesh;
  return D3D_OK;
}

// Reads the whole file into memory, refusing files over kMaxFileBytes, and hands the bytes to
// D3DXLoadMeshFromXInMemory, which checks the remaining arguments.
HRESULT WINAPI D3DXLoadMeshFromXA(LPCSTR pFilename, DWORD Options, LPDIRECT3DDEVICE9 pD3DDevice,
                                  LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                                  LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials, LPD3DXMESH* ppMesh) {
  if (ppAdjacency) *ppAdjacency = nullptr;
  if (ppMaterials) *ppMaterials = nullptr;
  if (ppEffectInstances) *ppEffectInstances = nullptr;
  if (ppMesh) *ppMesh = nullptr;
  // An empty path is refused like a null one, before any file access.
  if (!pFilename || !*pFilename || !pD3DDevice || !ppMesh) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  const d3dx_file::ReadError error = d3dx_file::ReadRegularFile(pFilename, d3dx_mesh::kMaxFileBytes, &bytes);
  // Only an out-of-memory read keeps its own code; every other read failure, and an empty file,
  // reports invalid data.
  if (error == d3dx_file::ReadError::OutOfMemory) return E_OUTOFMEMORY;
  if (error != d3dx_file::ReadError::None || bytes.empty()) return D3DXERR_INVALIDDATA;
  // No exception leaves the call: whatever the file holds, the caller gets a result.
  try {
    return D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), Options, pD3DDevice, ppAdjacency,
                                     ppMaterials, ppEffectInstances, pNumMaterials, ppMesh);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return D3DXERR_INVALIDDATA;
  }
}
