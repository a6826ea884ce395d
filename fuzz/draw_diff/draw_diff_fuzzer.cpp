// draw_diff_fuzzer.cpp - draws one random scene through the device four ways and holds the
// results to each other: fast paths on and off, each with one raster thread and with three.
// Colour, depth and stencil must agree to the bit; a difference aborts, naming the comparison
// and the first differing pixel.
//
// The input is read as a stream of choices (after its end, a generator seeded by it goes on):
// the target's size and formats, a few textures, then up to four draws, each a handful of state
// changes (render, stage and sampler states, textures, shaders and their constants, transforms,
// lights, material, viewport, scissor, clip planes, partial clears) and one DrawPrimitiveUP or
// DrawIndexedPrimitiveUP of a few triangles, lines or points, pre-transformed or not. Every value
// is mapped into what the API accepts, so the draws are valid; the device answering a call with
// an error is fine, as long as it answers the same way every time.
//
// For looking into a finding: DRAW_DIFF_DEBUG=1 prints each draw's primitive and result and the
// frame's number of colours; DRAW_DIFF_DUMP=<file> writes the general path's frame as a PPM;
// DRAW_DIFF_SAVE=<file> keeps the input being run (the standalone driver keeps none);
// DRAW_DIFF_FAST=<list> takes that TESSALOON_FAST_PATHS list for "on"; DRAW_DIFF_DRAWS=<n> draws
// only the first n draws; DRAW_DIFF_SKIP=<i,j,...> leaves out the render, stage and sampler
// states of those state changes (numbered in DRAW_DIFF_DEBUG's output). DRAW_DIFF_DEBUG also
// prints the paths each rendering took.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <d3d9.h>
#include <d3d9_software.h>
#include <d3dx9shader.h>
#include <window_surface.h>

#include "resources.h"

namespace {

// The one place that knows how the device's fast paths are switched.
// DRAW_DIFF_FAST=<list> narrows "on" to some stages, to find the one at fault.
void UseFastPaths(bool on) {
  // The list is read only for "on"; when it is unset or SetFastPaths rejects it, the plain "1" or
  // "0" switch is used instead.
  const char* narrowed = on ? std::getenv("DRAW_DIFF_FAST") : nullptr;
  if (!narrowed || !d3d9sw::SetFastPaths(narrowed)) d3d9sw::SetFastPaths(on ? "1" : "0");
}

// ---- the window the device draws for: only its size matters --------------------------------

HWND__ g_window;
// Render sets these to the scene's size before creating the device; GetWindowClientSize below
// reports them for g_window.
int g_clientWidth = 64, g_clientHeight = 48;

}  // namespace

namespace win32 {

// No screen size is reported.
bool GetScreenSize(int*, int*) { return false; }

// Answers only for g_window; any other handle fails and leaves the outputs untouched.
bool GetWindowClientSize(HWND hWnd, int* pWidth, int* pHeight) {
  if (hWnd != &g_window) return false;
  *pWidth = g_clientWidth;
  *pHeight = g_clientHeight;
  return true;
}

// Presenting to g_window succeeds and the pixels are dropped; the comparisons read the render
// target instead.
bool PresentWindowFrame(HWND hWnd, const uint32_t*, int, int, int, bool) { return hWnd == &g_window; }

// Succeeds only for g_window with exactly width * height pixels, and always hands back tag 0.
bool PresentWindowFrameTaking(HWND hWnd, std::vector<uint32_t>& pixels, int width, int height, bool, uint64_t,
                              uint64_t* pReturnedTag) {
  if (pReturnedTag) *pReturnedTag = 0;
  return hWnd == &g_window && pixels.size() == (size_t)width * height;
}

// Every query for g_window gets an empty PresentedFrame.
bool GetPresentedFrame(HWND hWnd, PresentedFrame* pFrame) {
  if (hWnd != &g_window) return false;
  *pFrame = PresentedFrame{};
  return true;
}

}  // namespace win32

namespace {

// ---- the input ------------------------------------------------------------------------------

class Input {
 public:
  // The seed folds in the size and then every byte, xor then multiply, so the generator that
  // continues after the input depends on all of it; a zero state is replaced because the xorshift
  // step below would keep zero at zero.
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {
    state_ = 0x9E3779B97F4A7C15ull ^ size;
    for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001B3ull;
    if (state_ == 0) state_ = 1;
  }
  // Input bytes come first, in order; after the end each byte is bits 24-31 of the state after one
  // xorshift step (shifts 13, 7, 17).
  uint8_t Byte() {
    if (pos_ < size_) return data_[pos_++];
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint8_t>(state_ >> 24);
  }
  // Little-endian; each read is sequenced, so every compiler decodes an input alike.
  uint32_t U16() {
    // Bytes 0x34 then 0x12 give 0x1234.
    const uint32_t low = Byte();
    return low | (uint32_t)Byte() << 8;
  }
  uint32_t U32() {
    // Bytes 78 56 34 12 give 0x12345678: the first U16 is the low half.
    const uint32_t low = U16();
    return low | U16() << 16;
  }
  // 0 .. n-1 (n at most 65536).
  uint32_t Below(uint32_t n) { return n <= 1 ? 0 : (n <= 256 ? Byte() % n : U16() % n); }
  // Only the lowest bit of the byte counts, so even bytes give false.
  bool Bool() { return Byte() & 1; }
  // A byte mapped onto [lo, hi] in 256 steps.
  float Range(float lo, float hi) { return lo + (hi - lo) * (float)Byte() / 255.f; }
  // The same with 65536 steps.
  float Fine(float lo, float hi) { return lo + (hi - lo) * (float)U16() / 65535.f; }
  // Tables that list an entry more than once weight it: kDepthFormats holds D24S8 three times in
  // seven.
  template <class T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[Below((uint32_t)N)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  // Index of the next unread input byte; once it reaches size_ every byte comes from state_.
  size_t pos_ = 0;
  uint64_t state_;
};

// Reinterprets a float's bits as a DWORD for the render, stage and sampler states that hold
// floats; memcpy avoids breaking aliasing rules.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// ---- shaders ----------------------------------------------------------------------------------

// Vertex shaders read the untransformed format below: v0 position, v1 normal, v2 and v3 the
// colours, v4 and v5 the texture coordinates; c0-c3 hold the transposed world-view-projection.
const char* const kVertexShaders[] = {
    "vs_1_1\n"
    "dcl_position v0\ndcl_color0 v2\ndcl_color1 v3\ndcl_texcoord0 v4\ndcl_texcoord1 v5\n"
    "m4x4 oPos, v0, c0\nmov oD0, v2\nmov oD1, v3\nmov oT0, v4\nmov oT1, v5\n",

    "vs_1_1\n"
    "dcl_position v0\ndcl_normal v1\ndcl_color0 v2\ndcl_texcoord0 v4\n"
    "m4x4 oPos, v0, c0\ndp3 r0.x, v1, c4\nmax r0.x, r0.x, c5.x\nmul oD0, v2, r0.x\n"
    "mov oD1, c6\nmov oT0, v4\nmad oT1, v4, c7, r0\nmov oFog, c9.x\n",

    "vs_2_0\n"
    "dcl_position v0\ndcl_color0 v2\ndcl_texcoord0 v4\n"
    "defi i0, 3, 0, 1, 0\n"
    "m4x4 oPos, v0, c0\nmov r0, v2\nrep i0\nmul r0, r0, c10\nendrep\n"
    "mov oD0, r0\nmov oT0, v4\nmov oT1.xy, v0\nmov oFog, v0.z\n",

    "vs_2_0\n"
    "dcl_position v0\ndcl_normal v1\ndcl_color0 v2\ndcl_texcoord0 v4\n"
    "m4x4 oPos, v0, c0\nmova a0.x, c11.x\nmov oD1, c14[a0.x]\n"
    "slt r0, v1, c12\nlrp oD0, r0, v2, c13\nmul oT0, v4, c15\nmov oT1, v1\n",

    "vs_3_0\n"
    "dcl_position v0\ndcl_normal v1\ndcl_color0 v2\ndcl_texcoord0 v4\ndcl_texcoord1 v5\n"
    "dcl_position o0\ndcl_color0 o1\ndcl_color1 o2\ndcl_texcoord0 o3\ndcl_texcoord1 o4\ndcl_fog o5.x\n"
    "m4x4 o0, v0, c0\nmov o1, v2\nmul o2, v1, c4\nmov o3, v4\nmad o4, v1, c5, c6\nmov o5.x, c7.x\n",

    "vs_3_0\n"
    "dcl_position v0\ndcl_color0 v2\ndcl_texcoord0 v4\n"
    "dcl_position o0\ndcl_color0 o1\ndcl_texcoord0 o2\ndcl_texcoord1 o3\n"
    "m4x4 r0, v0, c0\nmov o0, r0\nmov o1, v2\nmov o2, v4\nmul o3, r0, c8\n",
};
// The index of the first vs_3_0 program above.
constexpr int kFirstVs3 = 4;

struct PixelShaderSource {
  const char* text;
  bool three;       // ps_3_0: goes with a vs_3_0 program
};

// Indexed together with the assembled and created pixel shaders; entries marked three are only
// ever paired with a vertex shader from kFirstVs3 on.
const PixelShaderSource kPixelShaders[] = {
    {"ps_1_1\ntex t0\nmul r0, t0, v0\n", false},
    {"ps_1_1\ntex t0\ntex t1\nlrp r0, v0.a, t0, t1\n", false},
    {"ps_1_1\nmad r0, v0, c1, v1\n", false},
    {"ps_1_1\ntex t0\nmul r0.rgb, t0, v0\n+mov r0.a, c2.a\n", false},
    {"ps_1_1\ntex t0\ntex t1\nmul_x2 r0, t0, t1\nadd_sat r0, r0, v1\n", false},
    {"ps_1_3\ntex t0\ntexkill t1\nmul r0, t0, v0\n", false},
    {"ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1\n", false},
    {"ps_1_1\ntex t0\ndp3_sat r0, t0_bx2, v0_bx2\n", false},
    {"ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t1\nmul r0, r0, v0\nadd r0.rgb, r0, r1\n", false},
    {"ps_1_4\ntexld r0, t0\ntexld r1, t1\ncmp r0, r0, r1, c0\n", false},
    {"ps_2_0\ndcl t0\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n", false},
    {"ps_2_0\ndcl t0\ndcl t1\ndcl_2d s0\ndcl_cube s1\ntexld r0, t0, s0\ntexld r1, t1, s1\n"
     "lrp r0, c0, r0, r1\nmov oC0, r0\n", false},
    {"ps_2_0\ndcl t0\ndcl v0\ndcl_2d s0\nmov r1, t0\ntexkill r1\ntexld r0, t0, s0\nmul r0, r0, v0\n"
     "mov oC0, r0\n", false},
    {"ps_2_0\ndcl t0\ndcl v0\nmul r0, t0, c1\nmov oC0, r0\nmov oDepth, r0.x\n", false},
    {"ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n", false},
    {"ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\ntexkill t0\nmov oC0, r0\n", false},
    {"ps_2_0\ndcl t0\ndcl_2d s0\ntexkill t0\nmov r0, c1\nmov oC0, r0\n", false},
    {"ps_2_x\ndcl t0\ndcl v0\ndcl_2d s0\ndsx r1, t0\ndsy r2, t0\nadd r1, r1, r2\nmul r1, r1, c1\n"
     "texld r0, t0, s0\nadd r0, r0, r1\nmov oC0, r0\n", false},
    {"ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1\ndcl_2d s0\ntexld r0, v0, s0\nmul oC0, r0, v1\n", true},
    {"ps_3_0\ndcl_texcoord0 v0\ndcl_texcoord1 v2\ndcl_color0 v1\ndcl_2d s0\ndcl vFace\n"
     "texldl r0, v0, s0\ncmp r1, vFace, v1, c1\nmad oC0, r0, r1, v2\n", true},
    {"ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1\ndcl vPos.xy\ndcl_2d s0\ndefi i0, 2, 0, 1, 0\n"
     "mov r0, v1\nrep i0\ntexldb r1, v0, s0\nmul r0, r0, r1\nendrep\nmul r2, vPos.xyxy, c2\n"
     "add oC0, r0, r2\nmov oDepth, r1.y\n", true},
    {"ps_3_0\ndcl_texcoord0 v0\ndcl_color0 v1\ndcl_2d s0\ntexld r0, v0, s0\ntexkill v0\nmul oC0, r0, v1\n",
     true},
};

// Assembled once; empty where the assembler refused (said on stderr once).
struct AssembledShaders {
  // One entry per table entry, in table order, so indexes stay aligned with kVertexShaders and
  // kPixelShaders.
  std::vector<std::vector<DWORD>> vertex, pixel;
};

// Returns the token stream, its byte size divided by four, or an empty vector after printing the
// source and the assembler's messages.
std::vector<DWORD> Assemble(const char* source) {
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXAssembleShader(source, (UINT)std::strlen(source), nullptr, nullptr, 0, &code, &errors);
  std::vector<DWORD> tokens;
  if (SUCCEEDED(hr) && code) {
    const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
    tokens.assign(p, p + code->GetBufferSize() / sizeof(DWORD));
  } else {
    std::fprintf(stderr, "draw_diff: the table's shader does not assemble: %s%s\n", source,
                 errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  }
  // Both buffers are released on success and on failure.
  if (code) code->Release();
  if (errors) errors->Release();
  return tokens;
}

const AssembledShaders& Shaders() {
  // Assembled once per process, so a table shader that fails is reported only once, however many
  // inputs run.
  static const AssembledShaders shaders = [] {
    AssembledShaders s;
    for (const char* v : kVertexShaders) s.vertex.push_back(Assemble(v));
    for (const PixelShaderSource& p : kPixelShaders)
      s.pixel.push_back(Assemble(p.text));
    return s;
  }();
  return shaders;
}

// ---- matrices ---------------------------------------------------------------------------------

D3DMATRIX Identity() {
  D3DMATRIX m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.f;
  return m;
}

// Row-major product a * b; with row vectors, v * a * b applies a first, so Multiply(ry, rx)
// rotates about y and then about x.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// A rotation about two axes, a scale and a translation (row vectors, as Direct3D multiplies).
D3DMATRIX RandomWorld(Input& in) {
  // Angles of up to 3.2 radians either way cover just over a full turn; the scale runs from 0.3 to
  // 1.6.
  const float a = in.Range(-3.2f, 3.2f), b = in.Range(-3.2f, 3.2f), s = in.Range(0.3f, 1.6f);
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  D3DMATRIX ry = Identity(), rx = Identity();
  ry._11 = ca, ry._13 = -sa, ry._31 = sa, ry._33 = ca;
  rx._22 = cb, rx._23 = sb, rx._32 = -sb, rx._33 = cb;
  D3DMATRIX m = Multiply(ry, rx);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] *= s;
  m._41 = in.Range(-1.f, 1.f), m._42 = in.Range(-1.f, 1.f), m._43 = in.Range(-1.f, 1.f);
  return m;
}

D3DMATRIX RandomView(Input& in) {
  D3DMATRIX m = Identity();
  // A translation only: the scene is pushed 1.5 to 5 units along +z, in front of the camera.
  m._41 = in.Range(-0.5f, 0.5f), m._42 = in.Range(-0.5f, 0.5f), m._43 = in.Range(1.5f, 5.f);
  return m;
}

// Left-handed perspective.
D3DMATRIX RandomProjection(Input& in) {
  const float fov = in.Range(0.5f, 1.8f), aspect = in.Range(0.6f, 1.8f);
  const float zn = in.Range(0.2f, 2.f), zf = zn + in.Range(1.f, 20.f);
  // For fov = 1.0 and aspect 1.5: ys = 1 / tan(0.5), about 1.83, and xs about 1.22.
  const float ys = 1.f / std::tan(fov / 2), xs = ys / aspect;
  D3DMATRIX m = {};
  // _34 = 1 copies view z into w, and the z terms give zf (z - zn) / (zf - zn), so after the
  // divide by w z = zn maps to 0 and z = zf to 1.
  m._11 = xs, m._22 = ys, m._33 = zf / (zf - zn), m._34 = 1.f, m._43 = -zn * zf / (zf - zn);
  return m;
}

D3DMATRIX RandomTextureMatrix(Input& in) {
  D3DMATRIX m = Identity();
  // Zero to five random entries of the identity are overwritten; k / 4 is the row and k % 4 the
  // column, and an entry may be hit twice.
  const int entries = (int)in.Below(6);
  for (int i = 0; i < entries; ++i) {
    const int k = (int)in.Below(16);
    m.m[k / 4][k % 4] = in.Range(-2.f, 2.f);
  }
  return m;
}

// ---- the scene --------------------------------------------------------------------------------

constexpr int kMaxWidth = 300, kMaxHeight = 200;
constexpr int kMaxDraws = 4;
constexpr int kMaxPrimitives = 12;
// A state-change burst holds at most this many changes; ChangeState picks one of 40 kinds each
// time.
constexpr int kMaxStates = 16;
constexpr int kStages = 4;

// Untransformed: position, normal, two colours, a 3-D and a 2-D coordinate set.
struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD diffuse, specular;
  float u0, v0, w0;
  float u1, v1;
};
// XYZ, normal, both colours and two coordinate sets, the first of three floats and the second of
// two, in the same order as Vertex's members.
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                             D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE2(1);

// Pre-transformed, with the same colours and coordinates.
struct TVertex {
  float x, y, z, rhw;
  DWORD diffuse, specular;
  float u0, v0, w0;
  float u1, v1;
};
constexpr DWORD kTVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                              D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE2(1);

// When the device cannot be made, created stays false with zero size and empty buffers;
// CompareFrames checks those before any pixel.
struct Frame {
  int width = 0, height = 0;
  bool created = false;
  std::vector<uint32_t> color, depth;
  std::vector<uint8_t> stencil;
};

class Scene {
 public:
  // Every choice comes from in_ in a fixed order, so the four renders of one input make the same
  // calls with the same values.
  Scene(const uint8_t* data, size_t size) : in_(data, size) {}
  ~Scene() { Release(); }

  Frame Render(int threads) {
    Frame frame;
    // Width 1 to 300 and height 1 to 200 pixels.
    const int width = 1 + (int)in_.Below(kMaxWidth), height = 1 + (int)in_.Below(kMaxHeight);
    const bool alpha = in_.Bool();
    static const D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24S8, D3DFMT_D24S8, D3DFMT_D16,
                                              D3DFMT_D24X8, D3DFMT_D32,   D3DFMT_UNKNOWN};
    // D3DFMT_UNKNOWN means no automatic depth-stencil buffer at all.
    const D3DFORMAT depthFormat = in_.Pick(kDepthFormats);
    width_ = width, height_ = height;

    // Set before the device is created, together with the client size its back buffer takes.
    d3d9sw::SetRasterThreadCount(threads);
    g_clientWidth = width, g_clientHeight = height;
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return frame;
    D3DPRESENT_PARAMETERS pp = {};
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.BackBufferFormat = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depthFormat;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // On failure the frame is returned with created false; Release then frees d3d_ in the
    // destructor.
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &g_window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_)))
      return frame;
    frame.created = true;
    frame.width = width, frame.height = height;

    MakeTextures();
    MakeShaders();
    // A scene starts textured, unlit mostly and without culling mostly: random state changes
    // then take it anywhere.
    for (size_t t = 0; t < textures_.size(); ++t) device_->SetTexture((DWORD)t, textures_[t]);
    // Lighting is on one time in four, culling counter-clockwise one time in four.
    RS(D3DRS_LIGHTING, in_.Below(4) == 0);
    RS(D3DRS_CULLMODE, in_.Below(4) == 0 ? D3DCULL_CCW : D3DCULL_NONE);
    world_ = Identity(), view_ = RandomView(in_), projection_ = RandomProjection(in_);
    device_->SetTransform(D3DTS_VIEW, &view_);
    device_->SetTransform(D3DTS_PROJECTION, &projection_);
    // Called after view and projection are set so that c0-c3 match them before any vertex shader
    // runs.
    SetVertexShaderMatrix();

    // The clear values are read even when their buffers are not cleared, keeping the later reads
    // in the same place.
    const DWORD clearColour = in_.U32();
    const float clearZ = in_.Range(0.f, 1.f);
    const DWORD clearStencil = in_.Byte();
    // Stencil is cleared only for D24S8, the only format in kDepthFormats with stencil bits.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | (depthFormat != D3DFMT_UNKNOWN ? D3DCLEAR_ZBUFFER : 0) |
                                   (depthFormat == D3DFMT_D24S8 ? D3DCLEAR_STENCIL : 0),
                   clearColour, clearZ, clearStencil);
    device_->BeginScene();
    int draws = 1 + (int)in_.Below(kMaxDraws);
    // A value that is not a number gives atoi 0, and then no draw is made.
    if (const char* limit = std::getenv("DRAW_DIFF_DRAWS")) draws = std::min(draws, std::atoi(limit));
    for (int d = 0; d < draws; ++d) {
      // Few changes mostly, which leave states the fast paths take.
      const int changes = (int)(in_.Below(4) == 0 ? in_.Below(kMaxStates + 1) : in_.Below(5));
      for (int c = 0; c < changes; ++c) ChangeState();
      Draw();
    }
    device_->EndScene();
    // Read back after EndScene, once every draw has been submitted.
    ReadBack(frame);
    return frame;
  }

 private:
  // ---- resources ----

  void MakeTextures() {
    // A8R8G8B8 is listed twice, so it is picked twice as often.
    static const D3DFORMAT kFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                                         D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,   D3DFMT_A8,
                                         D3DFMT_DXT1,     D3DFMT_DXT5,     D3DFMT_V8U8,   D3DFMT_Q8W8V8U8,
                                         D3DFMT_A8B8G8R8, D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8};
    // The sizes include non-powers of two, such as 13 and 33, and 1.
    static const UINT kSizes[] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 17, 32, 33, 64};
    const int count = (int)in_.Below(4);
    for (int t = 0; t < count; ++t) {
      const bool cube = in_.Below(4) == 0;
      const D3DFORMAT format = in_.Pick(kFormats);
      const UINT w = in_.Pick(kSizes), h = cube ? w : in_.Pick(kSizes);
      UINT maxLevels = 1;
      // For 13 x 5: s runs 13, 6, 3, 1, so maxLevels is 4.
      for (UINT s = std::max(w, h); s > 1; s /= 2) ++maxLevels;
      const UINT levels = 1 + in_.Below(maxLevels);
      if (Debug()) std::fprintf(stderr, " texture: cube %d format %d %ux%u levels %u\n", cube, (int)format, w, h, levels);
      // Setting the low bit keeps the xorshift seed nonzero.
      uint32_t seed = in_.U32() | 1;
      // Fills Pitch bytes per row, padding included; DXT surfaces have one row per 4-texel block
      // row, so a 13-texel-high level gets 4 rows.
      auto fill = [&](D3DLOCKED_RECT& lr, UINT lw, UINT lh) {
        const bool dxt = format == D3DFMT_DXT1 || format == D3DFMT_DXT5;
        const UINT rows = dxt ? (lh + 3) / 4 : lh;
        (void)lw;
        uint8_t* p = static_cast<uint8_t*>(lr.pBits);
        for (UINT y = 0; y < rows; ++y)
          for (INT x = 0; x < lr.Pitch; ++x) {
            // One 32-bit xorshift step (13, 17, 5) per byte; bits 7-14 of the state are written.
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            p[(size_t)y * lr.Pitch + x] = (uint8_t)(seed >> 7);
          }
      };
      if (cube) {
        IDirect3DCubeTexture9* tex = nullptr;
        // A texture the device refuses is skipped after its choices are read, so the input stays
        // in step for the other renders.
        if (FAILED(device_->CreateCubeTexture(w, levels, 0, format, D3DPOOL_MANAGED, &tex, nullptr)) || !tex)
          continue;
        for (int face = 0; face < 6; ++face)
          for (UINT l = 0; l < tex->GetLevelCount(); ++l) {
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(tex->LockRect((D3DCUBEMAP_FACES)face, l, &lr, nullptr, 0))) {
              // Cube faces are square: each level is w >> l on both sides, at least 1.
              fill(lr, std::max(1u, w >> l), std::max(1u, w >> l));
              tex->UnlockRect((D3DCUBEMAP_FACES)face, l);
            }
          }
        // Only created textures are kept, so textures_ never holds null.
        textures_.push_back(tex);
      } else {
        IDirect3DTexture9* tex = nullptr;
        if (FAILED(device_->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &tex, nullptr)) || !tex)
          continue;
        for (UINT l = 0; l < tex->GetLevelCount(); ++l) {
          D3DLOCKED_RECT lr;
          if (SUCCEEDED(tex->LockRect(l, &lr, nullptr, 0))) {
            fill(lr, std::max(1u, w >> l), std::max(1u, h >> l));
            tex->UnlockRect(l);
          }
        }
        textures_.push_back(tex);
      }
    }
  }

  // One entry per table shader, null where assembly or creation failed, so an index picked from
  // the table always finds its slot.
  void MakeShaders() {
    const AssembledShaders& s = Shaders();
    for (const auto& tokens : s.vertex) {
      IDirect3DVertexShader9* vs = nullptr;
      if (!tokens.empty()) device_->CreateVertexShader(tokens.data(), &vs);
      vertexShaders_.push_back(vs);
    }
    for (const auto& tokens : s.pixel) {
      IDirect3DPixelShader9* ps = nullptr;
      if (!tokens.empty()) device_->CreatePixelShader(tokens.data(), &ps);
      pixelShaders_.push_back(ps);
    }
  }

  // Textures and shaders are unbound before they are released, and the device before the
  // IDirect3D9 object; nulling both makes a second call do nothing.
  void Release() {
    if (device_) {
      for (int s = 0; s < kStages; ++s) device_->SetTexture(s, nullptr);
      device_->SetVertexShader(nullptr);
      device_->SetPixelShader(nullptr);
    }
    for (auto* t : textures_) t->Release();
    for (auto* v : vertexShaders_)
      if (v) v->Release();
    for (auto* p : pixelShaders_)
      if (p) p->Release();
    textures_.clear(), vertexShaders_.clear(), pixelShaders_.clear();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    device_ = nullptr, d3d_ = nullptr;
  }

  // ---- state ----

  void RS(D3DRENDERSTATETYPE s, DWORD v) {
    // Printed even when skipped, so the numbering in the output stays the same whether
    // DRAW_DIFF_SKIP is set or not.
    if (Debug()) std::fprintf(stderr, "  render state %d = 0x%x\n", (int)s, (unsigned)v);
    // The value has already been read from the input, so skipping a change leaves every later
    // choice unchanged.
    if (!skipping_) device_->SetRenderState(s, v);
  }
  void TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
    if (Debug()) std::fprintf(stderr, "  stage %u state %d = 0x%x\n", (unsigned)stage, (int)s, (unsigned)v);
    if (!skipping_) device_->SetTextureStageState(stage, s, v);
  }
  void SS(DWORD sampler, D3DSAMPLERSTATETYPE s, DWORD v) {
    if (Debug()) std::fprintf(stderr, "  sampler %u state %d = 0x%x\n", (unsigned)sampler, (int)s, (unsigned)v);
    if (!skipping_) device_->SetSamplerState(sampler, s, v);
  }

 public:
  static bool Debug() {
    // Read from the environment once, on the first call.
    static const bool debug = std::getenv("DRAW_DIFF_DEBUG") != nullptr;
    return debug;
  }

 private:
  // Values 1 to 8 are D3DCMP_NEVER to D3DCMP_ALWAYS; StencilOp's 1 to 8 are D3DSTENCILOP_KEEP to
  // D3DSTENCILOP_DECR.
  DWORD Cmp() { return 1 + in_.Below(8); }
  DWORD StencilOp() { return 1 + in_.Below(8); }
  DWORD Blend(bool source) {
    // BOTHSRCALPHA and BOTHINVSRCALPHA stand for both factors: source only.
    static const DWORD kDest[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
    // Values 1 to 15 are D3DBLEND values from ZERO to INVDESTCOLOR.
    static const DWORD kSource[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return source ? in_.Pick(kSource) : in_.Pick(kDest);
  }
  DWORD StageArg(bool withTemp) {
    static const DWORD kArgs[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_TFACTOR,
                                  D3DTA_SPECULAR, D3DTA_TEMP, D3DTA_CONSTANT, D3DTA_TEXTURE};
    DWORD a = in_.Pick(kArgs);
    // Every call in this file passes true, so D3DTA_TEMP is always kept.
    if (!withTemp && a == D3DTA_TEMP) a = D3DTA_DIFFUSE;
    // Bits 0x10 and 0x20 of one byte pick the two modifiers independently, each half the time.
    const uint8_t mod = in_.Byte();
    if (mod & 0x10) a |= D3DTA_COMPLEMENT;
    if (mod & 0x20) a |= D3DTA_ALPHAREPLICATE;
    return a;
  }
  // A braced list reads its four values left to right, red first, on every compiler.
  D3DCOLORVALUE Colour(float lo, float hi) { return {in_.Range(lo, hi), in_.Range(lo, hi), in_.Range(lo, hi), in_.Range(lo, hi)}; }

  void ChangeState() {
    // Kinds 0 to 38 have their own case; 39 falls to the default.
    const uint32_t change = in_.Below(40);
    if (Debug()) std::fprintf(stderr, " change %u (#%d)\n", change, changeCount_);
    skipping_ = false;
    // List and number are both wrapped in commas so that "1" does not match "12": for
    // DRAW_DIFF_SKIP=3,12, ",3,12," contains ",12," but not ",1,".
    if (const char* skip = std::getenv("DRAW_DIFF_SKIP")) {
      std::string list = ",", item = ",";
      list += skip, list += ",";
      item += std::to_string(changeCount_), item += ",";
      skipping_ = list.find(item) != std::string::npos;
    }
    // Counts the changes of this scene across all its draws; each render makes a new Scene, so
    // numbering starts at 0 every time.
    ++changeCount_;
    switch (change) {
      case 0:
        RS(D3DRS_ZENABLE, in_.Bool());
        RS(D3DRS_ZWRITEENABLE, in_.Bool());
        RS(D3DRS_ZFUNC, Cmp());
        break;
      case 1:
        RS(D3DRS_ZFUNC, Cmp());
        break;
      case 2:
        RS(D3DRS_STENCILENABLE, in_.Bool());
        RS(D3DRS_STENCILFUNC, Cmp());
        RS(D3DRS_STENCILREF, in_.Byte());
        RS(D3DRS_STENCILMASK, in_.Byte());
        RS(D3DRS_STENCILWRITEMASK, in_.Byte());
        break;
      case 3:
        RS(D3DRS_STENCILFAIL, StencilOp());
        RS(D3DRS_STENCILZFAIL, StencilOp());
        RS(D3DRS_STENCILPASS, StencilOp());
        break;
      case 4:
        RS(D3DRS_TWOSIDEDSTENCILMODE, in_.Bool());
        RS(D3DRS_CCW_STENCILFUNC, Cmp());
        RS(D3DRS_CCW_STENCILFAIL, StencilOp());
        RS(D3DRS_CCW_STENCILZFAIL, StencilOp());
        RS(D3DRS_CCW_STENCILPASS, StencilOp());
        break;
      case 5:
        RS(D3DRS_ALPHATESTENABLE, in_.Bool());
        RS(D3DRS_ALPHAFUNC, Cmp());
        RS(D3DRS_ALPHAREF, in_.Byte());
        break;
      case 6:
      case 7:
        RS(D3DRS_ALPHABLENDENABLE, in_.Bool());
        RS(D3DRS_SRCBLEND, Blend(true));
        RS(D3DRS_DESTBLEND, Blend(false));
        // D3DBLENDOP_ADD to D3DBLENDOP_MAX.
        RS(D3DRS_BLENDOP, 1 + in_.Below(5));
        break;
      case 8:
        RS(D3DRS_SEPARATEALPHABLENDENABLE, in_.Bool());
        RS(D3DRS_SRCBLENDALPHA, Blend(true));
        RS(D3DRS_DESTBLENDALPHA, Blend(false));
        RS(D3DRS_BLENDOPALPHA, 1 + in_.Below(5));
        RS(D3DRS_BLENDFACTOR, in_.U32());
        break;
      case 9:
        // Half the time all four channels are written, otherwise any mask from 0 to 15.
        RS(D3DRS_COLORWRITEENABLE, in_.Bool() ? 0xF : in_.Below(16));
        break;
      case 10:
        RS(D3DRS_FOGENABLE, in_.Bool());
        RS(D3DRS_FOGCOLOR, in_.U32());
        // Values 0 to 3: none, exponential, squared exponential and linear fog.
        RS(D3DRS_FOGTABLEMODE, in_.Below(4));
        RS(D3DRS_FOGVERTEXMODE, in_.Below(4));
        break;
      case 11:
        RS(D3DRS_FOGSTART, FloatBits(in_.Range(-0.5f, 1.f)));
        RS(D3DRS_FOGEND, FloatBits(in_.Range(0.f, 6.f)));
        RS(D3DRS_FOGDENSITY, FloatBits(in_.Range(0.f, 3.f)));
        RS(D3DRS_RANGEFOGENABLE, in_.Bool());
        break;
      case 12:
        RS(D3DRS_SHADEMODE, 1 + in_.Below(2));
        break;
      case 13:
        // Solid fill mostly: wireframe and points draw few pixels.
        RS(D3DRS_FILLMODE, in_.Below(4) == 0 ? 1 + in_.Below(2) : (DWORD)D3DFILL_SOLID);
        break;
      case 14:
        // Cull modes none, clockwise and counter-clockwise.
        RS(D3DRS_CULLMODE, 1 + in_.Below(3));
        break;
      case 15:
        RS(D3DRS_SPECULARENABLE, in_.Bool());
        RS(D3DRS_TEXTUREFACTOR, in_.U32());
        break;
      case 16:
        RS(D3DRS_LIGHTING, in_.Bool());
        RS(D3DRS_AMBIENT, in_.U32());
        RS(D3DRS_COLORVERTEX, in_.Bool());
        RS(D3DRS_NORMALIZENORMALS, in_.Bool());
        RS(D3DRS_LOCALVIEWER, in_.Bool());
        break;
      case 17:
        // Each source is the material or one of the two vertex colours.
        RS(D3DRS_DIFFUSEMATERIALSOURCE, in_.Below(3));
        RS(D3DRS_SPECULARMATERIALSOURCE, in_.Below(3));
        RS(D3DRS_AMBIENTMATERIALSOURCE, in_.Below(3));
        RS(D3DRS_EMISSIVEMATERIALSOURCE, in_.Below(3));
        break;
      case 18:
        SetLight();
        break;
      case 19: {
        D3DMATERIAL9 m;
        m.Diffuse = Colour(0.f, 1.2f), m.Ambient = Colour(0.f, 1.f), m.Specular = Colour(0.f, 1.f);
        m.Emissive = Colour(0.f, 0.5f), m.Power = in_.Range(0.f, 40.f);
        device_->SetMaterial(&m);
        break;
      }
      case 20:
      case 21:
      case 22:
        SetStage();
        break;
      case 23: {
        const DWORD s = in_.Below(kStages);
        const DWORD set = in_.Below(2);
        // One time in three a generated coordinate is added: camera-space normal, position or
        // reflection vector; set picks coordinate set 0 or 1.
        const DWORD generated = in_.Below(3) == 0 ? (1 + in_.Below(3)) << 16 : 0;
        TSS(s, D3DTSS_TEXCOORDINDEX, set | generated);
        // Zero disables the texture transform; 1 to 4 pick the output count.
        const DWORD count = in_.Below(5);
        const DWORD projected = in_.Below(3) == 0 ? D3DTTFF_PROJECTED : 0;
        TSS(s, D3DTSS_TEXTURETRANSFORMFLAGS, count | projected);
        D3DMATRIX m = RandomTextureMatrix(in_);
        device_->SetTransform((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + s), &m);
        break;
      }
      case 24: {
        const DWORD s = in_.Below(kStages);
        TSS(s, D3DTSS_BUMPENVMAT00, FloatBits(in_.Range(-1.f, 1.f)));
        TSS(s, D3DTSS_BUMPENVMAT01, FloatBits(in_.Range(-1.f, 1.f)));
        TSS(s, D3DTSS_BUMPENVMAT10, FloatBits(in_.Range(-1.f, 1.f)));
        TSS(s, D3DTSS_BUMPENVMAT11, FloatBits(in_.Range(-1.f, 1.f)));
        TSS(s, D3DTSS_BUMPENVLSCALE, FloatBits(in_.Range(0.f, 2.f)));
        TSS(s, D3DTSS_BUMPENVLOFFSET, FloatBits(in_.Range(-0.5f, 0.5f)));
        TSS(s, D3DTSS_CONSTANT, in_.U32());
        break;
      }
      case 25:
      case 26:
      case 27:
        SetSampler();
        break;
      case 28:
      case 29: {
        const DWORD s = in_.Below(kStages);
        // k equal to the number of textures unbinds the stage.
        const uint32_t k = in_.Below((uint32_t)textures_.size() + 1);
        if (Debug()) std::fprintf(stderr, "  texture %u on stage %u\n", k, (unsigned)s);
        device_->SetTexture(s, k < textures_.size() ? textures_[k] : nullptr);
        break;
      }
      case 30:
      case 31:
        SetShaders();
        break;
      case 32: {
        float c[8][4];
        for (auto& v : c)
          for (float& f : v) f = in_.Range(-1.5f, 1.5f);
        // Eight registers from c0, c1 or c2.
        device_->SetPixelShaderConstantF(in_.Below(3), &c[0][0], 8);
        break;
      }
      case 33: {
        float c[20][4];
        for (auto& v : c)
          for (float& f : v) f = in_.Range(-1.5f, 1.5f);
        // c4 to c23 only: c0-c3 keep the world-view-projection matrix.
        device_->SetVertexShaderConstantF(4, &c[0][0], 20);
        break;
      }
      case 34:
        switch (in_.Below(3)) {
          case 0:
            world_ = RandomWorld(in_);
            device_->SetTransform(D3DTS_WORLD, &world_);
            break;
          case 1:
            view_ = RandomView(in_);
            device_->SetTransform(D3DTS_VIEW, &view_);
            break;
          default:
            projection_ = RandomProjection(in_);
            device_->SetTransform(D3DTS_PROJECTION, &projection_);
            break;
        }
        // Rebuilt after any of the three transforms changes.
        SetVertexShaderMatrix();
        break;
      case 35: {
        D3DVIEWPORT9 vp;
        vp.X = in_.Below(width_), vp.Y = in_.Below(height_);
        // The viewport stays inside the target: for width 10 and X = 7, Width is 1 to 3.
        vp.Width = 1 + in_.Below(width_ - vp.X), vp.Height = 1 + in_.Below(height_ - vp.Y);
        vp.MinZ = in_.Range(0.f, 1.f), vp.MaxZ = in_.Range(0.f, 1.f);
        // Keeps MinZ no greater than MaxZ.
        if (vp.MinZ > vp.MaxZ) std::swap(vp.MinZ, vp.MaxZ);
        device_->SetViewport(&vp);
        break;
      }
      case 36: {
        RECT r;
        r.left = (LONG)in_.Below(width_), r.top = (LONG)in_.Below(height_);
        // Right and bottom never pass the target's size, so each rectangle holds at least one
        // pixel.
        r.right = r.left + 1 + (LONG)in_.Below(width_ - r.left);
        r.bottom = r.top + 1 + (LONG)in_.Below(height_ - r.top);
        device_->SetScissorRect(&r);
        RS(D3DRS_SCISSORTESTENABLE, in_.Bool());
        break;
      }
      case 37: {
        float plane[4] = {in_.Range(-1.f, 1.f), in_.Range(-1.f, 1.f), in_.Range(-1.f, 1.f), in_.Range(-1.f, 1.f)};
        const DWORD i = in_.Below(2);
        device_->SetClipPlane(i, plane);
        // A mask of bits for planes 0 and 1, the two set here.
        RS(D3DRS_CLIPPLANEENABLE, in_.Below(4));
        break;
      }
      case 38: {
        // A clear of part of the target between draws.
        D3DRECT r;
        r.x1 = (LONG)in_.Below(width_), r.y1 = (LONG)in_.Below(height_);
        r.x2 = r.x1 + 1 + (LONG)in_.Below(width_ - r.x1), r.y2 = r.y1 + 1 + (LONG)in_.Below(height_ - r.y1);
        // Stays 0 when the device has no depth-stencil surface, which rules out depth and stencil
        // clears.
        DWORD depthFormat = 0;
        IDirect3DSurface9* ds = nullptr;
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(device_->GetDepthStencilSurface(&ds)) && ds) {
          ds->GetDesc(&desc);
          depthFormat = desc.Format;
          ds->Release();
        }
        // All values are read even when flags end up 0, and then no Clear is made.
        DWORD flags = in_.Below(2) ? D3DCLEAR_TARGET : 0;
        if (depthFormat && in_.Bool()) flags |= D3DCLEAR_ZBUFFER;
        if (depthFormat == D3DFMT_D24S8 && in_.Bool()) flags |= D3DCLEAR_STENCIL;
        const DWORD colour = in_.U32();
        const float z = in_.Range(0.f, 1.f);
        const DWORD stencil = in_.Byte();
        if (flags) device_->Clear(1, &r, flags, colour, z, stencil);
        break;
      }
      default:
        RS(D3DRS_CLIPPING, in_.Below(4) != 0);
        RS(D3DRS_SRGBWRITEENABLE, in_.Below(4) == 0);
        break;
    }
  }

  void SetStage() {
    const DWORD s = in_.Below(kStages);
    // Stage 0 disabled leaves nothing to see: it gets an operation.
    const DWORD colorOp = 1 + in_.Below(26), alphaOp = 1 + in_.Below(26);
    TSS(s, D3DTSS_COLOROP, s == 0 && colorOp == D3DTOP_DISABLE ? (DWORD)D3DTOP_MODULATE : colorOp);
    TSS(s, D3DTSS_COLORARG1, StageArg(true));
    TSS(s, D3DTSS_COLORARG2, StageArg(true));
    TSS(s, D3DTSS_COLORARG0, StageArg(true));
    TSS(s, D3DTSS_ALPHAOP, s == 0 && alphaOp == D3DTOP_DISABLE ? (DWORD)D3DTOP_SELECTARG1 : alphaOp);
    TSS(s, D3DTSS_ALPHAARG1, StageArg(true));
    TSS(s, D3DTSS_ALPHAARG2, StageArg(true));
    TSS(s, D3DTSS_ALPHAARG0, StageArg(true));
    // One time in three the stage writes to the temporary register.
    TSS(s, D3DTSS_RESULTARG, in_.Below(3) == 0 ? D3DTA_TEMP : D3DTA_CURRENT);
  }

  void SetSampler() {
    const DWORD s = in_.Below(kStages);
    static const DWORD kFilters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
    // Address modes wrap, mirror, clamp, border and mirror-once.
    SS(s, D3DSAMP_ADDRESSU, 1 + in_.Below(5));
    SS(s, D3DSAMP_ADDRESSV, 1 + in_.Below(5));
    SS(s, D3DSAMP_ADDRESSW, 1 + in_.Below(5));
    SS(s, D3DSAMP_BORDERCOLOR, in_.U32());
    SS(s, D3DSAMP_MAGFILTER, in_.Pick(kFilters));
    SS(s, D3DSAMP_MINFILTER, in_.Pick(kFilters));
    // Mip filter none, point or linear; the lowest mip level allowed is 0 to 3.
    SS(s, D3DSAMP_MIPFILTER, in_.Below(3));
    SS(s, D3DSAMP_MAXMIPLEVEL, in_.Below(4));
    SS(s, D3DSAMP_MIPMAPLODBIAS, FloatBits(in_.Range(-2.f, 2.f)));
    SS(s, D3DSAMP_SRGBTEXTURE, in_.Below(5) == 0);
  }

  void SetLight() {
    const DWORD index = in_.Below(2);
    D3DLIGHT9 l = {};
    // Point, spot or directional.
    l.Type = (D3DLIGHTTYPE)(1 + in_.Below(3));
    l.Diffuse = Colour(0.f, 1.2f), l.Specular = Colour(0.f, 1.f), l.Ambient = Colour(0.f, 0.6f);
    l.Position = {in_.Range(-4.f, 4.f), in_.Range(-4.f, 4.f), in_.Range(-4.f, 4.f)};
    // z is at least 0.1, so the direction is never the zero vector.
    l.Direction = {in_.Range(-1.f, 1.f), in_.Range(-1.f, 1.f), in_.Range(0.1f, 1.f)};
    l.Range = in_.Range(0.5f, 20.f);
    l.Falloff = in_.Range(0.f, 3.f);
    l.Attenuation0 = in_.Range(0.f, 1.f), l.Attenuation1 = in_.Range(0.f, 1.f), l.Attenuation2 = in_.Range(0.f, 0.5f);
    // The three terms are never negative, so a zero sum means all are zero; the constant term then
    // becomes 1.
    if (l.Attenuation0 + l.Attenuation1 + l.Attenuation2 == 0.f) l.Attenuation0 = 1.f;
    l.Phi = in_.Range(0.1f, 3.1f);
    // Theta never exceeds Phi.
    l.Theta = in_.Range(0.f, l.Phi);
    device_->SetLight(index, &l);
    device_->LightEnable(index, in_.Below(4) != 0);
  }

  void SetShaders() {
    const uint32_t mode = in_.Below(4);
    uint32_t ps = in_.Below((uint32_t)pixelShaders_.size());
    const bool three = kPixelShaders[ps].three;
    // A ps_3_0 shader takes a vertex shader from kFirstVs3 on; any other takes one of the first
    // kFirstVs3.
    const uint32_t vs = three ? kFirstVs3 + in_.Below((uint32_t)vertexShaders_.size() - kFirstVs3)
                              : in_.Below(kFirstVs3);
    // Bit 0 of mode keeps the pixel shader and bit 1 the vertex shader, and a ps_3_0 pick keeps
    // both.
    pixelShader_ = mode & 1 || three ? pixelShaders_[ps] : nullptr;
    vertexShader_ = mode & 2 || three ? vertexShaders_[vs] : nullptr;
    // Mode 0 drops both, a ps_3_0 pick included.
    if (mode == 0) pixelShader_ = nullptr, vertexShader_ = nullptr;
    // The vertex shader is only stored: Draw sets it, and only for untransformed vertices.
    device_->SetPixelShader(pixelShader_);
  }

  void SetVertexShaderMatrix() {
    // Row vectors: world, then view, then projection.
    const D3DMATRIX m = Multiply(Multiply(world_, view_), projection_);
    float c[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) c[i][j] = m.m[j][i];
    device_->SetVertexShaderConstantF(0, &c[0][0], 4);
  }

  // ---- drawing ----

  DWORD VertexColour() {
    // Mostly opaque or transparent alphas, for the alpha test and blending to bite.
    DWORD c = in_.U32();
    // One colour in three is forced fully opaque; the rest keep the alpha of the random word.
    if (in_.Below(3) == 0) c |= 0xFF000000u;
    return c;
  }

  void Draw() {
    // Triangle lists make up three of the eight entries.
    static const D3DPRIMITIVETYPE kTypes[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP,
                                              D3DPT_TRIANGLEFAN,  D3DPT_LINELIST,     D3DPT_LINESTRIP,
                                              D3DPT_POINTLIST,    D3DPT_TRIANGLELIST};
    const D3DPRIMITIVETYPE type = in_.Pick(kTypes);
    const UINT count = 1 + in_.Below(kMaxPrimitives);
    UINT indices = 0;
    switch (type) {
      case D3DPT_TRIANGLELIST: indices = 3 * count; break;
      case D3DPT_TRIANGLESTRIP:
      case D3DPT_TRIANGLEFAN: indices = count + 2; break;
      case D3DPT_LINELIST: indices = 2 * count; break;
      case D3DPT_LINESTRIP: indices = count + 1; break;
      default: indices = count; break;
    }
    const bool indexed = in_.Below(3) == 0;
    // An indexed draw uses 1 to indices distinct vertices; a plain draw needs exactly indices.
    const UINT vertices = indexed ? 1 + in_.Below(indices) : indices;
    const bool transformed = in_.Bool();
    // Coarse, half-pixel or fine positions: edges through pixel centres test the fill rules.
    const uint32_t snap = in_.Below(3);
    auto position = [&](int extent) {
      const float margin = 40.f;
      // Positions reach 40 pixels past each edge, so primitives are often clipped.
      const float v = in_.Fine(-margin, extent + margin);
      // v = 12.7 gives 12, 12.5 or 12.7 for snap 0, 1 or 2.
      return snap == 0 ? std::floor(v) : snap == 1 ? std::floor(v * 2.f) / 2.f : v;
    };

    std::vector<TVertex> tv;
    std::vector<Vertex> uv;
    for (UINT i = 0; i < vertices; ++i) {
      if (transformed) {
        TVertex v;
        v.x = position(width_), v.y = position(height_);
        // z lies slightly outside [0, 1] at either end.
        v.z = in_.Range(-0.05f, 1.05f), v.rhw = in_.Range(0.05f, 2.f);
        v.diffuse = VertexColour(), v.specular = VertexColour();
        v.u0 = in_.Range(-1.5f, 2.5f), v.v0 = in_.Range(-1.5f, 2.5f), v.w0 = in_.Range(-1.f, 1.f);
        v.u1 = in_.Range(-1.5f, 2.5f), v.v1 = in_.Range(-1.5f, 2.5f);
        tv.push_back(v);
      } else {
        Vertex v;
        v.x = in_.Fine(-2.f, 2.f), v.y = in_.Fine(-2.f, 2.f), v.z = in_.Range(-2.f, 2.f);
        v.nx = in_.Range(-1.f, 1.f), v.ny = in_.Range(-1.f, 1.f), v.nz = in_.Range(-1.f, 1.f);
        v.diffuse = VertexColour(), v.specular = VertexColour();
        v.u0 = in_.Range(-1.5f, 2.5f), v.v0 = in_.Range(-1.5f, 2.5f), v.w0 = in_.Range(-1.f, 1.f);
        v.u1 = in_.Range(-1.5f, 2.5f), v.v1 = in_.Range(-1.5f, 2.5f);
        uv.push_back(v);
      }
    }
    std::vector<uint16_t> index16;
    std::vector<uint32_t> index32;
    // Read even for plain draws, so the input is consumed the same way.
    const bool wide = in_.Bool();
    if (indexed)
      for (UINT i = 0; i < indices; ++i) {
        // Every index is below vertices, at most 36, so it fits in 16 bits.
        const uint32_t k = in_.Below(vertices);
        if (wide) index32.push_back(k);
        else index16.push_back((uint16_t)k);
      }

    // Pre-transformed vertices always take the fixed-function path; the stored vertex shader only
    // runs untransformed ones.
    device_->SetVertexShader(transformed ? nullptr : vertexShader_);
    device_->SetFVF(transformed ? kTVertexFvf : kVertexFvf);
    const void* data = transformed ? (const void*)tv.data() : (const void*)uv.data();
    const UINT stride = transformed ? sizeof(TVertex) : sizeof(Vertex);
    HRESULT hr;
    if (indexed)
      hr = device_->DrawIndexedPrimitiveUP(type, 0, vertices, count,
                                      wide ? (const void*)index32.data() : (const void*)index16.data(),
                                      wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, data, stride);
    else
      hr = device_->DrawPrimitiveUP(type, count, data, stride);
    // The result is only printed: a refused draw is fine as long as every rendering gets the same
    // answer.
    if (Debug()) std::fprintf(stderr, "draw type %d count %u indexed %d transformed %d: %x\n", (int)type, count, indexed, transformed, (unsigned)hr);
  }

  // ---- reading back ----

  void ReadBack(Frame& frame) {
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(device_->GetRenderTarget(0, &target)) && target) {
      D3DSURFACE_DESC desc;
      target->GetDesc(&desc);
      IDirect3DSurface9* copy = nullptr;
      // The render target is copied to a system-memory surface and read there.
      if (SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                         D3DPOOL_SYSTEMMEM, &copy, nullptr)) && copy) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(device_->GetRenderTargetData(target, copy)) &&
            SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
          frame.color.resize((size_t)desc.Width * desc.Height);
          // Copied row by row because Pitch may exceed Width * 4; both back buffer formats hold 4
          // bytes per pixel.
          for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&frame.color[(size_t)y * desc.Width], static_cast<uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch,
                        desc.Width * 4);
          copy->UnlockRect();
        }
        copy->Release();
      }
      target->Release();
    }
    // Unbinding the depth surface hands its buffers back from the renderer to the surface.
    IDirect3DSurface9* ds = nullptr;
    if (SUCCEEDED(device_->GetDepthStencilSurface(&ds)) && ds) {
      device_->SetDepthStencilSurface(nullptr);
      if (auto* surface = dynamic_cast<d3d9sw::Surface*>(ds); surface && surface->Image()) {
        const d3d9sw::SurfaceImage& image = *surface->Image();
        const size_t pixels = (size_t)image.width * image.height;
        // Copies at most width * height values from each buffer, fewer when the image holds less.
        frame.depth.assign(image.depth.begin(), image.depth.begin() + std::min(pixels, image.depth.size()));
        frame.stencil.assign(image.stencil.begin(), image.stencil.begin() + std::min(pixels, image.stencil.size()));
      }
      // Rebound before the reference from GetDepthStencilSurface is released.
      device_->SetDepthStencilSurface(ds);
      ds->Release();
    }
  }

  Input in_;
  int changeCount_ = 0;
  bool skipping_ = false;  // DRAW_DIFF_SKIP names this state change: its calls are left out
  int width_ = 1, height_ = 1;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  std::vector<IDirect3DBaseTexture9*> textures_;
  std::vector<IDirect3DVertexShader9*> vertexShaders_;
  std::vector<IDirect3DPixelShader9*> pixelShaders_;
  IDirect3DVertexShader9* vertexShader_ = nullptr;
  IDirect3DPixelShader9* pixelShader_ = nullptr;
  D3DMATRIX world_{}, view_{}, projection_{};
};

// A new Scene restarts the input, so each call replays the same choices; fast paths are switched
// back on afterwards.
Frame Render(const uint8_t* data, size_t size, int threads, bool fast) {
  UseFastPaths(fast);
  Scene scene(data, size);
  // Reset so the printed counts cover this rendering only.
  if (Scene::Debug()) d3d9sw::ResetPathCounts();
  Frame frame = scene.Render(threads);
  if (Scene::Debug()) {
    std::fprintf(stderr, "paths with fast paths %s, %d threads:", fast ? "on" : "off", threads);
    for (const d3d9sw::PathCount& p : d3d9sw::PathCounts())
      if (p.draws) std::fprintf(stderr, " %s %llu/%llu", p.name, (unsigned long long)p.draws, (unsigned long long)p.pixels);
    std::fprintf(stderr, "\n");
  }
  UseFastPaths(true);
  return frame;
}

// Aborts at the first pixel where `a` and `b` differ.
template <class T>
void Compare(const char* what, const char* buffer, const Frame& a, const std::vector<T>& va,
             const std::vector<T>& vb, const char* nameA, const char* nameB) {
  if (va.size() != vb.size()) {
    std::fprintf(stderr, "draw_diff: %s: %s buffers of %zu and %zu values (%s, %s)\n", what, buffer, va.size(),
                 vb.size(), nameA, nameB);
    std::abort();
  }
  for (size_t i = 0; i < va.size(); ++i)
    if (va[i] != vb[i]) {
      size_t count = 0;
      // Counts from i on; nothing before i differs, so this is the total.
      for (size_t j = i; j < va.size(); ++j) count += va[j] != vb[j];
      std::fprintf(stderr,
                   "draw_diff: %s: %s differs at (%zu, %zu) of %dx%d: %s 0x%08x, %s 0x%08x (%zu pixels differ)\n",
                   what, buffer, i % (size_t)a.width, i / (size_t)a.width, a.width, a.height, nameA,
                   (unsigned)va[i], nameB, (unsigned)vb[i], count);
      std::abort();
    }
}

void CompareFrames(const char* what, const Frame& a, const Frame& b, const char* nameA, const char* nameB) {
  if (a.created != b.created || a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "draw_diff: %s: devices differ (%s %dx%d, %s %dx%d)\n", what, nameA, a.width, a.height,
                 nameB, b.width, b.height);
    std::abort();
  }
  // Depth and stencil are compared only once the colours agree.
  Compare(what, "colour", a, a.color, b.color, nameA, nameB);
  Compare(what, "depth", a, a.depth, b.depth, nameA, nameB);
  Compare(what, "stencil", a, a.stencil, b.stencil, nameA, nameB);
}

// Writes a frame's colour as a binary PPM, for looking at a finding's scene.
void DumpFrame(const Frame& frame, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return;
  // P6 header, then 3 bytes per pixel; alpha is dropped.
  std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
  for (uint32_t c : frame.color) {
    const uint8_t rgb[3] = {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Assembles the shader tables before any rendering, so their failure messages come first.
  Shaders();
  // The standalone driver keeps no failing input: this keeps the one running.
  if (const char* path = std::getenv("DRAW_DIFF_SAVE"))
    if (FILE* f = std::fopen(path, "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  // The reference: general paths on one thread.
  const Frame general = Render(data, size, 1, false);
  if (const char* dump = std::getenv("DRAW_DIFF_DUMP")) DumpFrame(general, dump);
  if (std::getenv("DRAW_DIFF_DEBUG")) {
    std::vector<uint32_t> colours = general.color;
    std::sort(colours.begin(), colours.end());
    std::fprintf(stderr, "%dx%d: %zu colours\n", general.width, general.height,
                 (size_t)(std::unique(colours.begin(), colours.end()) - colours.begin()));
  }
  const Frame fast = Render(data, size, 1, true);
  CompareFrames("fast paths on against off, 1 thread", fast, general, "fast", "general");
  const Frame general3 = Render(data, size, 3, false);
  CompareFrames("3 threads against 1, general paths", general3, general, "3 threads", "1 thread");
  const Frame fast3 = Render(data, size, 3, true);
  // Together with the two comparisons above, this ties all four renderings to the reference.
  CompareFrames("3 threads against 1, fast paths", fast3, fast, "3 threads", "1 thread");
  return 0;
}
