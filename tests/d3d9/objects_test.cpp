// The Direct3D object, device creation, reference counts, Reset, locks and descriptions, state
// defaults, and the call log.
#include <d3d9_calllog.h>

#include "device_fixture.h"

namespace {

// Only SDK version 32 yields an object; 31 and 0 both give null. The object reports one adapter,
// so index 0 (D3DADAPTER_DEFAULT) is the only valid one and asking for adapter 1 must fail.
TEST(Direct3DCreate, OnlyTheSdkVersionOfThisHeaderGivesAnObject) {
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  EXPECT_EQ(Direct3DCreate9(0), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(32);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE mode;
  EXPECT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->Release(), 0u);
}

// Each case starts from a setup that works (windowed parameters, HAL, software vertex processing,
// the fake window) and changes exactly one thing. What the device does not support gives
// D3DERR_NOTAVAILABLE, while a malformed call gives D3DERR_INVALIDCALL.
TEST(CreateDevice, WhatTheDeviceCannotDoFailsWithTheDocumentedError) {
  fakewin::SetClientSize(40, 30);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  struct Case {
    const char* name;
    // The change function gets references to all four inputs, so a single table entry can alter
    // the parameters, the device type, the flags or the window.
    void (*change)(D3DPRESENT_PARAMETERS&, D3DDEVTYPE&, DWORD&, HWND&);
    HRESULT expected;
  };
  const Case cases[] = {
      {"full screen", [](D3DPRESENT_PARAMETERS& pp, D3DDEVTYPE&, DWORD&, HWND&) { pp.Windowed = FALSE; }, D3DERR_NOTAVAILABLE},
      {"reference device", [](D3DPRESENT_PARAMETERS&, D3DDEVTYPE& t, DWORD&, HWND&) { t = D3DDEVTYPE_REF; }, D3DERR_NOTAVAILABLE},
      {"multisampling", [](D3DPRESENT_PARAMETERS& pp, D3DDEVTYPE&, DWORD&, HWND&) { pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; }, D3DERR_NOTAVAILABLE},
      {"no vertex processing flag", [](D3DPRESENT_PARAMETERS&, D3DDEVTYPE&, DWORD& f, HWND&) { f = 0; }, D3DERR_INVALIDCALL},
      {"two vertex processing flags", [](D3DPRESENT_PARAMETERS&, D3DDEVTYPE&, DWORD& f, HWND&) { f |= D3DCREATE_HARDWARE_VERTEXPROCESSING; }, D3DERR_INVALIDCALL},
      {"unknown depth format", [](D3DPRESENT_PARAMETERS& pp, D3DDEVTYPE&, DWORD&, HWND&) { pp.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, D3DERR_NOTAVAILABLE},
      {"no window", [](D3DPRESENT_PARAMETERS&, D3DDEVTYPE&, DWORD&, HWND& w) { w = nullptr; }, D3DERR_INVALIDCALL},
      {"interval two", [](D3DPRESENT_PARAMETERS& pp, D3DDEVTYPE&, DWORD&, HWND&) { pp.PresentationInterval = D3DPRESENT_INTERVAL_TWO; }, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HWND window = fakewin::Window();
    c.change(pp, type, flags, window);
    // A non-null sentinel is stored first, so the check below proves that a failing CreateDevice
    // writes null into the out pointer rather than leaving it untouched.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, type, window, flags, &pp, &device), c.expected) << c.name;
    EXPECT_EQ(device, nullptr) << c.name;
  }
  IDirect3DDevice9* device = nullptr;
  // Null present parameters are refused as a malformed call.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, fakewin::Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr, &device),
            D3DERR_INVALIDCALL);
  // A count of 0 here shows that none of the failed creations left a reference on the Direct3D
  // object.
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(CreateDevice, ZeroSizesTakeTheClientAreaAndUnknownFormatTheDisplayFormat) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  struct Case {
    int clientW, clientH;
    UINT expectW, expectH;
  };
  // A 584x542 client area is taken as it is. A 0x0 client area still gives a device, with a 1x1
  // back buffer rather than a failure.
  for (Case c : {Case{584, 542, 584, 542}, Case{0, 0, 1, 1}}) {
    fakewin::SetClientSize(c.clientW, c.clientH);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    IDirect3DDevice9* device = nullptr;
    // CreateDevice writes the sizes and format it chose back into pp, which the next checks read.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, fakewin::Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, c.expectW);
    EXPECT_EQ(pp.BackBufferHeight, c.expectH);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, c.expectW);
    EXPECT_EQ(desc.Height, c.expectH);
    back->Release();
    D3DVIEWPORT9 vp;
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, c.expectW);
    // The presented frame has the back buffer's width, so the chosen size reaches the window and
    // not only the descriptions.
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fakewin::LastFrame().width, (int)c.expectW);
    EXPECT_FALSE(fakewin::LastFrame().paced);  // IMMEDIATE
    // The device must be the last reference on each pass, so the next case creates its device from
    // a clean start.
    EXPECT_EQ(device->Release(), 0u);
  }
  d3d->Release();
}

