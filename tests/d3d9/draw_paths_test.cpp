// The draw calls and primitive types reach the same pixels; clears with rectangles; vertex
// formats with several elements, texture-coordinate routing and fixed-function lighting.
#include <cstring>

#include "device_fixture.h"

namespace {

class DrawPathsTest : public DeviceTest {
 protected:
  // Drops the top byte of each pixel so that whole frames compare on colour alone.
  std::vector<uint32_t> Pixels(const fakewin::Frame& f) {
    std::vector<uint32_t> out;
    for (uint32_t p : f.pixels) out.push_back(p & 0xFFFFFF);
    return out;
  }
};

// One square (8,6)-(40,30) as two triangles, submitted every way the device accepts.
TEST_F(DrawPathsTest, EveryDrawCallAndTriangleTopologyCoversTheSamePixels) {
  const DWORD c = 0xFFFFFFFF;
  // All four corners sit at depth 0.5 in front of the cleared depth of 1.0, and all are white, so
  // only coverage can differ between cases.
  const TVertex tl{8, 6, 0.5f, 1, c}, tr{40, 6, 0.5f, 1, c}, bl{8, 30, 0.5f, 1, c}, br{40, 30, 0.5f, 1, c};
  Begin();
  // Draws the reference frame as a plain user-pointer triangle list with the same winding, (tl,
  // tr, br) and (tl, br, bl), that the index buffers use.
  DrawTriangles({tl, tr, br, tl, br, bl});
  const std::vector<uint32_t> expected = Pixels(End());

  IDirect3DVertexBuffer9* vb = nullptr;
  // The buffer has room for 8 vertices but only 6 are written; no case reads past the sixth.
  ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(TVertex), 0, kTVertexFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  // Two padding vertices first, so that base vertex and start vertex matter.
  const TVertex junk{0, 0, 0.5f, 1, 0xFFFF0000};
  // Buffer positions 0 and 1 hold red junk and positions 2 to 5 hold tl, tr, bl, br. A draw that
  // ignores the base vertex, start vertex or stream offset reads red corners, and the frame no
  // longer matches.
  const TVertex verts[6] = {junk, junk, tl, tr, bl, br};
  std::memcpy(p, verts, sizeof verts);
  vb->Unlock();
  IDirect3DIndexBuffer9 *ib16 = nullptr, *ib32 = nullptr;
  // The indices count from tl = 0, tr = 1, bl = 2, br = 3. They give the same two triangles as the
  // reference draw.
  const uint16_t i16[] = {0, 1, 3, 0, 3, 2};
  const uint32_t i32[] = {0, 1, 3, 0, 3, 2};
  ASSERT_EQ(device->CreateIndexBuffer(sizeof i16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib16, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(sizeof i32, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib32, nullptr), D3D_OK);
  ib16->Lock(0, 0, &p, 0);
  std::memcpy(p, i16, sizeof i16);
  ib16->Unlock();
  ib32->Lock(0, 0, &p, 0);
  std::memcpy(p, i32, sizeof i32);
  ib32->Unlock();

  struct Case {
    const char* name;
    void (*draw)(IDirect3DDevice9*, IDirect3DVertexBuffer9*, IDirect3DIndexBuffer9*, IDirect3DIndexBuffer9*);
  };
  const Case cases[] = {
      {"strip", [](IDirect3DDevice9* d, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9*, IDirect3DIndexBuffer9*) {
         d->SetStreamSource(0, vb, 0, sizeof(TVertex));
         // StartVertex 2 skips the two junk vertices. The strip tl, tr, bl, br then makes (tl, tr,
         // bl) and (tr, bl, br), which together cover the square.
         EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 2), D3D_OK);  // tl, tr, bl, br
       }},
      {"indexed 16-bit with base vertex", [](IDirect3DDevice9* d, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, IDirect3DIndexBuffer9*) {
         d->SetStreamSource(0, vb, 0, sizeof(TVertex));
         d->SetIndices(ib);
         // BaseVertexIndex 2 is added to every index, so index 0 reads buffer position 2 (tl).
         // MinIndex 0 with NumVertices 4 spans the indices 0 to 3.
         EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
       }},
      {"indexed 32-bit, stream offset", [](IDirect3DDevice9* d, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9*, IDirect3DIndexBuffer9* ib) {
         // A byte offset of two vertices does the base vertex's job here, so the base vertex is 0
         // and index 0 again lands on tl.
         d->SetStreamSource(0, vb, 2 * sizeof(TVertex), sizeof(TVertex));
         d->SetIndices(ib);
         EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
       }},
      {"fan, user pointer", [](IDirect3DDevice9* d, IDirect3DVertexBuffer9*, IDirect3DIndexBuffer9*, IDirect3DIndexBuffer9*) {
         const DWORD c = 0xFFFFFFFF;
         // The fan pivots on the first vertex, tl. In the order tl, tr, br, bl it yields (tl, tr,
         // br) and (tl, br, bl).
         TVertex fan[4] = {{8, 6, 0.5f, 1, c}, {40, 6, 0.5f, 1, c}, {40, 30, 0.5f, 1, c}, {8, 30, 0.5f, 1, c}};
         EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TVertex)), D3D_OK);
       }},
      {"indexed user pointer", [](IDirect3DDevice9* d, IDirect3DVertexBuffer9*, IDirect3DIndexBuffer9*, IDirect3DIndexBuffer9*) {
         const DWORD c = 0xFFFFFFFF;
         TVertex v[4] = {{8, 6, 0.5f, 1, c}, {40, 6, 0.5f, 1, c}, {8, 30, 0.5f, 1, c}, {40, 30, 0.5f, 1, c}};
         const uint16_t idx[] = {0, 1, 3, 0, 3, 2};
         EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, v, sizeof(TVertex)), D3D_OK);
         // Starts as a non-null sentinel, so the check below also fails if GetIndices leaves the
         // pointer unwritten.
         IDirect3DIndexBuffer9* bound = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
         d->GetIndices(&bound);
         EXPECT_EQ(bound, nullptr);  // the user-pointer draw leaves no index buffer bound
       }},
  };
  for (const Case& cs : cases) {
    // Set on every pass so each case draws with TVertex's format whatever the previous case left
    // bound.
    device->SetFVF(kTVertexFvf);
    Begin();
    cs.draw(device, vb, ib16, ib32);
    EXPECT_EQ(Pixels(End()), expected) << cs.name;
  }
  // Unbinds the stream and indices before the buffers are released, so the device no longer holds
  // them when the test ends.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  vb->Release();
  ib16->Release();
  ib32->Release();
}

TEST_F(DrawPathsTest, ClearTouchesTheRectanglesWithinTheViewport) {
  // The viewport is X 10, Y 10, width 30, height 20. It spans pixels x 10 to 39 and y 10 to 29.
  D3DVIEWPORT9 vp = {10, 10, 30, 20, 0.f, 1.f};
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0), D3D_OK);
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  const D3DRECT rects[2] = {{0, 0, 20, 20}, {35, 25, 64, 48}};
  // Each rectangle is clipped to the viewport. (0,0)-(20,20) becomes x 10 to 19, y 10 to 19, and
  // (35,25)-(64,48) becomes x 35 to 39, y 25 to 29.
  ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const fakewin::Frame& f = fakewin::LastFrame();
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      bool inViewport = x >= 10 && x < 40 && y >= 10 && y < 30;
      bool inRect = (x < 20 && y < 20) || (x >= 35 && y >= 25);
      // Every pixel outside those intersections keeps the black from the first, rectangle-free
      // clear. At drops the alpha byte, so that black reads as 0.
      ASSERT_EQ(f.At(x, y), inViewport && inRect ? 0x00FF00u : 0u) << x << "," << y;
    }
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 0), D3DERR_INVALIDCALL);  // D16 has no stencil
}

TEST_F(DrawPathsTest, VertexFormatElementsAndTexCoordRouting) {
  // XYZRHW, diffuse, specular and two coordinate sets; stage 0 reads set 1 through
  // D3DTSS_TEXCOORDINDEX, so the texel comes from set 1's coordinates.
  struct V {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u0, v0, u1, v1;
  };
  IDirect3DTexture9* tex = nullptr;
  // The texture is 2 x 1. Texel 0 is centred at u 0.25 and texel 1 at u 0.75, so each coordinate
  // set picks exactly one texel.
  ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  tex->LockRect(0, &lr, nullptr, 0);
  static_cast<DWORD*>(lr.pBits)[0] = 0xFF400000;
  static_cast<DWORD*>(lr.pBits)[1] = 0xFF004000;
  tex->UnlockRect(0);
  device->SetTexture(0, tex);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  // The specular colour is added after the texture stage: 0x004000 plus 0x000020 gives the
  // expected 0x004020.
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
  const DWORD d = 0xFFFFFFFF, s = 0xFF000020;
  // The -0.5 offsets put the quad's edges on pixel edges, because pixel centres lie on integer
  // coordinates, so the quad covers the 64 x 48 target exactly. All four vertices carry the same
  // coordinates, so interpolation cannot move the sample.
  V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.5f}, {63.5f, -0.5f, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.5f},
               {-0.5f, 47.5f, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.5f}, {63.5f, 47.5f, 0.5f, 1, d, s, 0.25f, 0.5f, 0.75f, 0.5f}};
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  EXPECT_EQ(End().At(20, 20), 0x004020u);  // texel 1 (set 1, u = 0.75) plus the specular blue
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(DrawPathsTest, LightingWithoutLightsGivesEmissivePlusAmbient) {
  struct V {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
  };
  // No light is enabled here, so with lighting on only the emissive and ambient terms are left.
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
  // Both sources are taken from the material, so the vertex's blue diffuse colour takes no part.
  device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  D3DMATERIAL9 m = {};
  m.Ambient = {0.5f, 1.f, 0.f, 1.f};
  m.Emissive = {0.25f, 0.f, 0.f, 0.f};
  m.Diffuse = {0.f, 0.f, 0.f, 1.f};
  device->SetMaterial(&m);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  // With identity transforms the clip corners (-1,-1), (-1,1), (1,-1) map to pixels (0,48), (0,0),
  // (64,48). That triangle lies below the diagonal y = 0.75x, and pixel (10,40) falls inside it.
  const V tri[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFF0000FF}, {-1, 1, 0.5f, 0, 0, -1, 0xFF0000FF}, {1, -1, 0.5f, 0, 0, -1, 0xFF0000FF}};
  Begin();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
  uint32_t c = End().At(10, 40);
  // red 0.25 + 0.5 x 0.5 = 0.5; green 1 x 0.5; blue 0 (the vertex colour is not a source here)
  EXPECT_NEAR((int)(c >> 16 & 255), 128, 1);
  EXPECT_NEAR((int)(c >> 8 & 255), 128, 1);
  EXPECT_EQ((int)(c & 255), 0);
}

}  // namespace

namespace {

// One lit vertex drawn as a point at the centre of the target; identity transforms, so camera
// space is the vertex's own space. Expected colours follow Direct3D's lighting formula.
TEST_F(DrawPathsTest, DirectionalAndPointLights) {
  struct V {
    float x, y, z;
    float nx, ny, nz;
  };
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 m = {};
  m.Diffuse = {0.5f, 0.25f, 1.f, 1.f};
  device->SetMaterial(&m);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  struct Case {
    const char* name;
    D3DLIGHTTYPE type;
    D3DVECTOR position, direction;
    float attenuation1;
    V vertex;
    float expectedScale;  // of the material's diffuse colour
  };
  // A normal of (0, 0.866, -0.5) is a unit vector at 60 degrees to -z, so its dot product with the
  // light vector (0,0,-1) is 0.5.
  const float s60 = 0.8660254f;
  // The light vector is the negated Direction, so Direction (0,0,1) faces the normal (0,0,-1) head
  // on, and Direction (0,0,-1) gives a dot product of -1, which clamps to 0. Each point light sits
  // at z -1.5, which is 2 from the vertex at z 0.5, so attenuation 1 / (A1 x d) is 1 / (0.5 x 2) =
  // 1 or 1 / (1 x 2) = 0.5.
  const Case cases[] = {
      {"directional, facing", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 0.5f, 0, 0, -1}, 1.f},
      {"directional, 60 degrees", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 0.5f, 0, s60, -0.5f}, 0.5f},
      {"directional, from behind", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, -1}, 0, {0, 0, 0.5f, 0, 0, -1}, 0.f},
      {"point, 1 / (0.5 d) at d = 2", D3DLIGHT_POINT, {0, 0, -1.5f}, {0, 0, 0}, 0.5f, {0, 0, 0.5f, 0, 0, -1}, 1.f},
      {"point, 1 / d at d = 2", D3DLIGHT_POINT, {0, 0, -1.5f}, {0, 0, 0}, 1.f, {0, 0, 0.5f, 0, 0, -1}, 0.5f},
  };
  for (const Case& c : cases) {
    D3DLIGHT9 light = {};
    light.Type = c.type;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = c.position;
    light.Direction = c.direction;
    // The range of 100 is far beyond the distance of 2, so no case is cut off by range.
    light.Range = 100.f;
    light.Attenuation1 = c.attenuation1;
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    Begin();
    // The point at clip (0,0) lands on the target's centre, pixel (32,24).
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &c.vertex, sizeof(V)), D3D_OK);
    uint32_t got = End().At(32, 24);
    // Only the diffuse term contributes, because the material's ambient is zero. In the 60-degree
    // case, red is 0.5 x 0.5 x 255, which is about 64.
    EXPECT_NEAR((int)(got >> 16 & 255), 0.5f * c.expectedScale * 255, 1) << c.name;
    EXPECT_NEAR((int)(got >> 8 & 255), 0.25f * c.expectedScale * 255, 1) << c.name;
    EXPECT_NEAR((int)(got & 255), 1.f * c.expectedScale * 255, 1) << c.name;
  }
  device->LightEnable(0, FALSE);
  Begin();
  V facing{0, 0, 0.5f, 0, 0, -1};
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &facing, sizeof(V));
  EXPECT_EQ(End().At(32, 24), 0u);  // a disabled light adds nothing
}

}  // namespace

namespace {

TEST_F(DrawPathsTest, ScissorRectLimitsDrawingWhenEnabled) {
  const RECT scissor = {10, 5, 30, 20};
  device->SetScissorRect(&scissor);
  // The oversized triangle reaches past every edge, so it covers all of the 64 x 48 target.
  std::vector<TVertex> full = {{-1, -1, 0.5f, 1, 0xFFFFFFFF}, {200, -1, 0.5f, 1, 0xFFFFFFFF}, {-1, 200, 0.5f, 1, 0xFFFFFFFF}};
  for (BOOL enabled : {FALSE, TRUE}) {
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    Begin();  // the clear, too, would keep to the scissor rectangle
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, enabled);
    DrawTriangles(full);
    const fakewin::Frame& f = End();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The scissor rectangle's right and bottom edges are exclusive, so it covers x 10 to 29
        // and y 5 to 19.
        bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
        ASSERT_EQ(f.At(x, y) != 0, !enabled || inside) << x << "," << y << " enabled=" << enabled;
      }
  }
}

}  // namespace
