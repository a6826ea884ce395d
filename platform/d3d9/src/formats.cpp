// formats.cpp - texel layouts and their decoding to A8R8G8B8, block-compressed formats included.
#include "formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9sw {
namespace {

constexpr int kBlock = 4;  // DXT formats store texels in 4 x 4 blocks

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  // Packs four 8-bit channels into 0xAARRGGBB; nothing masks the arguments, so each must already
  // be in 0..255.
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Widens an n-bit channel to 8 bits by repeating its high bits, so that all-ones stays 255.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// Example: six-bit 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130; Expand4 turns 15 into 255,
// and Expand1 maps any nonzero bit to 255.
uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
uint32_t Expand4(uint32_t v) { return (v << 4) | v; }
uint32_t Expand1(uint32_t v) { return v ? 255u : 0u; }

// Assembled byte by byte, little-endian, so the result does not depend on the host's byte order or
// on how p is aligned.
uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t Decode565(uint16_t v, uint32_t a = 255) {
  // Red takes bits 15-11, green 10-5 and blue 4-0; for example 0xF800 decodes to 0xFFFF0000 with
  // the default alpha.
  return Argb(a, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31));
}

// The four colours of a DXT colour block. `allowTransparent`: DXT1 blocks with colour0 <= colour1
// use three colours and transparent black; the colour blocks of DXT2-5 always use four.
void BlockColors(const uint8_t* block, bool allowTransparent, uint32_t colors[4]) {
  uint16_t c0 = Read16(block), c1 = Read16(block + 2);
  uint32_t r0 = Expand5(c0 >> 11), g0 = Expand6((c0 >> 5) & 63), b0 = Expand5(c0 & 31);
  uint32_t r1 = Expand5(c1 >> 11), g1 = Expand6((c1 >> 5) & 63), b1 = Expand5(c1 & 31);
  colors[0] = Argb(255, r0, g0, b0);
  colors[1] = Argb(255, r1, g1, b1);
  // The raw 16-bit endpoints are compared, not the expanded channels. Colours 2 and 3 lie a third
  // and two thirds of the way from colour 0 to colour 1, truncated: red 255 and 0 give 170 and 85.
  if (c0 > c1 || !allowTransparent) {
    colors[2] = Argb(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
    colors[3] = Argb(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
  } else {
    // Three-colour mode: colour 2 is the midpoint, and colour 3 is 0 with alpha included.
    colors[2] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
    colors[3] = 0;
  }
}

void DecodeBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]) {
  uint32_t colors[4];
  // A DXT1 block is 8 bytes of colour alone; the 16-byte blocks of DXT2-5 hold 8 bytes of alpha
  // first and the colour block after them.
  const uint8_t* colorBlock = format == D3DFMT_DXT1 ? block : block + 8;
  BlockColors(colorBlock, format == D3DFMT_DXT1, colors);
  // Two bits per texel, with texel 0 in the lowest bits; texel i sits in row i / 4, column i % 4,
  // the order DecodeLevel places them in.
  uint32_t indices = Read32(colorBlock + 4);
  for (int i = 0; i < 16; ++i) out[i] = colors[(indices >> (2 * i)) & 3];
  if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Explicit 4-bit alpha, two texels to a byte with the lower nibble first: texel 3 reads the
      // high nibble of byte 1.
      uint32_t a = Expand4((block[i / 2] >> (4 * (i & 1))) & 15);
      out[i] = (out[i] & 0x00FFFFFF) | (a << 24);
    }
  } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    // With a0 > a1, six values step from a0 towards a1 in sevenths (255 and 0 give 218, 182, ...);
    // otherwise four step in fifths, and indices 6 and 7 mean 0 and 255.
    if (a0 > a1) {
      for (int i = 1; i <= 6; ++i) alphas[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
      for (int i = 1; i <= 4; ++i) alphas[1 + i] = ((5 - i) * a0 + i * a1) / 5;
      alphas[6] = 0;
      alphas[7] = 255;
    }
    uint64_t bits = 0;
    // The 48 bits of 3-bit indices in bytes 2-7 are gathered little-endian, so texel i's index
    // starts at bit 3i.
    for (int i = 0; i < 6; ++i) bits |= (uint64_t)block[2 + i] << (8 * i);
    for (int i = 0; i < 16; ++i) {
      uint32_t a = alphas[(bits >> (3 * i)) & 7];
      out[i] = (out[i] & 0x00FFFFFF) | (a << 24);
    }
  }
}

// A signed value in [-1, 1] as a biased byte: 128 + round(127 v).
uint32_t Biased(float v) {
  v = std::clamp(v, -1.f, 1.f);
  // Example: -1 gives 1, 0 gives 128 and 1 gives 255, so the byte 0 is never produced.
  return (uint32_t)(128 + (int)std::lround(127.f * v));
}
// The byte is read as two's complement; -128 divides to just below -1 and is clamped, so it maps
// to 1, as -127 does.
uint32_t BiasedS8(uint8_t b) { return Biased(std::max((int8_t)b / 127.f, -1.f)); }

// Decodes one texel of an uncompressed format, starting at its first byte; any format not listed
// yields 0.
uint32_t DecodeTexel(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    // Byte 0 is U and byte 1 is V; they land in red and green, with blue and alpha at 255.
    case D3DFMT_V8U8: return Argb(255, BiasedS8(p[0]), BiasedS8(p[1]), 255);
    case D3DFMT_Q8W8V8U8:
      return Argb(BiasedS8(p[3]), BiasedS8(p[0]), BiasedS8(p[1]), BiasedS8(p[2]));
    // The unsigned luminance byte goes to blue without bias.
    case D3DFMT_X8L8V8U8: return Argb(255, BiasedS8(p[0]), BiasedS8(p[1]), p[2]);
    case D3DFMT_V16U16: {
      int16_t u = (int16_t)Read16(p), v = (int16_t)Read16(p + 2);
      return Argb(255, Biased(std::max(u / 32767.f, -1.f)), Biased(std::max(v / 32767.f, -1.f)), 255);
    }
    case D3DFMT_L6V5U5: {
      uint16_t t = Read16(p);
      // Sign-extends a 5-bit field so that 16-31 become -16 to -1; 31 is then -1, and -16 divides
      // to below -1 and is clamped.
      auto s5 = [](int bits) { return bits & 16 ? bits - 32 : bits; };
      float u = std::max(s5(t & 31) / 15.f, -1.f), v = std::max(s5((t >> 5) & 31) / 15.f, -1.f);
      // The top six bits are the unsigned luminance, scaled to 0-255 and rounded: 63 gives 255 and
      // 32 gives 130.
      uint32_t l = (uint32_t)std::lround((t >> 10) * 255.f / 63.f);
      return Argb(255, Biased(u), Biased(v), l);
    }
    // The stored bytes B, G, R, A, read little-endian, already form 0xAARRGGBB.
    case D3DFMT_A8R8G8B8: return Read32(p);
    case D3DFMT_R8G8B8: return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_A8B8G8R8: return Argb(p[3], p[0], p[1], p[2]);
    case D3DFMT_X8B8G8R8: return Argb(255, p[0], p[1], p[2]);
    case D3DFMT_X8R8G8B8: return Read32(p) | 0xFF000000u;
    case D3DFMT_R5G6B5: return Decode565(Read16(p));
    case D3DFMT_X1R5G5B5: {
      uint16_t v = Read16(p);
      // Bit 15 is ignored and alpha is opaque.
      return Argb(255, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    }
    case D3DFMT_A1R5G5B5: {
      uint16_t v = Read16(p);
      return Argb(Expand1(v >> 15), Expand5((v >> 10) & 31), Expand5((v >> 5) & 31),
                  Expand5(v & 31));
    }
    case D3DFMT_A4R4G4B4: {
      uint16_t v = Read16(p);
      return Argb(Expand4(v >> 12), Expand4((v >> 8) & 15), Expand4((v >> 4) & 15),
                  Expand4(v & 15));
    }
    case D3DFMT_A8: return Argb(p[0], 0, 0, 0);
    case D3DFMT_L8: return Argb(255, p[0], p[0], p[0]);
    case D3DFMT_A8L8: return Argb(p[1], p[0], p[0], p[0]);
    default: return 0;
  }
}

}  // namespace

// The layout of each format a texture can be created in; bytes counts one texel, or one whole 4 x
// 4 block for DXT (8 for DXT1, 16 for the rest). Any other format returns the defaults:
// unsupported and 0 bytes.
FormatInfo DescribeFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: return {true, false, 4};
    case D3DFMT_R8G8B8: return {true, false, 3};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5: return {true, false, 2};
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_V16U16: return {true, false, 4};
    case D3DFMT_A8:
    case D3DFMT_L8: return {true, false, 1};
    case D3DFMT_DXT1: return {true, true, 8};
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return {true, true, 16};
    default: return {};
  }
}

// U is bit 1 and V is bit 2; the other channels of these bump formats are unsigned or constant,
// and only Q8W8V8U8 is signed in all four.
uint8_t SignedChannels(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_L6V5U5: return 1 | 2;
    case D3DFMT_Q8W8V8U8: return 1 | 2 | 4 | 8;
    default: return 0;
  }
}

void SignedFromBiased(float* values, int count) {
  // Inverts Biased: a sample f maps to (255 f - 128) / 127, so 1/255 gives -1, 128/255 gives 0 and
  // 1 gives 1; a byte of 0 lands just below -1 and is clamped.
  for (int i = 0; i < count; ++i) values[i] = std::max((values[i] * 255.f - 128.f) / 127.f, -1.f);
}

bool RenderTargetFormat(D3DFORMAT format) {
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool DepthStencilFormat(D3DFORMAT format) {
  return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24X8 ||
         format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

// The all-ones value of the format's depth bits, of which there are 16, 24 or 32; a non-depth
// format gives 0.
uint32_t DepthMaxOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return 0xFFFF;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8: return 0xFFFFFF;
    case D3DFMT_D32: return 0xFFFFFFFF;
    default: return 0;
  }
}

bool HasStencilBits(D3DFORMAT format) { return format == D3DFMT_D24S8; }

int FormatPitch(D3DFORMAT format, int width) {
  FormatInfo info = DescribeFormat(format);
  // Compressed rows are rows of blocks: width 10 in DXT1 rounds up to 3 blocks, or 24 bytes.
  // Uncompressed rows are packed without padding, so R8G8B8 at width 10 takes 30; an unsupported
  // format gives 0.
  if (info.compressed) return ((width + kBlock - 1) / kBlock) * info.bytes;
  return width * info.bytes;
}

int FormatRows(D3DFORMAT format, int height) {
  // Height 10 in a DXT format gives 3 block rows.
  return DescribeFormat(format).compressed ? (height + kBlock - 1) / kBlock : height;
}

void DecodeLevel(D3DFORMAT format, const uint8_t* src, int srcPitch, int width, int height,
                 uint32_t* dst) {
  FormatInfo info = DescribeFormat(format);
  // An unsupported format decodes to transparent black throughout.
  if (!info.supported) {
    std::fill(dst, dst + (size_t)width * height, 0u);
    return;
  }
  if (info.compressed) {
    uint32_t texels[16];
    for (int by = 0; by < FormatRows(format, height); ++by) {
      for (int bx = 0; bx < (width + kBlock - 1) / kBlock; ++bx) {
        // Blocks lie info.bytes apart within a row and srcPitch apart between rows.
        DecodeBlock(format, src + (size_t)by * srcPitch + (size_t)bx * info.bytes, texels);
        for (int i = 0; i < 16; ++i) {
          int x = bx * kBlock + (i & 3), y = by * kBlock + (i >> 2);
          // Edge blocks overhang a level whose size is not a multiple of 4, and texels past the
          // edge are dropped. With width 6, the second block column covers x 4-7 but writes only 4
          // and 5.
          if (x < width && y < height) dst[(size_t)y * width + x] = texels[i];
        }
      }
    }
    return;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + (size_t)y * srcPitch;
    // dst is tightly packed, so row y starts y x width texels in, whatever srcPitch is.
    uint32_t* out = dst + (size_t)y * width;
    if (format == D3DFMT_A8R8G8B8) {
      // On a little-endian host the stored bytes are already the decoded layout, so the row is
      // copied whole.
      std::memcpy(out, row, (size_t)width * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) out[x] = DecodeTexel(format, row + (size_t)x * info.bytes);
  }
}

}  // namespace d3d9sw