// The fixture supplies `device` and `d3d`. This subclass only gives these tests their own suite
// name.
class ObjectsTest : public DeviceTest {};

// Creating a child adds a reference to its device. The count goes from 1 (the test's reference) to
// 2 once the buffer exists, and this AddRef makes 3.
TEST_F(ObjectsTest, ChildrenHoldTheirDeviceAndTheLastReleaseFrees) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  EXPECT_EQ(device->AddRef(), 3u);  // the test's reference, the buffer's, this one
  EXPECT_EQ(device->Release(), 2u);
  IDirect3DDevice9* owner = nullptr;
  // GetDevice adds a public reference, which is why the Release below returns 2 and not 1.
  ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device);
  EXPECT_EQ(owner->Release(), 2u);
  EXPECT_EQ(vb->AddRef(), 2u);
  EXPECT_EQ(vb->Release(), 1u);
  // The buffer's last release gives its device reference back, dropping the device to 1.
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(device->AddRef(), 2u);  // the buffer gave its reference back
  device->Release();
}

// A bound texture is kept by an internal reference that the public count does not include. Release
// returns 0, yet GetTexture still returns the same object and it still answers calls.
TEST_F(ObjectsTest, ABoundTextureOutlivesItsLastPublicReference) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
  EXPECT_EQ(tex->Release(), 0u);
  IDirect3DBaseTexture9* bound = nullptr;
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  ASSERT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(tex));
  EXPECT_EQ(bound->GetLevelCount(), 1u);  // still a live object
  // GetTexture added one public reference, so releasing it brings the public count back to 0.
  // Unbinding below lets the object go.
  EXPECT_EQ(bound->Release(), 0u);
  EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
}

// Reset fails while a default-pool buffer is still referenced by the test. Once it is released,
// Reset succeeds even though the buffer was bound to stream 0 and a managed buffer still lives.
TEST_F(ObjectsTest, ResetIsRefusedWhileADefaultPoolResourceLives) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* managed = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  device->SetStreamSource(0, vb, 0, 16);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  // The new client size, 80x60, is what the successful Reset must pick up as the back-buffer size.
  fakewin::SetClientSize(80, 60);
  D3DPRESENT_PARAMETERS pp = WindowedParams();
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Release(), 0u);  // the stream binding does not keep it "alive" for Reset
  // pp is rebuilt so the second Reset starts from the same parameters as the first.
  pp = WindowedParams();
  EXPECT_EQ(device->Reset(&pp), D3D_OK);  // the managed buffer does not block it
  EXPECT_EQ(pp.BackBufferWidth, 80u);
  DWORD value = 0;
  device->GetRenderState(D3DRS_FILLMODE, &value);
  EXPECT_EQ(value, (DWORD)D3DFILL_SOLID);  // states are back at their defaults
  device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, (DWORD)D3DCULL_CCW);
  // The sentinel shows that GetStreamSource really wrote null: Reset dropped the stream binding.
  IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
  UINT offset, stride;
  device->GetStreamSource(0, &stream, &offset, &stride);
  EXPECT_EQ(stream, nullptr);
  managed->Release();
}

