// Fill rate (full-window quads, bilinear-textured and blended) and triangle rate (many small
// triangles) of the software device, at one raster thread and at one per core. The device
// presents into a window stand-in that only counts frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include <d3d9.h>
#include <d3d9_software.h>

#include "bench_window.h"

namespace {
// Each quad covers exactly this client area, so the fill-rate counter below can take kWidth x
// kHeight pixels per quad.
constexpr int kWidth = 600, kHeight = 600;
}  // namespace

namespace {

// A pre-transformed vertex: x and y are pixel positions, rhw 1, one ARGB diffuse colour and one
// texture coordinate pair, in the order kFvf declares them.
struct Vertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Owns the device, its 256 x 256 texture and the raster thread count for one benchmark run; the
// constructor leaves culling and lighting off and kFvf set, so only each benchmark's own states
// differ.
struct Bench {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* texture = nullptr;

  explicit Bench(int threads) {
    d3d9sw::SetRasterThreadCount(threads);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, benchwin::Window(kWidth, kHeight), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT lr;
    // The locked pitch may exceed 256 x 4 bytes, so each row is reached by lr.Pitch bytes and not
    // by the row width.
    texture->LockRect(0, &lr, nullptr, 0);
    // Opaque texels with red from x, green from y and blue from x xor y, so that neighbouring
    // texels differ and bilinear filtering has real work.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            0xFF000000 | (x << 16) | (y << 8) | ((x ^ y) & 255);
    texture->UnlockRect(0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kFvf);
  }
  // Releases in the reverse order of creation, then sets the raster thread count back to 0 for
  // whatever runs next.
  ~Bench() {
    texture->Release();
    device->Release();
    d3d->Release();
    d3d9sw::SetRasterThreadCount(0);
  }
};

// Argument 0 asks for one thread per core; hardware_concurrency may report 0, so the count is
// clamped to at least 1.
int Threads(const benchmark::State& state) {
  return state.range(0) ? (int)state.range(0) : (int)std::max(1u, std::thread::hardware_concurrency());
}

// Four full-window quads per frame, textured (bilinear), modulated by the diffuse colour and
// blended as the demo's second pass blends (2 x source x destination).
void BM_FillRate(benchmark::State& state) {
  Bench b(Threads(state));
  IDirect3DDevice9* d = b.device;
  d->SetTexture(0, b.texture);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  // With the depth test always passing, all four quads write every pixel, although they share z =
  // 0.5.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  // Corners sit half a pixel outside, at -0.5 and size - 0.5, so that pixel centres line up with
  // the quad's edges and every pixel of the window is covered once.
  const float w = kWidth - 0.5f, h = kHeight - 0.5f;
  // Texture coordinates run to 1.3 and 1.7, so the texture repeats across the window instead of
  // being stretched, as long as the sampler keeps its default wrap addressing.
  Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFC0C0C0, 0, 0}, {w, -0.5f, 0.5f, 1, 0xFFC0C0C0, 1.3f, 0},
                    {-0.5f, h, 0.5f, 1, 0xFFC0C0C0, 0, 1.7f}, {w, h, 0.5f, 1, 0xFFC0C0C0, 1.3f, 1.7f}};
  constexpr int kQuads = 4;
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.f, 0);
    d->BeginScene();
    for (int i = 0; i < kQuads; ++i) d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  // 600 x 600 x 4 = 1,440,000 pixels per frame, multiplied by the iterations and turned into a
  // rate over real time.
  state.counters["pixels/s"] = benchmark::Counter((double)kWidth * kHeight * kQuads * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  state.counters["threads"] = Threads(state);
}
BENCHMARK(BM_FillRate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grid of small triangles (about 8 pixels each) over the window, depth-tested and
// Gouraud-shaded.
void BM_TriangleRate(benchmark::State& state) {
  Bench b(Threads(state));
  IDirect3DDevice9* d = b.device;
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // 4-pixel cells give 150 x 150 cells of two triangles each: 45,000 triangles of 8 pixels per
  // frame.
  constexpr int kCell = 4;
  std::vector<Vertex> v;
  for (int y = 0; y + kCell <= kHeight; y += kCell)
    for (int x = 0; x + kCell <= kWidth; x += kCell) {
      float x0 = (float)x, y0 = (float)y, x1 = x0 + kCell, y1 = y0 + kCell;
      // Each cell's six vertices share one colour built from its position.
      DWORD c = 0xFF000000 | (x << 14) | (y << 6);
      // A depth in 0 to 0.99 that changes from cell to cell, so the depth test sees varied values;
      // for x = 4, y = 0 it is 28 / 100 = 0.28.
      float z = (float)((x * 7 + y * 13) % 100) / 100.f;
      v.push_back({x0, y0, z, 1, c, 0, 0});
      v.push_back({x1, y0, z, 1, c, 0, 0});
      v.push_back({x0, y1, z, 1, c, 0, 0});
      v.push_back({x1, y0, z, 1, c, 0, 0});
      v.push_back({x1, y1, z, 1, c, 0, 0});
      v.push_back({x0, y1, z, 1, c, 0, 0});
    }
  // Six vertices per cell make two triangles of three vertices each.
  UINT triangles = (UINT)v.size() / 3;
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    d->BeginScene();
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, v.data(), sizeof(Vertex));
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.counters["triangles/s"] = benchmark::Counter((double)triangles * state.iterations(),
                                                     benchmark::Counter::kIsRate);
  state.counters["threads"] = Threads(state);
}
BENCHMARK(BM_TriangleRate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
