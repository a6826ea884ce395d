// d3dx_mesh.cpp - ID3DXMesh: vertex and index buffers on a device, per-face attributes and the
// attribute table, drawing by subset, cloning into other vertex formats, adjacency.
//
// The buffers are ordinary device resources created and locked through the public Direct3D 9
// API, so a mesh behaves like any other resource of its pool (a D3DPOOL_DEFAULT mesh must be
// released before the device is reset). The attribute buffer lives in system memory.
#include "d3dx_mesh.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "fvf_layout.h"
#include "mesh_builder.h"

namespace d3dx_mesh {
namespace {

// Implements an ID3DXMesh whose vertex and index buffers are device resources placed according to
// the creation options, while its per-face attribute array and attribute table live in the object.
// CreateMeshObject validates the request, constructs the mesh with one table range covering every
// face, and then calls CreateBuffers; if that fails it releases the half-built object.
// LockAttributeBuffer hands out the attribute array itself, and UnlockAttributeBuffer rebuilds the
// table from it. DrawSubset draws from the table and falls back to scanning the array when the
// table is empty. Cloning creates a mesh of equal size and copies vertices, indices, attributes
// and table into it.
D3DPOOL PoolFor(DWORD options, DWORD systemMemFlag, DWORD managedFlag) {
  if (options & systemMemFlag) return D3DPOOL_SYSTEMMEM;
  if (options & managedFlag) return D3DPOOL_MANAGED;
  return D3DPOOL_DEFAULT;
}

// The vertex and index buffers each have their own write-only, dynamic and software-processing
// option bits, which the caller picks; the clip, point and patch bits apply to both.
DWORD UsageFor(DWORD options, DWORD writeOnlyFlag, DWORD dynamicFlag, DWORD softwareFlag) {
  DWORD usage = 0;
  if (options & writeOnlyFlag) usage |= D3DUSAGE_WRITEONLY;
  if (options & dynamicFlag) usage |= D3DUSAGE_DYNAMIC;
  if (options & softwareFlag) usage |= D3DUSAGE_SOFTWAREPROCESSING;
  if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
  if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
  if (options & D3DXMESH_RTPATCHES) usage |= D3DUSAGE_RTPATCHES;
  if (options & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
  return usage;
}

class Mesh final : public ID3DXMesh {
 public:
  // The device is AddRef'd here and released in the destructor, so the mesh keeps it alive. The
  // single initial range, attribute 0 over all faces and vertices, matches the zero-filled
  // attribute array.
  Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, const FvfLayout& layout, DWORD numFaces, DWORD numVertices)
      : device_(device), options_(options), fvf_(fvf), layout_(layout), numFaces_(numFaces), numVertices_(numVertices),
        attributes_(numFaces, 0) {
    device_->AddRef();
    table_.push_back(D3DXATTRIBUTERANGE{0, 0, numFaces, 0, numVertices});
  }
  ~Mesh() override {
    if (ib_) ib_->Release();
    if (vb_) vb_->Release();
    device_->Release();
  }

  HRESULT CreateBuffers() {
    // Sizes are computed in 64 bits, so 2^30 vertices of stride 32 (2^35 bytes) is refused instead
    // of wrapping to a small UINT.
    const uint64_t vbBytes = uint64_t(numVertices_) * layout_.stride;
    const uint64_t ibBytes = uint64_t(numFaces_) * 3 * IndexSize();
    if (vbBytes > 0xFFFFFFFFu || ibBytes > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    HRESULT hr = device_->CreateVertexBuffer(
        UINT(vbBytes),
        UsageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), fvf_,
        PoolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vb_, nullptr);
    // On a failure vb_ may already be set; the destructor releases whichever buffers exist.
    if (FAILED(hr)) return hr;
    hr = device_->CreateIndexBuffer(
        UINT(ibBytes),
        UsageFor(options_, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
        Is32Bit() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, PoolFor(options_, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
        &ib_, nullptr);
    if (FAILED(hr)) return hr;
    // Fresh buffers read as zero, whatever the device leaves in them.
    void* data = nullptr;
    // If a lock fails the zeroing is skipped, and creation still reports success.
    if (SUCCEEDED(vb_->Lock(0, 0, &data, 0))) {
      std::memset(data, 0, size_t(vbBytes));
      vb_->Unlock();
    }
    if (SUCCEEDED(ib_->Lock(0, 0, &data, 0))) {
      std::memset(data, 0, size_t(ibBytes));
      ib_->Unlock();
    }
    return D3D_OK;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ID3DXBaseMesh
  HRESULT STDMETHODCALLTYPE DrawSubset(DWORD AttribId) override {
    // The FVF, stream 0 and index buffer are set on every call, so the draw does not depend on
    // state left by earlier calls; they stay set afterwards.
    device_->SetFVF(fvf_);
    device_->SetStreamSource(0, vb_, 0, layout_.stride);
    device_->SetIndices(ib_);
    if (!table_.empty()) {
      for (const D3DXATTRIBUTERANGE& r : table_) {
        // Every range with a matching id is drawn, so an id split across several ranges draws each
        // part; empty ranges are skipped.
        if (r.AttribId != AttribId || r.FaceCount == 0) continue;
        // Each face has three indices, so FaceStart 4 starts at index 12. The vertex range comes
        // from the table entry.
        const HRESULT hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount,
                                                         r.FaceStart * 3, r.FaceCount);
        if (FAILED(hr)) return hr;
      }
      return D3D_OK;
    }
    // No table (attributes changed out of order): draw every run of the subset's faces.
    for (DWORD f = 0; f < numFaces_;) {
      if (attributes_[f] != AttribId) {
        ++f;
        continue;
      }
      const DWORD start = f;
      while (f < numFaces_ && attributes_[f] == AttribId) ++f;
      const HRESULT hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, numVertices_, start * 3, f - start);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }
  DWORD STDMETHODCALLTYPE GetNumFaces() override { return numFaces_; }
  DWORD STDMETHODCALLTYPE GetNumVertices() override { return numVertices_; }
  DWORD STDMETHODCALLTYPE GetFVF() override { return fvf_; }
  HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) override {
    return D3DXDeclaratorFromFVF(fvf_, Declaration);
  }
  DWORD STDMETHODCALLTYPE GetNumBytesPerVertex() override { return layout_.stride; }
  DWORD STDMETHODCALLTYPE GetOptions() override { return options_; }
  // The caller receives its own reference and must release it.
  HRESULT STDMETHODCALLTYPE GetDevice(LPDIRECT3DDEVICE9* ppDevice) override {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *ppDevice = device_;
    return D3D_OK;
  }

  HRESULT STDMETHODCALLTYPE CloneMeshFVF(DWORD Options, DWORD FVF, LPDIRECT3DDEVICE9 pD3DDevice,
                                         LPD3DXMESH* ppCloneMesh) override {
    if (!ppCloneMesh) return D3DERR_INVALIDCALL;
    *ppCloneMesh = nullptr;
    ID3DXMesh* created = nullptr;
    // The clone takes the caller's options, FVF and device but the same face and vertex counts.
    HRESULT hr = CreateMeshObject(numFaces_, numVertices_, Options, FVF, pD3DDevice, &created);
    if (FAILED(hr)) return hr;
    // The cast holds because CreateMeshObject only ever creates Mesh objects.
    Mesh* clone = static_cast<Mesh*>(created);
    hr = CopyInto(*clone);
    if (FAILED(hr)) {
      // The clone holds only its initial reference, so this Release destroys it.
      clone->Release();
      return hr;
    }
    *ppCloneMesh = clone;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration,
                                      LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH* ppCloneMesh) override {
    // The output is cleared first, so a declaration that cannot be converted also leaves null.
    if (ppCloneMesh) *ppCloneMesh = nullptr;
    DWORD fvf = 0;
    const HRESULT hr = D3DXFVFFromDeclarator(pDeclaration, &fvf);
    if (FAILED(hr)) return hr;
    return CloneMeshFVF(Options, fvf, pD3DDevice, ppCloneMesh);
  }

  HRESULT STDMETHODCALLTYPE GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* ppVB) override {
    if (!ppVB) return D3DERR_INVALIDCALL;
    vb_->AddRef();
    *ppVB = vb_;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* ppIB) override {
    if (!ppIB) return D3DERR_INVALIDCALL;
    ib_->AddRef();
    *ppIB = ib_;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE LockVertexBuffer(DWORD Flags, LPVOID* ppData) override {
    if (!ppData) return D3DERR_INVALIDCALL;
    // Offset and size of 0 lock the whole buffer; Flags are passed through unchanged.
    return vb_->Lock(0, 0, ppData, Flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockVertexBuffer() override { return vb_->Unlock(); }
  HRESULT STDMETHODCALLTYPE LockIndexBuffer(DWORD Flags, LPVOID* ppData) override {
    if (!ppData) return D3DERR_INVALIDCALL;
    return ib_->Lock(0, 0, ppData, Flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockIndexBuffer() override { return ib_->Unlock(); }

  HRESULT STDMETHODCALLTYPE GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) override {
    if (!pAttribTableSize) return D3DERR_INVALIDCALL;
    // With a null array only the count is returned, so callers can ask for the size first and then
    // pass an array of that many entries.
    if (pAttribTable) std::copy(table_.begin(), table_.end(), pAttribTable);
    *pAttribTableSize = DWORD(table_.size());
    return D3D_OK;
  }

  HRESULT STDMETHODCALLTYPE ConvertPointRepsToAdjacency(const DWORD* pPRep, DWORD* pAdjacency) override {
    if (!pAdjacency) return D3DERR_INVALIDCALL;
    // Without pPRep, each vertex is its own representative.
    std::vector<uint32_t> reps(numVertices_);
    for (DWORD v = 0; v < numVertices_; ++v) reps[v] = pPRep ? pPRep[v] : v;
    // Every representative is checked before any adjacency is written, so a bad entry leaves
    // pAdjacency untouched.
    for (uint32_t r : reps)
      if (r >= numVertices_) return D3DERR_INVALIDCALL;
    return WriteAdjacency(reps, pAdjacency);
  }
  HRESULT STDMETHODCALLTYPE ConvertAdjacencyToPointReps(const DWORD*, DWORD*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GenerateAdjacency(FLOAT Epsilon, DWORD* pAdjacency) override {
    // !(Epsilon >= 0) also rejects NaN, because every comparison with NaN is false.
    if (!pAdjacency || !(Epsilon >= 0.0f) || layout_.positionBytes == 0) return D3DERR_INVALIDCALL;
    void* data = nullptr;
    HRESULT hr = vb_->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<float> xyz(size_t(numVertices_) * 3);
    // The first 12 bytes of each vertex are taken as its x, y, z position.
    for (DWORD v = 0; v < numVertices_; ++v) std::memcpy(&xyz[size_t(v) * 3], bytes + size_t(v) * layout_.stride, 12);
    // The buffer is unlocked before the sort and sweep, so it is not held locked during them.
    vb_->Unlock();
    // Weld: vertices within Epsilon in every coordinate share the representative of the first.
    std::vector<uint32_t> order(numVertices_);
    for (DWORD v = 0; v < numVertices_; ++v) order[v] = v;
    // Ties in x are broken by index, so the order is total and the lower index of two equal
    // vertices is reached first.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return xyz[size_t(a) * 3] < xyz[size_t(b) * 3] || (xyz[size_t(a) * 3] == xyz[size_t(b) * 3] && a < b);
    });
    std::vector<uint32_t> reps(numVertices_);
    for (DWORD v = 0; v < numVertices_; ++v) reps[v] = v;
    // Only vertices still their own representative can gather others, so a representative always
    // points at itself. With Epsilon 0.01 and x values 0, 0.005 and 0.012, vertex 1 joins vertex
    // 0, and vertex 2 stays alone although it lies within 0.007 of vertex 1.
    for (size_t i = 0; i < order.size(); ++i) {
      const uint32_t a = order[i];
      if (reps[a] != a) continue;
      for (size_t j = i + 1; j < order.size(); ++j) {
        const uint32_t b = order[j];
        // Because the order is sorted by x, the first vertex beyond Epsilon in x ends the search
        // for a.
        if (xyz[size_t(b) * 3] - xyz[size_t(a) * 3] > Epsilon) break;
        if (reps[b] != b) continue;
        if (std::fabs(xyz[size_t(b) * 3 + 1] - xyz[size_t(a) * 3 + 1]) <= Epsilon &&
            std::fabs(xyz[size_t(b) * 3 + 2] - xyz[size_t(a) * 3 + 2]) <= Epsilon)
          reps[b] = a;
      }
    }
    return WriteAdjacency(reps, pAdjacency);
  }
  HRESULT STDMETHODCALLTYPE UpdateSemantics(D3DVERTEXELEMENT9*) override { return E_NOTIMPL; }

  // ID3DXMesh
  HRESULT STDMETHODCALLTYPE LockAttributeBuffer(DWORD, DWORD** ppData) override {
    if (!ppData) return D3DERR_INVALIDCALL;
    *ppData = attributes_.data();
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE UnlockAttributeBuffer() override {
    RebuildTable();
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE Optimize(DWORD, const DWORD*, DWORD*, DWORD*, LPD3DXBUFFER*, LPD3DXMESH* ppOptMesh) override {
    if (ppOptMesh) *ppOptMesh = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OptimizeInplace(DWORD, const DWORD*, DWORD*, DWORD*, LPD3DXBUFFER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetAttributeTable(const D3DXATTRIBUTERANGE* pAttribTable, DWORD cAttribTableSize) override {
    // A size of 0 empties the table, after which DrawSubset scans the attribute array instead.
    if (!pAttribTable && cAttribTableSize) return D3DERR_INVALIDCALL;
    for (DWORD i = 0; i < cAttribTableSize; ++i) {
      const D3DXATTRIBUTERANGE& r = pAttribTable[i];
      // The sums are computed in 64 bits, so FaceStart 0xFFFFFFFF with FaceCount 2 cannot wrap to
      // 1 and pass.
      if (uint64_t(r.FaceStart) + r.FaceCount > numFaces_ || uint64_t(r.VertexStart) + r.VertexCount > numVertices_)
        return D3DERR_INVALIDCALL;
    }
    // Ranges are stored as given; they are not checked against the attribute array or against each
    // other.
    table_.assign(pAttribTable, pAttribTable + cAttribTableSize);
    return D3D_OK;
  }

 private:
  bool Is32Bit() const { return (options_ & D3DXMESH_32BIT) != 0; }
  DWORD IndexSize() const { return Is32Bit() ? 4 : 2; }

  // Reads all indices as 32-bit values.
  HRESULT ReadIndices(std::vector<uint32_t>& out) {
    void* data = nullptr;
    const HRESULT hr = ib_->Lock(0, 0, &data, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    // There are three indices per face; 16-bit indices are widened one by one.
    out.resize(size_t(numFaces_) * 3);
    if (Is32Bit()) {
      std::memcpy(out.data(), data, out.size() * 4);
    } else {
      const uint16_t* in = static_cast<const uint16_t*>(data);
      for (size_t i = 0; i < out.size(); ++i) out[i] = in[i];
    }
    ib_->Unlock();
    return D3D_OK;
  }

  HRESULT WriteAdjacency(const std::vector<uint32_t>& reps, DWORD* pAdjacency) {
    MeshData faces;
    // Adjacency is taken from the current index buffer, with every face's attribute set to 0.
    HRESULT hr = ReadIndices(faces.indices);
    if (FAILED(hr)) return hr;
    // Each index must name an existing vertex, so that reps has an entry for it.
    for (uint32_t i : faces.indices)
      if (i >= numVertices_) return D3DERR_INVALIDCALL;
    faces.attributes.assign(numFaces_, 0);
    BuildAdjacency(faces, reps);
    std::copy(faces.adjacency.begin(), faces.adjacency.end(), pAdjacency);
    return D3D_OK;
  }

  // One range per run of equal attributes while the faces are grouped by attribute; no table
  // when they are not (DrawSubset then finds the runs itself).
  void RebuildTable() {
    // The table is cleared first, so an unsorted array or a failed index read leaves it empty.
    table_.clear();
    // [0, 0, 1, 2] produces ranges, while [1, 0] leaves the table empty.
    if (!std::is_sorted(attributes_.begin(), attributes_.end())) return;
    std::vector<uint32_t> indices;
    if (FAILED(ReadIndices(indices))) return;
    MeshData faces;
    faces.indices = std::move(indices);
    faces.attributes.assign(attributes_.begin(), attributes_.end());
    BuildAttributeRanges(faces);
    for (const AttributeRangeData& r : faces.attributeRanges)
      table_.push_back(D3DXATTRIBUTERANGE{r.attribId, r.faceStart, r.faceCount, r.vertexStart,
                                          std::min<DWORD>(r.vertexCount, numVertices_ - std::min(r.vertexStart, numVertices_))});
  }

  HRESULT CopyInto(Mesh& clone) {
    void* from = nullptr;
    void* to = nullptr;
    HRESULT hr = vb_->Lock(0, 0, &from, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    // If the clone's lock fails, the source is unlocked before returning.
    hr = clone.vb_->Lock(0, 0, &to, 0);
    if (FAILED(hr)) {
      vb_->Unlock();
      return hr;
    }
    ConvertVertices(layout_, static_cast<const uint8_t*>(from), clone.layout_, static_cast<uint8_t*>(to), numVertices_);
    vb_->Unlock();
    clone.vb_->Unlock();

    std::vector<uint32_t> indices;
    hr = ReadIndices(indices);
    if (FAILED(hr)) return hr;
    hr = clone.ib_->Lock(0, 0, &to, 0);
    if (FAILED(hr)) return hr;
    // Narrowing to 16 bits keeps the low 16 bits of each index.
    if (clone.Is32Bit()) {
      std::memcpy(to, indices.data(), indices.size() * 4);
    } else {
      uint16_t* out = static_cast<uint16_t*>(to);
      for (size_t i = 0; i < indices.size(); ++i) out[i] = uint16_t(indices[i]);
    }
    clone.ib_->Unlock();
    // The attributes and table are copied as they are; the table is not rebuilt.
    clone.attributes_ = attributes_;
    clone.table_ = table_;
    return D3D_OK;
  }

  // Starts at 1 for the reference that CreateMeshObject hands out.
  std::atomic<ULONG> refs_{1};
  IDirect3DDevice9* device_;
  DWORD options_;
  DWORD fvf_;
  FvfLayout layout_;
  DWORD numFaces_;
  DWORD numVertices_;
  // Stay null until CreateBuffers succeeds, which is why the destructor checks them.
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
  std::vector<DWORD> attributes_;
  std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace

HRESULT CreateMeshObject(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                         ID3DXMesh** ppMesh) {
  if (!ppMesh) return D3DERR_INVALIDCALL;
  *ppMesh = nullptr;
  // The layout is described before any check, so an FVF it marks invalid is refused along with the
  // other bad arguments.
  const FvfLayout layout = DescribeFvf(fvf);
  if (!device || numFaces == 0 || numVertices == 0 || !layout.valid) return D3DERR_INVALIDCALL;
  // With 16-bit indices the vertex count is capped at kMax16BitVertices.
  if (!(options & D3DXMESH_32BIT) && numVertices > kMax16BitVertices) return D3DERR_INVALIDCALL;
  Mesh* mesh = new (std::nothrow) Mesh(device, options, fvf, layout, numFaces, numVertices);
  if (!mesh) return E_OUTOFMEMORY;
  const HRESULT hr = mesh->CreateBuffers();
  if (FAILED(hr)) {
    // This drops the only reference, and the destructor releases any buffer created so far along
    // with the device.
    mesh->Release();
    return hr;
  }
  *ppMesh = mesh;
  return D3D_OK;
}

}  // namespace d3dx_mesh

// Forwards unchanged to CreateMeshObject, which also serves as the factory for clones.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF,
                                 LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXMESH* ppMesh) {
  return d3dx_mesh::CreateMeshObject(NumFaces, NumVertices, Options, FVF, pD3DDevice, ppMesh);
}
