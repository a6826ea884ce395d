// bmp_reader.cpp - Windows bitmap files, decoded by stb_image (its BMP decoder only), except the
// run-length coded ones.
//
// stb_image returns 8-bit RGB or RGBA texels; they become X8R8G8B8, or A8R8G8B8 when the file
// has an alpha channel. stb_image reads zeros past the end of a short file, so for uncompressed
// bitmaps we check ourselves that the file holds every row. stb_image does not decode run-length
// coded bitmaps (RLE8, RLE4); we do, into X8R8G8B8. stb_image keeps a global failure reason; we report our own static reasons
// instead, so the reader stays safe to call from several threads.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "byte_reader.h"
#include "image_readers.h"
#include "texel_format.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384  // kMaxImageDimension
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace d3dx_tex {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageDimension);

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // the OS/2 1.x header, with 16-bit sizes
constexpr uint32_t kCompressionRgb = 0, kCompressionRle8 = 1, kCompressionRle4 = 2,
                   kCompressionBitFields = 3, kCompressionAlphaBitFields = 6;

// The fields of the file and info headers that decide how the texels are stored.
struct BmpHeader {
  uint32_t dataOffset = 0, infoSize = 0, bitCount = 0, compression = kCompressionRgb;
  uint32_t coloursUsed = 0;
  int64_t width = 0, height = 0;  // a negative height means top-down rows
  bool IsRunLength() const {
    return (compression == kCompressionRle8 && bitCount == 8) ||
           (compression == kCompressionRle4 && bitCount == 4);
  }
};

bool ReadHeader(const uint8_t* pData, size_t nSize, BmpHeader* pHeader) {
  ByteReader reader(pData, nSize);
  BmpHeader h;
  reader.Seek(10);
  h.dataOffset = reader.U32LE();
  h.infoSize = reader.U32LE();
  if (h.infoSize == kCoreHeaderSize) {
    h.width = reader.U16LE();
    h.height = reader.U16LE();
    reader.Skip(2);
    h.bitCount = reader.U16LE();
  } else {
    h.width = reader.I32LE();
    h.height = reader.I32LE();
    reader.Skip(2);
    h.bitCount = reader.U16LE();
    h.compression = reader.U32LE();
    reader.Skip(12);  // image size, resolution
    h.coloursUsed = reader.U32LE();
  }
  if (reader.Failed()) return false;
  *pHeader = h;
  return true;
}

// False when an uncompressed file is too short for the rows its header describes (stb_image
// would read zeros past its end). Rows are padded to 32 bits.
bool HoldsEveryRow(const BmpHeader& h, size_t nSize) {
  if (h.compression != kCompressionRgb && h.compression != kCompressionBitFields &&
      h.compression != kCompressionAlphaBitFields)
    return true;
  const uint64_t nRowBytes = (static_cast<uint64_t>(std::abs(h.width)) * h.bitCount + 31) / 32 * 4;
  return uint64_t{h.dataOffset} + nRowBytes * static_cast<uint64_t>(std::abs(h.height)) <= nSize;
}

// Reads the size and channel count: our own header for run-length coded bitmaps, which stb_image
// does not decode, stb_image's for the rest.
DecodeResult ReadInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo, BmpHeader* pHeader) {
  if (!BmpTest(pData, nSize)) return DecodeResult::Failure("not a BMP file");
  if (nSize > static_cast<size_t>(INT32_MAX)) return DecodeResult::Failure("BMP file is too large");
  BmpHeader header;
  if (!ReadHeader(pData, nSize, &header)) return DecodeResult::Failure("BMP header is truncated");
  int nWidth = 0, nHeight = 0, nChannels = 3;
  if (header.IsRunLength()) {
    // Run-length coded bitmaps are stored bottom-up only.
    if (header.width <= 0 || header.height <= 0)
      return DecodeResult::Failure("BMP run-length bitmap has an invalid size");
    if (DecodeResult size = CheckImageSize(header.width, header.height); !size.Ok()) return size;
    nWidth = static_cast<int>(header.width);
    nHeight = static_cast<int>(header.height);
  } else {
    if (!stbi_info_from_memory(pData, static_cast<int>(nSize), &nWidth, &nHeight, &nChannels))
      return DecodeResult::Failure("BMP header is corrupt or unsupported");
    if (DecodeResult size = CheckImageSize(nWidth, nHeight); !size.Ok()) return size;
    if (!HoldsEveryRow(header, nSize)) return DecodeResult::Failure("BMP file is truncated");
  }
  pInfo->width = static_cast<uint32_t>(nWidth);
  pInfo->height = static_cast<uint32_t>(nHeight);
  pInfo->mipLevels = 1;
  pInfo->faces = 1;
  pInfo->format = nChannels == 4 ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8;
  pInfo->fileFormat = FileFormat::Bmp;
  *pHeader = header;
  return DecodeResult::Success();
}

// Decodes RLE8 or RLE4 data into X8R8G8B8 rows. The codes: a count n > 0 and a value repeat the
// value n times (RLE4: its two indices in turn); 0 0 ends a row, 0 1 ends the bitmap, 0 2 dx dy
// moves the position, 0 n (n >= 3) is followed by n literal indices padded to 16 bits. Texels no
// code reaches take palette entry 0.
DecodeResult DecodeRunLength(const uint8_t* pData, size_t nSize, const BmpHeader& h,
                             ImageLevel* pLevel) {
  const uint32_t nMaxColours = 1u << h.bitCount;
  const uint32_t nColours = h.coloursUsed == 0 ? nMaxColours : h.coloursUsed;
  if (nColours > nMaxColours) return DecodeResult::Failure("BMP palette is too large");
  ByteReader reader(pData, nSize);
  reader.Seek(kFileHeaderSize + size_t{h.infoSize});
  const uint8_t* pPalette = reader.Take(size_t{nColours} * 4);
  if (!pPalette || !reader.Seek(h.dataOffset)) return DecodeResult::Failure("BMP file is truncated");

  const uint32_t nWidth = pLevel->width, nHeight = pLevel->height;
  std::vector<uint8_t> indices(size_t{nWidth} * nHeight, 0);
  uint32_t x = 0, nRow = 0;  // nRow counts from the bottom
  const auto put = [&](uint32_t nIndex) {
    if (x < nWidth && nRow < nHeight) indices[size_t{nRow} * nWidth + x] = static_cast<uint8_t>(nIndex);
    ++x;
  };
  const bool bRle4 = h.bitCount == 4;
  bool bEnded = false;
  while (!bEnded && nRow < nHeight) {
    const uint32_t nCount = reader.U8(), nValue = reader.U8();
    if (reader.Failed()) return DecodeResult::Failure("BMP file is truncated");
    if (nCount > 0) {
      for (uint32_t i = 0; i < nCount && x < nWidth; ++i)
        put(bRle4 ? (i % 2 == 0 ? nValue >> 4 : nValue & 15) : nValue);
    } else if (nValue == 0) {
      x = 0, ++nRow;
    } else if (nValue == 1) {
      bEnded = true;
    } else if (nValue == 2) {
      x += reader.U8();
      nRow += reader.U8();
    } else {
      const uint32_t nBytes = bRle4 ? (nValue + 1) / 2 : nValue;
      const uint8_t* pLiteral = reader.Take(nBytes + (nBytes & 1));
      if (!pLiteral) return DecodeResult::Failure("BMP file is truncated");
      for (uint32_t i = 0; i < nValue && x < nWidth; ++i)
        put(bRle4 ? (i % 2 == 0 ? pLiteral[i / 2] >> 4 : pLiteral[i / 2] & 15) : pLiteral[i]);
    }
  }
  for (uint32_t y = 0; y < nHeight; ++y) {
    const uint8_t* pIn = &indices[size_t{nHeight - 1 - y} * nWidth];
    uint8_t* pOut = &pLevel->bytes[size_t{y} * pLevel->rowBytes];
    for (uint32_t i = 0; i < nWidth; ++i) {
      if (pIn[i] >= nColours) return DecodeResult::Failure("BMP colour index lies outside the palette");
      const uint8_t* pEntry = pPalette + 4 * pIn[i];
      pOut[4 * i] = pEntry[0], pOut[4 * i + 1] = pEntry[1], pOut[4 * i + 2] = pEntry[2];
      pOut[4 * i + 3] = 0xFF;
    }
  }
  return DecodeResult::Success();
}

}  // namespace

bool BmpTest(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  const bool bMagic = reader.U8() == 'B' && reader.U8() == 'M';
  reader.Seek(kFileHeaderSize);
  const uint32_t nInfoSize = reader.U32LE();
  // The known info-header sizes: core (12), OS/2 (64), info (40), v2 (52), v3 (56), v4, v5.
  const bool bKnownHeader = nInfoSize == 12 || nInfoSize == 40 || nInfoSize == 52 ||
                            nInfoSize == 56 || nInfoSize == 64 || nInfoSize == 108 ||
                            nInfoSize == 124;
  return bMagic && bKnownHeader && !reader.Failed();
}

DecodeResult BmpInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  ImageInfo info;
  BmpHeader header;
  if (DecodeResult result = ReadInfo(pData, nSize, &info, &header); !result.Ok()) return result;
  *pInfo = info;
  return DecodeResult::Success();
}

DecodeResult BmpLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  ImageInfo info;
  BmpHeader header;
  if (DecodeResult result = ReadInfo(pData, nSize, &info, &header); !result.Ok()) return result;
  if (header.IsRunLength()) {
    Image image;
    image.info = info;
    ImageLevel level = MakeLevel(info.format, info.width, info.height);
    if (DecodeResult result = DecodeRunLength(pData, nSize, header, &level); !result.Ok())
      return result;
    image.levels.push_back(std::move(level));
    *pImage = std::move(image);
    return DecodeResult::Success();
  }
  int nWidth = 0, nHeight = 0, nChannels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      stbi_load_from_memory(pData, static_cast<int>(nSize), &nWidth, &nHeight, &nChannels, 4),
      stbi_image_free);
  if (!rgba) return DecodeResult::Failure("BMP file is corrupt or truncated");
  if (static_cast<uint32_t>(nWidth) != info.width || static_cast<uint32_t>(nHeight) != info.height)
    return DecodeResult::Failure("BMP file is corrupt");

  Image image;
  image.info = info;
  ImageLevel level = MakeLevel(info.format, info.width, info.height);
  const bool bAlpha = info.format == TexelFormat::A8R8G8B8;
  const stbi_uc* pIn = rgba.get();
  uint8_t* pOut = level.bytes.data();
  for (size_t i = 0, n = size_t{info.width} * info.height; i < n; ++i) {
    pOut[4 * i + 0] = pIn[4 * i + 2];
    pOut[4 * i + 1] = pIn[4 * i + 1];
    pOut[4 * i + 2] = pIn[4 * i + 0];
    pOut[4 * i + 3] = bAlpha ? pIn[4 * i + 3] : 0xFF;
  }
  image.levels.push_back(std::move(level));
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
