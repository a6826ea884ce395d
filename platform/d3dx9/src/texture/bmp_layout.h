// bmp_layout.h - what the headers of a Windows bitmap say: the picture's size and row order, how
// a pixel is stored (bit depth, palette, bit-field masks, run-length coding) and where the
// palette and the pixels lie.
//
// Two containers share the layout: a .bmp file (a 14-byte file header, whose last field is the
// offset of the pixels, then the info header) and a .dib (the info header first, the palette
// right after it, the pixels right after the palette). Info headers of every size are read:
// OS/2 1.x core (12 bytes, 3-byte palette entries), OS/2 2.x (16 to 64 bytes), BITMAPINFOHEADER
// (40), its V2 (52, colour masks), V3 (56, alpha mask), V4 (108) and V5 (124) extensions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image.h"

namespace d3dx_tex {

enum class BmpCoding { Rgb, RunLength8, RunLength4, BitFields };

struct BmpLayout {
  uint32_t infoSize = 0;
  uint32_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bitCount = 0;
  BmpCoding coding = BmpCoding::Rgb;
  // Colour masks of 16-, 24- and 32-bit pixels (red, green, blue, alpha); the format's fixed
  // layouts for uncompressed pixels, the header's for bit fields.
  uint32_t masks[4] = {0, 0, 0, 0};
  // Palette of 1- to 8-bit pixels: entries of 4 bytes (blue, green, red, unused), 3 in core
  // headers. Its length is the header's colour count. A .bmp whose pixel offset points into it
  // has its pixels right after it where the file holds them there; otherwise, when the header
  // gives no count of its own (0, more than 2^bits, or no field), the palette is cut to what lies
  // before the pixels.
  size_t paletteOffset = 0;
  uint32_t paletteEntries = 0;
  uint32_t paletteEntrySize = 4;
  size_t pixelOffset = 0;

  bool HasAlpha() const { return masks[3] != 0; }
  bool Paletted() const { return bitCount <= 8; }
  // Bytes in one stored row of uncompressed pixels: rows are padded to 32 bits.
  uint64_t RowBytes() const { return (uint64_t{width} * bitCount + 31) / 32 * 4; }
};

// True when the bytes start like a .bmp file ("BM" and a known info-header size).
bool LooksLikeBmpFile(const uint8_t* pData, size_t nSize);
// True when the bytes start like a .dib: a known info-header size and fields that a bitmap can
// hold (one plane, a valid bit depth and coding, a nonzero size).
bool LooksLikeDib(const uint8_t* pData, size_t nSize);

// Reads the headers of a .bmp file (bFileHeader) or a .dib. Fails with a reason for truncated
// headers, sizes beyond the image limits, unknown or unsupported codings (JPEG and PNG data among
// them), bit depths and masks, and pixel offsets into the headers or the palette that the file's
// size cannot explain. *pLayout is written only on success. The pixel data itself is not read.
DecodeResult ReadBmpLayout(const uint8_t* pData, size_t nSize, bool bFileHeader,
                           BmpLayout* pLayout);

}  // namespace d3dx_tex
