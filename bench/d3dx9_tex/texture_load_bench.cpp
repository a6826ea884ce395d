// Load times of a 2048 x 1024 texture in each file format: the file is made once in memory (DDS
// and TGA by our test builders, BMP, PNG and JPEG by stb_image_write), then each benchmark
// decodes it (Decode/...); decodes it and builds the full box-filtered mip chain that
// D3DXCreateTextureFromFileA gives a texture by default (DecodeWithMips/...); and, where the
// device is built, does the whole D3DXCreateTextureFromFileInMemory call into a managed texture
// (CreateTexture/...).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#if defined(TESSALOON_BENCH_DEVICE)
#include <d3d9.h>
#include <d3dx9tex.h>
#endif

#include "texture_file_builders.h"
#include "image_file.h"
#include "mip_chain.h"
#include "texel_format.h"

using namespace d3dx_tex;
using namespace texture_files;

namespace {

// Every benchmark reports kWidth * kHeight = 2,097,152 items per iteration, so the per-second
// figures of all formats count the same number of texels.
constexpr uint32_t kWidth = 2048, kHeight = 1024;

// A smooth picture with some texture, like a planet map: gradients plus a few waves.
std::vector<uint32_t> MakePicture() {
  std::vector<uint32_t> argb(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // sin times cos lies in [-1, 1], so wave lies in [0, 1]; at x = 0, y = 0 it is 0.5, which
      // gives green 127.
      const double wave = 0.5 + 0.5 * std::sin(x * 0.013) * std::cos(y * 0.021);
      // Red and blue are ramps across the width and the height: x = 2047 gives (2047 * 255) / 2048
      // = 254, so neither channel reaches 255, and the products stay far below the 32-bit limit.
      const uint32_t r = (x * 255) / kWidth, g = static_cast<uint32_t>(wave * 255),
                     b = (y * 255) / kHeight;
      // Alpha is always 0xFF; red sits in bits 16-23, green in 8-15 and blue in 0-7, with texels
      // stored row by row.
      argb[size_t{y} * kWidth + x] = 0xFF000000 | (r << 16) | (g << 8) | b;
    }
  return argb;
}

// stb_image_write's output callback: a writer may call it several times for one image, so each
// chunk is appended to the Bytes that context points at, never written over it.
void AppendToBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<Bytes*>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

const std::map<std::string, Bytes>& Files() {
  // Built once, on the first call, and shared by every benchmark; each benchmark calls Files()
  // before its timed loop, so encoding the files is never timed.
  static const std::map<std::string, Bytes> files = [] {
    const std::vector<uint32_t> argb = MakePicture();
    std::vector<uint8_t> rgb;
    // The stb writers take tightly packed 3-byte RGB, so each ARGB texel is split into red, green
    // and blue and its alpha is dropped.
    for (uint32_t c : argb) rgb.push_back((c >> 16) & 0xFF), rgb.push_back((c >> 8) & 0xFF), rgb.push_back(c & 0xFF);
    std::map<std::string, Bytes> out;
    out["dds_x8r8g8b8"] = MakeDds(kWidth, kHeight, kDdsX8R8G8B8, {argb});
    ImageLevel dxt1 = PackFromArgb(TexelFormat::DXT1, argb.data(), kWidth, kHeight);
    // The DXT1 file is DdsHeader's bytes followed directly by the packed block data.
    Bytes dds = DdsHeader(kWidth, kHeight, 1, DdsFourCC(FourCC('D', 'X', 'T', '1')));
    dds.insert(dds.end(), dxt1.bytes.begin(), dxt1.bytes.end());
    out["dds_dxt1"] = dds;
    // TGA image type 2 is uncompressed true-colour and type 10 its run-length-encoded form; both
    // are written at 24 bits with no alpha.
    out["tga_raw"] = MakeTga(kWidth, kHeight, argb, {.imageType = 2, .pixelBits = 24, .alphaBits = 0});
    out["tga_rle"] = MakeTga(kWidth, kHeight, argb, {.imageType = 10, .pixelBits = 24, .alphaBits = 0});
    // operator[] creates the empty entry that AppendToBytes then fills.
    stbi_write_bmp_to_func(AppendToBytes, &out["bmp"], kWidth, kHeight, 3, rgb.data());
    stbi_write_png_to_func(AppendToBytes, &out["png"], kWidth, kHeight, 3, rgb.data(), kWidth * 3);
    // 90 is the JPEG quality argument, on stb's scale of 1 to 100.
    stbi_write_jpg_to_func(AppendToBytes, &out["jpeg"], kWidth, kHeight, 3, rgb.data(), 90);
    return out;
  }();
  return files;
}

void Decode(benchmark::State& state, const std::string& name, bool bMips) {
  const Bytes& file = Files().at(name);
  for (auto _ : state) {
    Image image;
    // A failed decode marks the benchmark skipped and break ends the timed loop at once.
    if (!DecodeImage(file.data(), file.size(), &image).Ok()) {
      state.SkipWithError("decode failed");
      break;
    }
    // DecodeWithMips times the decode plus building the number of levels FullMipChainLength gives
    // for this size.
    if (bMips) SetMipLevels(&image, FullMipChainLength(kWidth, kHeight));
    benchmark::DoNotOptimize(image.levels.data());
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

#if defined(TESSALOON_BENCH_DEVICE)
IDirect3DDevice9* Device() {
  // Created on first use and kept for all CreateTexture benchmarks, never released; the window
  // handle is the address of a function-local static int, which lives as long as the program. A
  // null result means every CreateTexture benchmark is skipped.
  static IDirect3DDevice9* const pDevice = [] {
    static int window;
    IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* p = nullptr;
    if (pD3D) pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(&window),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &p);
    return p;
  }();
  return pDevice;
}

void CreateTexture(benchmark::State& state, const std::string& name) {
  const Bytes& file = Files().at(name);
  IDirect3DDevice9* pDevice = Device();
  if (!pDevice) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(pDevice, file.data(), static_cast<UINT>(file.size()),
                                                 &pTexture))) {
      state.SkipWithError("load failed");
      break;
    }
    // The release is inside the timed loop, so each iteration's time includes freeing the texture
    // as well as creating it.
    pTexture->Release();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
#endif

void RegisterAll() {
  // Registered at run time because the names are built from this list; each lambda captures a
  // pointer to a string literal, which outlives every benchmark run.
  for (const char* name : {"dds_x8r8g8b8", "dds_dxt1", "tga_raw", "tga_rle", "bmp", "png", "jpeg"}) {
    benchmark::RegisterBenchmark((std::string("Decode/") + name).c_str(),
                                 [name](benchmark::State& s) { Decode(s, name, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("DecodeWithMips/") + name).c_str(),
                                 [name](benchmark::State& s) { Decode(s, name, true); })
        ->Unit(benchmark::kMillisecond);
#if defined(TESSALOON_BENCH_DEVICE)
    benchmark::RegisterBenchmark((std::string("CreateTexture/") + name).c_str(),
                                 [name](benchmark::State& s) { CreateTexture(s, name); })
        ->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registering before RunSpecifiedBenchmarks lets its name filter see the Decode/,
  // DecodeWithMips/ and CreateTexture/ benchmarks.
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
