// A frame like the demo's mode 3 with the overlay off: a textured sphere of 64 x 32 segments
// drawn twice through the program's own shaders (Media/tessaloon_shader.vsh and .psh, assembled
// at start), the second pass blended as 2 x source x destination, into a 584 x 542 back buffer.
// At one raster thread and at one per core; frames per second in the report.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <d3d9.h>
#include <d3d9_software.h>

#include "bench_window.h"
#include <d3dx9shader.h>

namespace {
constexpr int kWidth = 584, kHeight = 542;
}  // namespace

namespace {

struct MeshVertex {  // the program's 68-byte vertex, FVF 0x540412
  float pos[3], normal[3], uv[2], tangent[3], binormal[3], smooth[3];
};

// Returns the token stream inside *buffer, which must stay alive until the shader is created; the
// caller releases it. On failure it returns nullptr, and the error text is released unread.
DWORD* Assemble(const std::string& path, ID3DXBuffer** buffer) {
  ID3DXBuffer* errors = nullptr;
  if (FAILED(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, buffer, &errors))) {
    if (errors) errors->Release();
    return nullptr;
  }
  if (errors) errors->Release();
  return static_cast<DWORD*>((*buffer)->GetBufferPointer());
}

// Writes texel(x, y) to every texel of level 0, stepping rows by the locked pitch in bytes.
void FillTexture(IDirect3DTexture9* tex, int width, int height, DWORD (*texel)(int, int)) {
  D3DLOCKED_RECT lr;
  tex->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = texel(x, y);
  tex->UnlockRect(0);
}