// A separate device is created here, so nothing the fixture may have set on its own device affects
// these readings.
TEST_F(ObjectsTest, DocumentedStateDefaults) {
  struct Case {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  IDirect3DDevice9* fresh = nullptr;
  D3DPRESENT_PARAMETERS pp = WindowedParams();
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, fakewin::Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &fresh), D3D_OK);
  const Case cases[] = {{D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                        {D3DRS_ZWRITEENABLE, TRUE},        {D3DRS_CULLMODE, D3DCULL_CCW},
                        {D3DRS_LIGHTING, TRUE},            {D3DRS_SRCBLEND, D3DBLEND_ONE},
                        {D3DRS_DESTBLEND, D3DBLEND_ZERO},  {D3DRS_BLENDOP, D3DBLENDOP_ADD},
                        {D3DRS_COLORWRITEENABLE, 0xF},     {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
                        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},  {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                        {D3DRS_POINTSIZE_MAX, 0x42800000}};  // 64.0f
  // Each render state is compared with its documented default, and the message names the failing
  // state.
  for (const Case& c : cases) {
    DWORD value = 0;
    fresh->GetRenderState(c.state, &value);
    EXPECT_EQ(value, c.value) << "render state " << c.state;
  }
  DWORD value = 0;
  fresh->GetTextureStageState(0, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, (DWORD)D3DTOP_MODULATE);
  fresh->GetTextureStageState(1, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, (DWORD)D3DTOP_DISABLE);
  // A stage's default texture-coordinate index is its own stage number, so stage 3 reads 3.
  fresh->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &value);
  EXPECT_EQ(value, 3u);
  // Sampler 5 is read to show that sampler defaults hold beyond stage 0.
  fresh->GetSamplerState(5, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, (DWORD)D3DTEXF_POINT);
  fresh->GetSamplerState(5, D3DSAMP_ADDRESSU, &value);
  EXPECT_EQ(value, (DWORD)D3DTADDRESS_WRAP);
  fresh->Release();
}

TEST_F(ObjectsTest, BufferLocksAndDescriptions) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  // The size, 68*3 = 204 bytes, and the FVF value must come back unchanged from GetDesc.
  ASSERT_EQ(device->CreateVertexBuffer(68 * 3, 0, 0x540412, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_SYSTEMMEM, &ib, nullptr), D3D_OK);
  D3DVERTEXBUFFER_DESC vd;
  ASSERT_EQ(vb->GetDesc(&vd), D3D_OK);
  EXPECT_EQ(vd.Size, 204u);
  EXPECT_EQ(vd.FVF, 0x540412u);
  EXPECT_EQ(vd.Format, D3DFMT_VERTEXDATA);
  D3DINDEXBUFFER_DESC id;
  ASSERT_EQ(ib->GetDesc(&id), D3D_OK);
  EXPECT_EQ(id.Format, D3DFMT_INDEX32);
  EXPECT_EQ(id.Pool, D3DPOOL_SYSTEMMEM);

  void* p = nullptr;
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);              // not locked
  // A size of 0 locks the whole buffer.
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);                  // whole buffer
  void* q = nullptr;
  EXPECT_EQ(vb->Lock(68, 68, &q, D3DLOCK_READONLY), D3D_OK);  // buffer locks nest
  // The nested lock at offset 68 returns a pointer exactly 68 bytes past the first, so both locks
  // point into one block of memory.
  EXPECT_EQ(static_cast<uint8_t*>(q) - static_cast<uint8_t*>(p), 68);
  // Two locks need two unlocks. A third unlock finds nothing locked and fails.
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // 200 + 8 = 208 runs past the 204 bytes, so the lock fails.
  EXPECT_EQ(vb->Lock(200, 8, &p, 0), D3DERR_INVALIDCALL);  // past the end
  // An offset of 205 lies beyond the end even with size 0, which would otherwise mean "to the
  // end".
  EXPECT_EQ(vb->Lock(205, 0, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer9* noVb = nullptr;
  IDirect3DIndexBuffer9* noIb = nullptr;
  // A zero-byte vertex buffer is refused, and so is an index buffer whose format is not an index
  // format.
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &noVb, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &noIb, nullptr), D3DERR_INVALIDCALL);
  vb->Release();
  ib->Release();
}

