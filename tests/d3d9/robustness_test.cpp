// Hostile geometry through every path: vertex bytes drawn from a generator that favours NaN,
// infinities, huge and tiny values, with random indices, topologies, fill and cull modes and
// transforms. The device must finish every frame without crashing or hanging (run under the
// sanitizers to catch undefined behaviour as well).
#include <cmath>
#include <cstring>
#include <limits>

#include "device_fixture.h"

namespace {

// Xorshift over 32-bit state: a zero state would stay zero forever, so the test seeds it with a
// nonzero constant, and the same seed replays the same hostile sequence.
struct Generator {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Next() % 10 picks a case: NaN, both infinities, plus or minus 1e30, 1e-30 and zero each come a
  // tenth of the time, and the other four tenths give thousandths in -10..10 (12500 gives 2.5);
  // case 3 and the default draw again, advancing the state.
  float NastyFloat() {
    switch (Next() % 10) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -std::numeric_limits<float>::infinity();
      case 3: return 1e30f * ((Next() & 1) ? 1.f : -1.f);
      case 4: return 1e-30f;
      case 5: return 0.f;
      default: return ((float)(Next() % 20001) - 10000.f) / 1000.f;  // -10 .. 10
    }
  }
};

class RobustnessTest : public DeviceTest {};

TEST_F(RobustnessTest, HostileVerticesNeverCrashOrHang) {
  Generator g{0x12345678};
  const DWORD fvfs[] = {D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                        D3DFVF_XYZW | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1),
                        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_SPECULAR};
  const D3DPRIMITIVETYPE types[] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP,
                                    D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  device->SetTexture(0, tex);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (int frame = 0; frame < 40; ++frame) {
    Begin();
    for (int draw = 0; draw < 6; ++draw) {
      // The offsets 0..2 reach every fill mode from point to solid and every cull mode from none
      // to counter-clockwise.
      device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT + g.Next() % 3);
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE + g.Next() % 3);
      device->SetRenderState(D3DRS_LIGHTING, g.Next() & 1);
      device->SetRenderState(D3DRS_SHADEMODE, (g.Next() & 1) ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
      D3DMATRIX m;
      // k % 5 == 0 holds for k = 0, 5, 10, 15, the diagonal, so each matrix is the identity with
      // about a quarter of its entries replaced.
      for (int k = 0; k < 16; ++k) m.m[k / 4][k % 4] = (g.Next() % 4 == 0) ? g.NastyFloat() : (k % 5 == 0 ? 1.f : 0.f);
      device->SetTransform(D3DTS_PROJECTION, &m);
      DWORD fvf = fvfs[g.Next() % 4];
      device->SetFVF(fvf);
      // 16 floats are 64 bytes, the stride; each listed FVF needs at most 36, so no vertex read
      // runs past the buffer.
      std::vector<float> vertices(64 * 16);
      for (float& f : vertices) f = g.NastyFloat();
      std::vector<uint16_t> indices(60);
      // With 64 vertices, values 64..79 are out of range, a fifth of them.
      for (uint16_t& i : indices) i = (uint16_t)(g.Next() % 80);  // some beyond the vertices
      D3DPRIMITIVETYPE type = types[g.Next() % 6];
      // At most 18 triangles need 54 indices or vertices, within both buffers.
      UINT count = 1 + g.Next() % 18;
      UINT stride = 64;
      if (g.Next() & 1) {
        // Return codes are ignored: only finishing matters.
        device->DrawIndexedPrimitiveUP(type, 0, 64, count, indices.data(), D3DFMT_INDEX16, vertices.data(), stride);
      } else {
        device->DrawPrimitiveUP(type, std::min<UINT>(count, 20), vertices.data(), stride);
      }
    }
    // Pixels are not compared, since hostile input has no expected image; the width check confirms
    // a frame came back.
    const fakewin::Frame& f = End();
    ASSERT_EQ(f.width, 64);
  }
  device->SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace
