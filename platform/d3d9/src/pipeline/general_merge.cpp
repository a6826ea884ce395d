// general_merge.cpp - see general_merge.h.
#include "general_merge.h"

#include <algorithm>

#include "renderer_impl.h"

namespace d3d9sw {

// Stencil and alpha tests reuse this comparison. Any func not listed, D3DCMP_ALWAYS among them,
// passes.
bool DepthPasses(DWORD func, uint32_t incoming, uint32_t stored) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return true;
  }
}

namespace {

struct Rgba {
  float r, g, b, a;
};

// `source` matters only for the BOTH factors, which give complementary values on the two sides;
// `constant` is D3DRS_BLENDFACTOR unpacked.
[[gnu::always_inline]] inline Rgba BlendFactor(DWORD factor, const Rgba& s, const Rgba& d,
                                               const Rgba& constant, bool source) {
  switch (factor) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_ONE: return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA: return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA: return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case D3DBLEND_SRCALPHASAT: {
      // Colour channels get min(As, 1 - Ad) and alpha gets 1. For example, s.a = 0.8 and d.a = 0.5
      // give 0.5.
      float f = std::min(s.a, 1 - d.a);
      return {f, f, f, 1};
    }
    // The BOTH factors set source and destination together from the source blend.
    case D3DBLEND_BOTHSRCALPHA:
      return source ? Rgba{s.a, s.a, s.a, s.a} : Rgba{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_BOTHINVSRCALPHA:
      return source ? Rgba{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a} : Rgba{s.a, s.a, s.a, s.a};
    case D3DBLEND_BLENDFACTOR: return constant;
    case D3DBLEND_INVBLENDFACTOR:
      return {1 - constant.r, 1 - constant.g, 1 - constant.b, 1 - constant.a};
    default: return {1, 1, 1, 1};
  }
}

// The callers pass products that already include their factors, so MIN and MAX compare the
// factored terms. Unlisted ops add.
[[gnu::always_inline]] inline float BlendOp(DWORD op, float s, float d) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return s - d;
    case D3DBLENDOP_REVSUBTRACT: return d - s;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s + d;
  }
}

// Reads 0xAARRGGBB. A target without alpha reads as opaque, so DESTALPHA gives 1 and INVDESTALPHA
// gives 0 there.
Rgba Unpack(uint32_t c, bool hasAlpha) {
  return {((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f,
          hasAlpha ? (c >> 24) / 255.f : 1.f};
}

bool AlphaPasses(DWORD func, uint32_t alpha, uint32_t ref) { return DepthPasses(func, alpha, ref); }

// The SAT ops clamp and the plain ones wrap: INCRSAT keeps 255 at 255, while INCR takes 255 to 0
// through the uint8_t cast.
uint8_t StencilOp(DWORD op, uint8_t value, uint8_t ref) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref;
    case D3DSTENCILOP_INCRSAT: return value == 255 ? 255 : value + 1;
    case D3DSTENCILOP_DECRSAT: return value == 0 ? 0 : value - 1;
    case D3DSTENCILOP_INVERT: return (uint8_t)~value;
    case D3DSTENCILOP_INCR: return (uint8_t)(value + 1);
    case D3DSTENCILOP_DECR: return (uint8_t)(value - 1);
    default: return value;  // keep
  }
}

}  // namespace

// Counter-clockwise triangles use the D3DRS_CCW_ states when two-sided stencil is on.
void TestDepthStencilLate(const DrawState& st, ShadeBuffer& sb, const uint32_t* depth, int width) {
  PixelBatch& batch = sb.batch;
  const DWORD* rs = st.rs;
  const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  // The depth test needs both a depth buffer and D3DRS_ZENABLE; stencil is tested only when the
  // stencil buffer is enabled.
  const bool zTest = depth && rs[D3DRS_ZENABLE];
  uint8_t* stencil = rs[D3DRS_STENCILENABLE] ? sb.stencil : nullptr;
  const uint8_t ref = (uint8_t)rs[D3DRS_STENCILREF];
  const uint8_t mask = (uint8_t)rs[D3DRS_STENCILMASK], writeMask = (uint8_t)rs[D3DRS_STENCILWRITEMASK];
  const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
  for (int i = 0; i < batch.count; ++i) {
    if (!sb.covered[i] || batch.killed[i]) continue;
    // Alpha is compared as a byte, after saturating, against the low byte of ALPHAREF. A failure
    // kills the pixel before any stencil update.
    if (alphaTest && !AlphaPasses(rs[D3DRS_ALPHAFUNC], ToByte(Saturate(batch.outColor[0][3][i])),
                                  rs[D3DRS_ALPHAREF] & 255)) {
      batch.killed[i] = true;
      continue;
    }
    // A depth written by the shader replaces the interpolated one before the depth test, and is
    // also what gets written later.
    if (batch.depthWritten) sb.depth[i] = QuantizeDepth(batch.outDepth[i], sb.depthMax);
    const size_t at = (size_t)sb.y[i] * width + sb.x[i];
    const bool ccw = twoSided && batch.face[i] < 0.f;
    bool pass = true;
    DWORD op = D3DSTENCILOP_KEEP;
    // Both sides are masked before comparing. A stencil failure skips the depth test, so the op
    // comes from STENCILFAIL rather than ZFAIL.
    if (stencil && !DepthPasses(rs[ccw ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC], ref & mask,
                                stencil[at] & mask)) {
      pass = false;
      op = rs[ccw ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL];
    } else if (zTest && !DepthPasses(rs[D3DRS_ZFUNC], sb.depth[i], depth[at])) {
      pass = false;
      op = rs[ccw ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL];
    } else {
      op = rs[ccw ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS];
    }
    if (stencil) {
      uint8_t value = StencilOp(op, stencil[at], ref);
      // Only bits in the write mask change. For example, writeMask 0x0F, stored 0xA5 and new value
      // 0x00 give 0xA0.
      stencil[at] = (uint8_t)((stencil[at] & ~writeMask) | (value & writeMask));
    }
    if (!pass) batch.killed[i] = true;
  }
}

void MergePixelsGeneral(const DrawState& st, ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width,
                        bool colorHasAlpha) {
  PixelBatch& batch = sb.batch;
  const DWORD* rs = st.rs;
  // Depth is only written here; the depth test itself already happened, early or in
  // TestDepthStencilLate.
  bool zWrite = depth && rs[D3DRS_ZENABLE] && rs[D3DRS_ZWRITEENABLE];
  bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  uint32_t alphaRef = rs[D3DRS_ALPHAREF] & 255;
  bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  DWORD writeMask = rs[D3DRS_COLORWRITEENABLE] & 15;
  // keepMask collects the target's bits that disabled channels leave untouched; the packed colour
  // fills the rest.
  uint32_t keepMask = 0;
  if (!(writeMask & D3DCOLORWRITEENABLE_RED)) keepMask |= 0x00FF0000u;
  if (!(writeMask & D3DCOLORWRITEENABLE_GREEN)) keepMask |= 0x0000FF00u;
  if (!(writeMask & D3DCOLORWRITEENABLE_BLUE)) keepMask |= 0x000000FFu;
  // X8R8G8B8 has no alpha to keep: its unused byte is written 0xFF, as a clear writes it.
  if (colorHasAlpha && !(writeMask & D3DCOLORWRITEENABLE_ALPHA)) keepMask |= 0xFF000000u;
  D3DCOLOR bf = rs[D3DRS_BLENDFACTOR];
  Rgba constant = Unpack(bf, true);
  // With no blend and no alpha test, nothing reads the target except under keepMask, so the colour
  // is packed directly.
  if (!blend && !alphaTest) {  // the common case: write what the pixels computed
    for (int i = 0; i < batch.count; ++i) {
      if (!sb.covered[i] || batch.killed[i]) continue;
      size_t at = (size_t)sb.y[i] * width + sb.x[i];
      if (zWrite) depth[at] = sb.depth[i];
      uint32_t packed = (ToByte(batch.outColor[0][3][i]) << 24) | (ToByte(batch.outColor[0][0][i]) << 16) |
                        (ToByte(batch.outColor[0][1][i]) << 8) | ToByte(batch.outColor[0][2][i]);
      if (!colorHasAlpha) packed |= 0xFF000000u;
      color[at] = (color[at] & keepMask) | (packed & ~keepMask);
    }
    // Resetting the quad count empties the buffer for the rasterizer's next fill.
    sb.quads = 0;
    return;
  }
  const DWORD srcBlend = rs[D3DRS_SRCBLEND], destBlend = rs[D3DRS_DESTBLEND], op = rs[D3DRS_BLENDOP];
  // The BOTH factors set the destination factor from the source blend state.
  const bool bothSource = srcBlend == D3DBLEND_BOTHSRCALPHA || srcBlend == D3DBLEND_BOTHINVSRCALPHA;
  for (int i = 0; i < batch.count; ++i) {
    if (!sb.covered[i] || batch.killed[i]) continue;
    // The source is saturated so the blend factors and the alpha test see values in [0, 1].
    Rgba s = {Saturate(batch.outColor[0][0][i]), Saturate(batch.outColor[0][1][i]),
              Saturate(batch.outColor[0][2][i]), Saturate(batch.outColor[0][3][i])};
    // A pixel that fails the alpha test writes neither depth nor colour.
    if (alphaTest && !AlphaPasses(rs[D3DRS_ALPHAFUNC], ToByte(s.a), alphaRef)) continue;
    size_t at = (size_t)sb.y[i] * width + sb.x[i];
    if (zWrite) depth[at] = sb.depth[i];
    uint32_t old = color[at];
    Rgba out = s;
    if (blend) {
      Rgba d = Unpack(old, colorHasAlpha);
      Rgba fs = BlendFactor(srcBlend, s, d, constant, true);
      // With a BOTH factor, the destination factor comes from srcBlend on its destination side.
      // For example, BOTHSRCALPHA with s.a = 0.25 gives fs = 0.25 and fd = 0.75.
      Rgba fd = BlendFactor(bothSource ? srcBlend : destBlend, s, d, constant, false);
      out.r = BlendOp(op, s.r * fs.r, d.r * fd.r);
      out.g = BlendOp(op, s.g * fs.g, d.g * fd.g);
      out.b = BlendOp(op, s.b * fs.b, d.b * fd.b);
      // With separate alpha blending, alpha uses its own factors and op. Otherwise alpha takes the
      // alpha component of the colour factors.
      if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        Rgba as = BlendFactor(rs[D3DRS_SRCBLENDALPHA], s, d, constant, true);
        Rgba ad = BlendFactor(rs[D3DRS_DESTBLENDALPHA], s, d, constant, false);
        out.a = BlendOp(rs[D3DRS_BLENDOPALPHA], s.a * as.a, d.a * ad.a);
      } else {
        out.a = BlendOp(op, s.a * fs.a, d.a * fd.a);
      }
    }
    uint32_t packed = (ToByte(out.a) << 24) | (ToByte(out.r) << 16) | (ToByte(out.g) << 8) |
                      ToByte(out.b);
    if (!colorHasAlpha) packed |= 0xFF000000u;
    color[at] = (old & keepMask) | (packed & ~keepMask);
  }
  sb.quads = 0;
}

}  // namespace d3d9sw