TEST_F(ObjectsTest, TextureLockErrors) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Passing 0 levels builds the full chain down to 1x1, so valid levels are 0 to 4 and level 5
  // does not exist.
  EXPECT_EQ(tex->GetLevelCount(), 5u);  // 16x8, 8x4, 4x2, 2x1, 1x1
  D3DLOCKED_RECT lr;
  // `outside` reaches x = 17 on a 16-wide level, `empty` is zero pixels wide, and `inside` fits
  // within level 0.
  const RECT outside = {8, 0, 17, 4}, empty = {4, 4, 4, 6}, inside = {4, 2, 8, 6};
  EXPECT_EQ(tex->LockRect(5, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // no such level
  EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->LockRect(0, &lr, &empty, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
  ASSERT_EQ(tex->LockRect(0, &lr, &inside, 0), D3D_OK);
  // The pitch is a row of the whole level (16 pixels times 4 bytes), not a row of the locked
  // rectangle.
  EXPECT_EQ(lr.Pitch, 64);
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // locked twice
  // Each level keeps its own lock state, so level 1 locks while level 0 is still locked.
  EXPECT_EQ(tex->LockRect(1, &lr, nullptr, 0), D3D_OK);              // other levels are separate
  EXPECT_EQ(tex->UnlockRect(1), D3D_OK);
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  tex->Release();

  IDirect3DTexture9* video = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
  // A default-pool texture created without dynamic usage cannot be locked.
  EXPECT_EQ(video->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // not dynamic
  video->Release();
  // A zero width is refused. 9 levels is more than a 4x4 chain has (4x4, 2x2, 1x1), so it is
  // refused too.
  EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &video, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(4, 4, 9, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &video, nullptr), D3DERR_INVALIDCALL);
}

// UpdateTexture fills a default-pool texture from a system-memory one: the destination's top level
// takes the source level of its size. What the copy put there is read back by drawing with it.
class UpdateTextureTest : public DeviceTest {
 protected:
  // Draws the whole target with `texture` on stage 0 (point sampling, its top level only) at
  // texture coordinates (u, v, w); returns the colour at one pixel.
  uint32_t DrawWith(IDirect3DBaseTexture9* texture, float u, float v, float w = 0) {
    // The vertex has a pretransformed position, a colour and a three-component texture coordinate.
    // The third component lets cube textures be sampled by direction.
    struct V {
      float x, y, z, rhw;
      DWORD color;
      float u, v, w;
    };
    // All four vertices share (u, v, w), so every pixel samples the same texel. The -0.5 offsets
    // line the 64x48 quad up with pixel centres. The vertex colour is unused, since stage 0
    // selects the texture alone.
    const V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, u, v, w}, {63.5f, -0.5f, 0.5f, 1, 0, u, v, w},
                       {-0.5f, 47.5f, 0.5f, 1, 0, u, v, w}, {63.5f, 47.5f, 0.5f, 1, 0, u, v, w}};
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // With no mip filtering, only the top level is sampled, which is the level each test checks.
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetFVF(kTVertexFvf | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    Begin();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    const uint32_t colour = End().At(20, 20);
    // Unbinding here stops the binding from keeping the texture alive after the caller releases
    // it.
    device->SetTexture(0, nullptr);
    return colour;
  }
};

// One colour per level (and per face), so a copy from the wrong level shows.
constexpr DWORD kLevelColour[] = {0xFF100000, 0xFF002000, 0xFF000030, 0xFF404040};

// Writes `colour` into every pixel of one level, row by row. Pitch is the row stride in bytes, so
// rows are addressed through it rather than through the width.
void FillLevel(IDirect3DTexture9* tex, UINT level, DWORD colour) {
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(level, &desc);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x)
      reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colour;
  tex->UnlockRect(level);
}

TEST_F(UpdateTextureTest, CopiesTheMatchingLevelsOfA2DTexture) {
  IDirect3DTexture9* source = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
  // The source is 8x4 with four levels, and each level gets its own colour from kLevelColour.
  for (UINT l = 0; l < 4; ++l) FillLevel(source, l, kLevelColour[l]);  // 8x4, 4x2, 2x1, 1x1
  const struct {
    UINT width, height, levels;
    DWORD topColour;
  } cases[] = {{8, 4, 4, kLevelColour[0]}, {8, 4, 1, kLevelColour[0]}, {4, 2, 3, kLevelColour[1]},
               {1, 1, 1, kLevelColour[3]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &video, nullptr), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(source, video), D3D_OK);
    // Only the RGB part of the expected colour is compared with what was drawn.
    EXPECT_EQ(DrawWith(video, 0.5f, 0.5f), c.topColour & 0xFFFFFFu);
    video->Release();
  }
  source->Release();
}

TEST_F(UpdateTextureTest, CopiesEveryFaceOfACubeTexture) {
  IDirect3DCubeTexture9* source = nullptr;
  IDirect3DCubeTexture9* video = nullptr;
  // Both cube textures are 2x2 with a single level.
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr), D3D_OK);
  for (int face = 0; face < 6; ++face) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(source->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0x101010u * (face + 1);
    source->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
  }
  ASSERT_EQ(device->UpdateTexture(source, video), D3D_OK);
  EXPECT_EQ(DrawWith(video, 1, 0, 0), 0x101010u);   // +X, face 0
  EXPECT_EQ(DrawWith(video, 0, 0, -1), 0x606060u);  // -Z, face 5
  video->Release();
  source->Release();
}

