// texel_format.cpp - texel layouts and conversion to and from 32-bit ARGB, including decoding
// and encoding of the DXT1 to DXT5 block formats.
#include "texel_format.h"

#include <string.h>  // stb_dxt calls memcpy unqualified

#include <algorithm>
#include <bit>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

namespace d3dx_tex {

// Texel bytes are read and written as little-endian words in places.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kBlockEdge = 4;  // DXT blocks cover 4 x 4 texels

// Rounded scaling of an nBits value to 0..255. For example, the 5-bit value 31 gives 255, and 16
// gives (4080 + 15) / 31 = 132.
uint32_t Expand(uint32_t nValue, uint32_t nBits) {
  const uint32_t nMax = (1u << nBits) - 1;
  return (nValue * 255 + nMax / 2) / nMax;
}
// Rounded inverse of Expand. For example, 132 at 5 bits gives (4092 + 127) / 255 = 16, so values
// expanded from 5 bits come back unchanged.
uint32_t Reduce(uint32_t nValue8, uint32_t nBits) {
  const uint32_t nMax = (1u << nBits) - 1;
  return (nValue8 * nMax + 127) / 255;
}
// Each channel must already be within 0..255, or it would spill into the next channel.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
// Rec. 601 luma in 8-bit fixed point; the weights sum to 256, so grey input maps to itself.
uint32_t Luminance(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

// The colour palette of a DXT colour block: two 5:6:5 end points and two derived colours (or one
// and transparent black, in DXT1's three-colour mode).
void DecodeColourBlock(const uint8_t* p, bool bAllowThreeColour, uint32_t aColours[4]) {
  // The two end points are little-endian 16-bit 5:6:5 values, with red in the top 5 bits.
  const uint32_t c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
  uint32_t r[4], g[4], b[4];
  r[0] = Expand(c0 >> 11, 5), g[0] = Expand((c0 >> 5) & 63, 6), b[0] = Expand(c0 & 31, 5);
  r[1] = Expand(c1 >> 11, 5), g[1] = Expand((c1 >> 5) & 63, 6), b[1] = Expand(c1 & 31, 5);
  // Three-colour mode is chosen only for DXT1 when c0 <= c1. DXT2 to DXT5 always decode four
  // colours.
  const bool bFourColour = c0 > c1 || !bAllowThreeColour;
  for (int i = 0; i < 2; ++i) aColours[i] = Argb(255, r[i], g[i], b[i]);
  if (bFourColour) {
    // Colours 2 and 3 lie at one third and two thirds of the way between the end points, rounded
    // to nearest.
    aColours[2] = Argb(255, (2 * r[0] + r[1] + 1) / 3, (2 * g[0] + g[1] + 1) / 3,
                       (2 * b[0] + b[1] + 1) / 3);
    aColours[3] = Argb(255, (r[0] + 2 * r[1] + 1) / 3, (g[0] + 2 * g[1] + 1) / 3,
                       (b[0] + 2 * b[1] + 1) / 3);
  } else {
    // In this mode colour 2 is the plain midpoint, and colour 3 has zero alpha as well as zero
    // colour.
    aColours[2] = Argb(255, (r[0] + r[1]) / 2, (g[0] + g[1]) / 2, (b[0] + b[1]) / 2);
    aColours[3] = 0;
  }
}

// Decodes one 4 x 4 block into aTexels (row-major).
void DecodeBlock(TexelFormat format, const uint8_t* p, uint32_t aTexels[16]) {
  uint32_t aAlpha[16];
  const uint8_t* pColour = p;
  if (format == TexelFormat::DXT1) {
    std::fill(aAlpha, aAlpha + 16, 0xFFu);
  } else if (format == TexelFormat::DXT2 || format == TexelFormat::DXT3) {
    // Texel i takes byte i / 2, low nibble for even i and high nibble for odd i. For example,
    // texel 3 is the high nibble of byte 1.
    for (int i = 0; i < 16; ++i) aAlpha[i] = Expand((p[i / 2] >> (4 * (i & 1))) & 15, 4);
    pColour = p + 8;
  } else {  // DXT4, DXT5: two alpha end points and 3-bit indices
    uint32_t a[8];
    a[0] = p[0], a[1] = p[1];
    // When a0 > a1, six interpolated values fill the palette. For example, a0 = 255 and a1 = 0
    // give a[2] = (1530 + 3) / 7 = 219. Otherwise only four values are interpolated and the last
    // two are fixed at 0 and 255.
    if (a[0] > a[1]) {
      for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
    } else {
      for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
      a[6] = 0, a[7] = 255;
    }
    uint64_t nBits = 0;
    // The six index bytes form one 48-bit little-endian field of 3-bit indices, with texel 0 in
    // the lowest bits.
    for (int i = 0; i < 6; ++i) nBits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) aAlpha[i] = a[(nBits >> (3 * i)) & 7];
    pColour = p + 8;
  }
  uint32_t aColours[4];
  DecodeColourBlock(pColour, format == TexelFormat::DXT1, aColours);
  // There are 16 two-bit colour indices, little-endian, with texel 0 in the lowest bits.
  const uint32_t nIndices = pColour[4] | (pColour[5] << 8) | (pColour[6] << 16) |
                            (static_cast<uint32_t>(pColour[7]) << 24);
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = aColours[(nIndices >> (2 * i)) & 3];
    // DXT1 texels take their alpha from the palette, so index 3 in three-colour mode gives alpha
    // 0. The other formats replace the palette alpha with the separately decoded value.
    aTexels[i] = format == TexelFormat::DXT1 ? c : (c & 0x00FFFFFF) | (aAlpha[i] << 24);
  }
}

void EncodeBlock(TexelFormat format, const uint32_t aTexels[16], uint8_t* pOut) {
  // stb_dxt takes texels as R, G, B, A bytes, so each ARGB word is reordered here.
  uint8_t aRgba[64];
  for (int i = 0; i < 16; ++i) {
    aRgba[4 * i + 0] = (aTexels[i] >> 16) & 0xFF;
    aRgba[4 * i + 1] = (aTexels[i] >> 8) & 0xFF;
    aRgba[4 * i + 2] = aTexels[i] & 0xFF;
    aRgba[4 * i + 3] = aTexels[i] >> 24;
  }
  switch (format) {
    case TexelFormat::DXT1:
      // stb_dxt writes four-colour blocks only, so DXT1's one-bit alpha is not kept.
      stb_compress_dxt_block(pOut, aRgba, 0, STB_DXT_HIGHQUAL);
      break;
    case TexelFormat::DXT2:
    case TexelFormat::DXT3:
      // This mirrors the DXT3 decoder: byte i holds texel 2i's alpha in its low nibble and texel
      // 2i + 1's alpha in its high nibble.
      for (int i = 0; i < 8; ++i)
        pOut[i] = static_cast<uint8_t>(Reduce(aRgba[8 * i + 3], 4) |
                                       (Reduce(aRgba[8 * i + 7], 4) << 4));
      // Passing 0 asks stb_dxt for the 8-byte colour block only, written after the explicit alpha.
      stb_compress_dxt_block(pOut + 8, aRgba, 0, STB_DXT_HIGHQUAL);
      break;
    default:  // DXT4, DXT5: stb writes the alpha block first, as the format wants
      stb_compress_dxt_block(pOut, aRgba, 1, STB_DXT_HIGHQUAL);
      break;
  }
}

}  // namespace

bool IsBlockCompressed(TexelFormat format) {
  switch (format) {
    case TexelFormat::DXT1:
    case TexelFormat::DXT2:
    case TexelFormat::DXT3:
    case TexelFormat::DXT4:
    case TexelFormat::DXT5:
      return true;
    default:
      return false;
  }
}

// Every format not listed counts as having alpha, including all the block formats, A8 and A8L8.
bool HasAlpha(TexelFormat format) {
  switch (format) {
    case TexelFormat::X8R8G8B8:
    case TexelFormat::R5G6B5:
    case TexelFormat::X1R5G5B5:
    case TexelFormat::L8:
    case TexelFormat::Unknown:
      return false;
    default:
      return true;
  }
}

// The byte count is per texel for plain formats and per 4 x 4 block for the DXT formats. Unknown
// gives 0.
uint32_t BytesPerUnit(TexelFormat format) {
  switch (format) {
    case TexelFormat::A8R8G8B8:
    case TexelFormat::X8R8G8B8:
      return 4;
    case TexelFormat::R5G6B5:
    case TexelFormat::X1R5G5B5:
    case TexelFormat::A1R5G5B5:
    case TexelFormat::A4R4G4B4:
    case TexelFormat::A8L8:
      return 2;
    case TexelFormat::A8:
    case TexelFormat::L8:
      return 1;
    case TexelFormat::DXT1:
      return 8;
    case TexelFormat::DXT2:
    case TexelFormat::DXT3:
    case TexelFormat::DXT4:
    case TexelFormat::DXT5:
      return 16;
    case TexelFormat::Unknown:
      break;
  }
  return 0;
}

// For block formats a row is one row of blocks, with partial blocks rounded up. For example, DXT1
// at width 10 gives 3 blocks × 8 = 24 bytes.
uint32_t LevelRowBytes(TexelFormat format, uint32_t nWidth) {
  if (IsBlockCompressed(format))
    return (nWidth + kBlockEdge - 1) / kBlockEdge * BytesPerUnit(format);
  return nWidth * BytesPerUnit(format);
}

uint32_t LevelRowCount(TexelFormat format, uint32_t nHeight) {
  return IsBlockCompressed(format) ? (nHeight + kBlockEdge - 1) / kBlockEdge : nHeight;
}

ImageLevel MakeLevel(TexelFormat format, uint32_t nWidth, uint32_t nHeight) {
  ImageLevel level;
  level.width = nWidth;
  level.height = nHeight;
  level.rowBytes = LevelRowBytes(format, nWidth);
  level.rows = LevelRowCount(format, nHeight);
  // New levels start zero-filled and are tightly packed, with rowBytes times rows bytes and no
  // padding.
  level.bytes.assign(static_cast<size_t>(level.rowBytes) * level.rows, 0);
  return level;
}

// The largest dimension is halved with truncation until it reaches 1. For example, 256 x 64 gives
// 256, 128, ..., 1, which is 9 levels.
uint32_t FullMipChainLength(uint32_t nWidth, uint32_t nHeight) {
  uint32_t nLargest = std::max(nWidth, nHeight), nLevels = 1;
  while (nLargest > 1) nLargest /= 2, ++nLevels;
  return nLevels;
}

std::vector<uint32_t> UnpackToArgb(TexelFormat format, const ImageLevel& level) {
  const uint32_t w = level.width, h = level.height;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  if (IsBlockCompressed(format)) {
    const uint32_t nUnit = BytesPerUnit(format);
    for (uint32_t by = 0; by < level.rows; ++by)
      for (uint32_t bx = 0; bx * kBlockEdge < w; ++bx) {
        uint32_t aTexels[16];
        DecodeBlock(format, &level.bytes[by * level.rowBytes + bx * nUnit], aTexels);
        // The decoded 4 x 4 block is clipped to the level, so texels past the right or bottom edge
        // are discarded.
        for (uint32_t y = 0; y < kBlockEdge && by * kBlockEdge + y < h; ++y)
          for (uint32_t x = 0; x < kBlockEdge && bx * kBlockEdge + x < w; ++x)
            out[(by * kBlockEdge + y) * w + bx * kBlockEdge + x] = aTexels[y * 4 + x];
      }
    return out;
  }
  if (format == TexelFormat::A8R8G8B8 || format == TexelFormat::X8R8G8B8) {
    // The bytes are already ARGB words; X8R8G8B8 only needs its unused byte set.
    std::memcpy(out.data(), level.bytes.data(), out.size() * 4);
    if (format == TexelFormat::X8R8G8B8)
      for (uint32_t& v : out) v |= 0xFF000000u;
    return out;
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* p = &level.bytes[static_cast<size_t>(y) * level.rowBytes];
    uint32_t* pOut = &out[static_cast<size_t>(y) * w];
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v;
      switch (format) {
        case TexelFormat::A8R8G8B8:
          v = p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16) |
              (static_cast<uint32_t>(p[4 * x + 3]) << 24);
          break;
        case TexelFormat::X8R8G8B8:
          v = p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16) | 0xFF000000u;
          break;
        case TexelFormat::R5G6B5: {
          // R5G6B5 is a little-endian 16-bit word, with red in bits 11 to 15, green in bits 5 to
          // 10 and blue in bits 0 to 4.
          const uint32_t t = p[2 * x] | (p[2 * x + 1] << 8);
          v = Argb(255, Expand(t >> 11, 5), Expand((t >> 5) & 63, 6), Expand(t & 31, 5));
          break;
        }
        case TexelFormat::X1R5G5B5:
        case TexelFormat::A1R5G5B5: {
          const uint32_t t = p[2 * x] | (p[2 * x + 1] << 8);
          // X1R5G5B5 is always opaque. A1R5G5B5 takes full or zero alpha from bit 15.
          const uint32_t a = format == TexelFormat::X1R5G5B5 || (t & 0x8000) ? 255 : 0;
          v = Argb(a, Expand((t >> 10) & 31, 5), Expand((t >> 5) & 31, 5), Expand(t & 31, 5));
          break;
        }
        case TexelFormat::A4R4G4B4: {
          const uint32_t t = p[2 * x] | (p[2 * x + 1] << 8);
          v = Argb(Expand(t >> 12, 4), Expand((t >> 8) & 15, 4), Expand((t >> 4) & 15, 4),
                   Expand(t & 15, 4));
          break;
        }
        case TexelFormat::A8:
          // A8 gives alpha only, and its colour channels are zero.
          v = static_cast<uint32_t>(p[x]) << 24;
          break;
        case TexelFormat::L8:
          v = Argb(255, p[x], p[x], p[x]);
          break;
        case TexelFormat::A8L8:
          // A8L8 stores grey in its first byte and alpha in its second. The grey value is copied
          // into red, green and blue.
          v = Argb(p[2 * x + 1], p[2 * x], p[2 * x], p[2 * x]);
          break;
        default:
          v = 0;
          break;
      }
      pOut[x] = v;
    }
  }
  return out;
}

ImageLevel PackFromArgb(TexelFormat format, const uint32_t* pArgb, uint32_t nWidth,
                        uint32_t nHeight) {
  ImageLevel level = MakeLevel(format, nWidth, nHeight);
  if (IsBlockCompressed(format)) {
    const uint32_t nUnit = BytesPerUnit(format);
    for (uint32_t by = 0; by < level.rows; ++by)
      for (uint32_t bx = 0; bx * kBlockEdge < nWidth; ++bx) {
        // Texels past the edge of a partial block repeat the last row or column.
        uint32_t aTexels[16];
        for (uint32_t y = 0; y < kBlockEdge; ++y)
          for (uint32_t x = 0; x < kBlockEdge; ++x) {
            // Coordinates are clamped so a partial block repeats the last column or row. For
            // example, at width 6 the second block column reads x = 4, 5, 5, 5.
            const uint32_t sx = std::min(bx * kBlockEdge + x, nWidth - 1);
            const uint32_t sy = std::min(by * kBlockEdge + y, nHeight - 1);
            aTexels[y * 4 + x] = pArgb[static_cast<size_t>(sy) * nWidth + sx];
          }
        EncodeBlock(format, aTexels, &level.bytes[by * level.rowBytes + bx * nUnit]);
      }
    return level;
  }
  if (format == TexelFormat::A8R8G8B8 || format == TexelFormat::X8R8G8B8) {
    std::memcpy(level.bytes.data(), pArgb, level.bytes.size());
    if (format == TexelFormat::X8R8G8B8)
      for (size_t i = 3; i < level.bytes.size(); i += 4) level.bytes[i] = 0xFF;
    return level;
  }
  for (uint32_t y = 0; y < nHeight; ++y) {
    uint8_t* p = &level.bytes[static_cast<size_t>(y) * level.rowBytes];
    const uint32_t* pIn = pArgb + static_cast<size_t>(y) * nWidth;
    for (uint32_t x = 0; x < nWidth; ++x) {
      const uint32_t c = pIn[x];
      const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      uint32_t t = 0;
      switch (format) {
        case TexelFormat::A8R8G8B8:
        case TexelFormat::X8R8G8B8: {
          const uint32_t v = format == TexelFormat::X8R8G8B8 ? c | 0xFF000000u : c;
          p[4 * x] = v & 0xFF, p[4 * x + 1] = (v >> 8) & 0xFF;
          p[4 * x + 2] = (v >> 16) & 0xFF, p[4 * x + 3] = v >> 24;
          continue;
        }
        case TexelFormat::R5G6B5:
          t = (Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5);
          break;
        case TexelFormat::X1R5G5B5:
          // Bit 15 is set so the texel reads back as opaque.
          t = 0x8000 | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5);
          break;
        case TexelFormat::A1R5G5B5:
          // Alpha is reduced to one bit by thresholding at 128, not by rounding through Reduce.
          t = (a >= 128 ? 0x8000 : 0) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5);
          break;
        case TexelFormat::A4R4G4B4:
          t = (Reduce(a, 4) << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4);
          break;
        case TexelFormat::A8L8:
          // Alpha goes in the high byte and luminance in the low byte, matching what UnpackToArgb
          // reads back.
          t = (a << 8) | Luminance(c);
          break;
        case TexelFormat::A8:
          p[x] = static_cast<uint8_t>(a);
          continue;
        case TexelFormat::L8:
          p[x] = static_cast<uint8_t>(Luminance(c));
          continue;
        default:
          continue;
      }
      // The 16-bit formats are stored low byte first.
      p[2 * x] = t & 0xFF, p[2 * x + 1] = (t >> 8) & 0xFF;
    }
  }
  return level;
}

DecodeResult CheckImageSize(uint64_t nWidth, uint64_t nHeight) {
  if (nWidth == 0 || nHeight == 0) return DecodeResult::Failure("image has no texels");
  // The product is taken in 64 bits, so two 32-bit dimensions cannot wrap before they are
  // compared. Zero sizes are rejected before this test.
  if (nWidth > kMaxImageDimension || nHeight > kMaxImageDimension ||
      nWidth * nHeight > kMaxImageTexels)
    return DecodeResult::Failure("image is too large");
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