void BM_GlobeFrame(benchmark::State& state) {
  // 0 means one raster thread per core, at least 1.
  int threads = state.range(0) ? (int)state.range(0) : (int)std::max(1u, std::thread::hardware_concurrency());
  d3d9sw::SetRasterThreadCount(threads);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp = {};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* d = nullptr;
  d3d->CreateDevice(0, D3DDEVTYPE_HAL, benchwin::Window(kWidth, kHeight), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &d);

  ID3DXBuffer *vsCode = nullptr, *psCode = nullptr;
  std::string media = std::string(TESSALOON_SOURCE_DIR) + "/Media/";
  DWORD* vsTokens = Assemble(media + "tessaloon_shader.vsh", &vsCode);
  DWORD* psTokens = Assemble(media + "tessaloon_shader.psh", &psCode);
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  // Any failure skips the benchmark before a single frame is drawn.
  if (!vsTokens || !psTokens || FAILED(d->CreateVertexShader(vsTokens, &vs)) ||
      FAILED(d->CreatePixelShader(psTokens, &ps))) {
    state.SkipWithError("the program's shaders did not assemble or were refused");
    return;
  }

  // The sphere, with its tangent frame computed analytically.
  constexpr int kSlices = 64, kStacks = 32;
  constexpr float kPi = 3.14159265f;
  std::vector<MeshVertex> vertices;
  for (int j = 0; j <= kStacks; ++j)
    for (int i = 0; i <= kSlices; ++i) {
      float u = (float)i / kSlices, v = (float)j / kStacks;
      float phi = u * 2 * kPi, theta = v * kPi;
      // A unit vector from the two angles; on the unit sphere it serves as position, normal and
      // smoothed normal alike.
      float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      MeshVertex m = {};
      for (int k = 0; k < 3; ++k) m.pos[k] = m.normal[k] = m.smooth[k] = n[k];
      m.uv[0] = u, m.uv[1] = v;
      // The tangent is the direction of growing phi and the binormal that of growing theta;
      // tangent[1] stays 0 from the zero initialisation.
      m.tangent[0] = -std::sin(phi), m.tangent[2] = std::cos(phi);
      m.binormal[0] = std::cos(theta) * std::cos(phi), m.binormal[1] = -std::sin(theta),
      m.binormal[2] = std::cos(theta) * std::sin(phi);
      vertices.push_back(m);
    }
  std::vector<uint16_t> indices;
  for (int j = 0; j < kStacks; ++j)
    for (int i = 0; i < kSlices; ++i) {
      // a and b are neighbours on row j and c and e are those below them on row j + 1, with a row
      // stride of kSlices + 1 = 65; each cell becomes triangles a-c-b and b-c-e, 4096 triangles in
      // all.
      uint16_t a = (uint16_t)(j * (kSlices + 1) + i), b = (uint16_t)(a + 1),
               c = (uint16_t)(a + kSlices + 1), e = (uint16_t)(c + 1);
      indices.insert(indices.end(), {a, c, b, b, c, e});
    }
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  d->CreateVertexBuffer((UINT)(vertices.size() * sizeof(MeshVertex)), 0, 0x540412, D3DPOOL_MANAGED, &vb, nullptr);
  d->CreateIndexBuffer((UINT)(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
  void* p;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(MeshVertex));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, indices.data(), indices.size() * 2);
  ib->Unlock();

  IDirect3DTexture9 *normalMap = nullptr, *diffuse = nullptr;
  IDirect3DCubeTexture9* cube = nullptr;
  d->CreateTexture(512, 512, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &normalMap, nullptr);
  d->CreateTexture(1024, 512, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &diffuse, nullptr);
  d->CreateCubeTexture(128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr);
  // A flat normal-map base with bit patterns from x times y, so that lookups vary across the
  // surface.
  FillTexture(normalMap, 512, 512, [](int x, int y) -> DWORD { return 0xFF8080FF ^ (DWORD)((x * y) & 0x1F1F00); });
  FillTexture(diffuse, 1024, 512, [](int x, int y) -> DWORD { return 0xFF000000 | (DWORD)((x / 4) << 16 | (y / 2) << 8 | 0x40); });
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF000000 | (DWORD)(f * 40 << 16 | x << 8 | y);
    cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
  }

  // Camera as the program sets it: the globe at the origin seen from z = -3, transposed into
  // c0-c7; c8 the eye.
  const float aspect = (float)kWidth / kHeight, fov = kPi / 4, zn = 1.f, zf = 100.f;
  // ys = 1 / tan(pi / 8), about 2.414; xs = ys / (584 / 542), about 2.241; q = 100 / 99, about
  // 1.0101.
  const float ys = 1.f / std::tan(fov / 2), xs = ys / aspect, q = zf / (zf - zn);
  // Rows 0-3 are the identity world matrix and rows 4-7 the projection with the 3-unit view
  // translation folded in; the origin maps to z = 3q - q, about 2.02, and w = 3, a depth of about
  // 0.673.
  float constants[9][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                           {xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 3 * q - zn * q}, {0, 0, 1, 3},
                           {0, 0, -3, 1}};
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.f, 0);
    d->BeginScene();
    d->SetVertexShaderConstantF(0, &constants[0][0], 9);
    d->SetFVF(0x540412);
    // Stages 0 and 3 are the ones sampled in the first pass: the normal map at 0 and the cube map
    // at 3.
    for (int s : {0, 3}) {
      d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    d->SetStreamSource(0, vb, 0, sizeof(MeshVertex));
    d->SetIndices(ib);
    d->SetPixelShader(ps);
    d->SetVertexShader(vs);
    d->SetTexture(0, normalMap);
    d->SetTexture(3, cube);
    // First pass: the program's vertex and pixel shaders draw the sphere with the normal map and
    // the cube map.
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)vertices.size(), 0, (UINT)indices.size() / 3);
    // Second pass: the pixel shader is dropped, so stage 0 modulates the diffuse texture by the
    // diffuse colour, while the vertex shader stays bound.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // DESTCOLOR x source + SRCCOLOR x destination gives 2 x source x destination.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    d->SetPixelShader(nullptr);
    d->SetTexture(3, nullptr);
    d->SetTexture(0, diffuse);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)vertices.size(), 0, (UINT)indices.size() / 3);
    // Blending goes off again so that the next frame's first pass writes opaquely.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  // Bindings are cleared before the objects they refer to are released.
  d->SetTexture(0, nullptr);
  d->SetStreamSource(0, nullptr, 0, 0);
  d->SetIndices(nullptr);
  d->SetVertexShader(nullptr);
  // The device and then the Direct3D object are released last, after every resource created from
  // them.
  for (IUnknown* u : std::initializer_list<IUnknown*>{vb, ib, normalMap, diffuse, cube, vs, ps, vsCode, psCode, d, d3d})
    u->Release();
  d3d9sw::SetRasterThreadCount(0);
}
BENCHMARK(BM_GlobeFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