TEST_F(UpdateTextureTest, RefusesWhatCannotBeCopied) {
  // Makes a square texture and only expects the creation to succeed, so a failure does not stop
  // the later cases.
  auto make = [&](UINT w, UINT levels, D3DFORMAT format, D3DPOOL pool) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, w, levels, 0, format, pool, &t, nullptr), D3D_OK);
    return t;
  };
  // The source has two levels, 4x4 and 2x2, which the level cases below are measured against.
  IDirect3DTexture9* source = make(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);  // 4x4, 2x2
  IDirect3DTexture9* managed = make(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr), D3D_OK);
  // "Source has fewer levels" asks for three destination levels from two. 8x8 has no 8x8 source
  // level to copy from. A 2x2 destination with two levels needs a 1x1 level that the source lacks.
  const struct {
    const char* name;
    IDirect3DBaseTexture9* from;
    IDirect3DBaseTexture9* to;
  } cases[] = {
      {"null source", nullptr, make(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)},
      {"managed source", managed, make(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)},
      {"managed destination", source, managed},
      {"other format", source, make(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT)},
      {"2-D into cube", source, cube},
      {"source has fewer levels", source, make(4, 3, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)},
      {"no source level of the top size", source, make(8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)},
      {"below the source's last level", source, make(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device->UpdateTexture(c.from, c.to), D3DERR_INVALIDCALL);
  }
  // A null destination is refused as well.
  EXPECT_EQ(device->UpdateTexture(source, nullptr), D3DERR_INVALIDCALL);
  // `managed` and `cube` appear in the table but are released once below, so only the textures
  // made for the table are released here.
  for (const auto& c : cases)
    if (c.to != managed && c.to != cube) c.to->Release();
  cube->Release();
  managed->Release();
  source->Release();
}

TEST_F(ObjectsTest, ScenesAndDrawsRejectWhatDirect3DRejects) {
  TVertex v[3] = {};
  device->SetFVF(kTVertexFvf);
  // Drawing outside BeginScene/EndScene fails, and so does EndScene with no scene open.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3DERR_INVALIDCALL);  // outside a scene
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Scenes do not nest.
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  // 9 is not one of the primitive types.
  EXPECT_EQ(device->DrawPrimitiveUP((D3DPRIMITIVETYPE)9, 1, v, sizeof v[0]), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream 0
  IDirect3DIndexBuffer9* ib = nullptr;
  // Six bytes hold three 16-bit indices.
  ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  device->SetIndices(ib);
  device->SetStreamSource(0, nullptr, 0, 0);
  // Starting at index 1 and reading three indices needs indices 1 to 3, one past the last index
  // (2).
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 1, 1), D3DERR_INVALIDCALL);  // indices past the end
  // The failed draws did not close the scene, so EndScene still succeeds.
  EXPECT_EQ(device->EndScene(), D3D_OK);
  device->SetIndices(nullptr);
  ib->Release();
}

TEST_F(ObjectsTest, CallLogNamesEnumsAndObjects) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  std::string texName;
  // Only calls made between BeginCallCapture and EndCallCapture are recorded, one text line per
  // call.
  d3d9log::BeginCallCapture();
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  device->SetTexture(0, tex);
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  device->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  device->BeginScene();
  float lines[2][4] = {};
  device->DrawPrimitiveUP(D3DPT_LINELIST, 1, lines, 16);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> lines_ = d3d9log::EndCallCapture();
  // Enums are logged by name and flags are joined with "|". The texture appears as a numbered name
  // and null pointers as NULL. A user pointer is logged as "ptr", and 1.0f is printed as 1.
  const std::vector<std::string> expected = {
      "SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME)",
      "SetTexture(0, tex#1)",
      "SetTexture(1, NULL)",
      "SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE)",
      "SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)",
      "SetFVF(D3DFVF_XYZ|D3DFVF_DIFFUSE)",
      "Clear(0, NULL, D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0)",
      "BeginScene()",
      "DrawPrimitiveUP(D3DPT_LINELIST, 1, ptr, 16)",
      "EndScene()",
      "Present(NULL, NULL, NULL, NULL)",
  };
  EXPECT_EQ(lines_, expected);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // A second EndCallCapture returns nothing, so the call made after capture ended was not
  // recorded.
  EXPECT_TRUE(d3d9log::EndCallCapture().empty());  // capture has stopped
  device->SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace
