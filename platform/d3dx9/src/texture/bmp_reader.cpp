// bmp_reader.cpp - Windows bitmaps, .bmp files and .dib (a bitmap without its file header):
// palette images of 1, 2, 4 and 8 bits, uncompressed or run-length coded (RLE8, RLE4), and
// 16-, 24- and 32-bit pixels in the fixed layouts or described by bit-field masks of any width.
//
// Rows run bottom-up, or top-down when the height is negative, each padded to 32 bits. Every
// image becomes X8R8G8B8, or A8R8G8B8 when an alpha mask is given. A palette index past the
// palette's end reads opaque black. bmp_layout reads the headers; this file decodes the pixels.
#include <algorithm>

#include "bit_mask_channel.h"
#include "bmp_layout.h"
#include "bmp_run_length.h"
#include "byte_reader.h"
#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// The palette as ARGB, always 256 entries long: entries the file lacks are opaque black.
std::vector<uint32_t> ReadPalette(const uint8_t* pData, const BmpLayout& layout) {
  std::vector<uint32_t> palette(256, kOpaque);
  const uint8_t* p = pData + layout.paletteOffset;
  for (uint32_t i = 0; i < layout.paletteEntries && i < palette.size(); ++i, p += layout.paletteEntrySize)
    palette[i] = kOpaque | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  return palette;
}

// The output row that file row nFileRow fills.
uint32_t OutputRow(const BmpLayout& layout, uint32_t nFileRow) {
  return layout.topDown ? nFileRow : layout.height - 1 - nFileRow;
}

// The caller has checked that the file holds every row.
void DecodeUncompressed(const uint8_t* pData, const BmpLayout& layout, uint32_t* pArgb) {
  const uint64_t nRowBytes = layout.RowBytes();
  const uint32_t nBits = layout.bitCount;
  const std::vector<uint32_t> palette =
      layout.Paletted() ? ReadPalette(pData, layout) : std::vector<uint32_t>();
  const MaskChannel r(layout.masks[0]), g(layout.masks[1]), b(layout.masks[2]), a(layout.masks[3]);
  const uint32_t nBytesPerPixel = nBits / 8;
  for (uint32_t nFileRow = 0; nFileRow < layout.height; ++nFileRow) {
    const uint8_t* pRow = pData + layout.pixelOffset + nFileRow * nRowBytes;
    uint32_t* pOut = pArgb + size_t{OutputRow(layout, nFileRow)} * layout.width;
    if (layout.Paletted()) {
      // Indices are packed from the most significant bits of each byte.
      const uint32_t nIndexMask = (1u << nBits) - 1;
      for (uint32_t x = 0; x < layout.width; ++x) {
        const size_t nBit = size_t{x} * nBits;
        const uint32_t nShift = 8 - nBits - static_cast<uint32_t>(nBit % 8);
        pOut[x] = palette[(pRow[nBit / 8] >> nShift) & nIndexMask];
      }
      continue;
    }
    for (uint32_t x = 0; x < layout.width; ++x) {
      const uint8_t* p = pRow + size_t{x} * nBytesPerPixel;
      uint32_t t = 0;
      for (uint32_t k = 0; k < nBytesPerPixel; ++k) t |= uint32_t{p[k]} << (8 * k);
      pOut[x] = (a.Get(t, 255) << 24) | (r.Get(t, 0) << 16) | (g.Get(t, 0) << 8) | b.Get(t, 0);
    }
  }
}

DecodeResult DecodeRunLength(const uint8_t* pData, size_t nSize, const BmpLayout& layout,
                             uint32_t* pArgb) {
  ByteReader reader(pData, nSize);
  if (!reader.Seek(layout.pixelOffset)) return DecodeResult::Failure("BMP file is truncated");
  std::vector<uint8_t> indices;
  if (DecodeResult result = DecodeBmpRunLength(reader, layout.coding == BmpCoding::RunLength4,
                                               layout.width, layout.height, &indices);
      !result.Ok())
    return result;
  const std::vector<uint32_t> palette = ReadPalette(pData, layout);
  for (uint32_t nFileRow = 0; nFileRow < layout.height; ++nFileRow) {
    const uint8_t* pIn = &indices[size_t{nFileRow} * layout.width];
    uint32_t* pOut = pArgb + size_t{OutputRow(layout, nFileRow)} * layout.width;
    for (uint32_t x = 0; x < layout.width; ++x) pOut[x] = palette[pIn[x]];
  }
  return DecodeResult::Success();
}

ImageInfo MakeInfo(const BmpLayout& layout, FileFormat fileFormat) {
  ImageInfo info;
  info.width = layout.width;
  info.height = layout.height;
  info.format = layout.HasAlpha() ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8;
  info.fileFormat = fileFormat;
  return info;
}

DecodeResult Info(const uint8_t* pData, size_t nSize, bool bFileHeader, ImageInfo* pInfo) {
  BmpLayout layout;
  if (DecodeResult result = ReadBmpLayout(pData, nSize, bFileHeader, &layout); !result.Ok())
    return result;
  *pInfo = MakeInfo(layout, bFileHeader ? FileFormat::Bmp : FileFormat::Dib);
  return DecodeResult::Success();
}

DecodeResult Load(const uint8_t* pData, size_t nSize, bool bFileHeader, Image* pImage) {
  BmpLayout layout;
  if (DecodeResult result = ReadBmpLayout(pData, nSize, bFileHeader, &layout); !result.Ok())
    return result;
  const bool bRunLength =
      layout.coding == BmpCoding::RunLength8 || layout.coding == BmpCoding::RunLength4;
  // Uncompressed pixels must all be there; checked before anything is allocated.
  if (!bRunLength && (layout.pixelOffset > nSize ||
                      layout.RowBytes() * layout.height > nSize - layout.pixelOffset))
    return DecodeResult::Failure("BMP file is truncated");
  std::vector<uint32_t> argb(size_t{layout.width} * layout.height);
  if (bRunLength) {
    if (DecodeResult result = DecodeRunLength(pData, nSize, layout, argb.data()); !result.Ok())
      return result;
  } else {
    DecodeUncompressed(pData, layout, argb.data());
  }
  Image image;
  image.info = MakeInfo(layout, bFileHeader ? FileFormat::Bmp : FileFormat::Dib);
  image.levels.push_back(PackFromArgb(image.info.format, argb.data(), layout.width, layout.height));
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace

bool BmpTest(const uint8_t* pData, size_t nSize) { return LooksLikeBmpFile(pData, nSize); }
DecodeResult BmpInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  return Info(pData, nSize, true, pInfo);
}
DecodeResult BmpLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  return Load(pData, nSize, true, pImage);
}

bool DibTest(const uint8_t* pData, size_t nSize) { return LooksLikeDib(pData, nSize); }
DecodeResult DibInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  return Info(pData, nSize, false, pInfo);
}
DecodeResult DibLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  return Load(pData, nSize, false, pImage);
}

}  // namespace d3dx_tex
