// bmp_reader.cpp - Windows bitmap files, decoded by stb_image (its BMP decoder only).
//
// stb_image returns 8-bit RGB or RGBA texels; they become X8R8G8B8, or A8R8G8B8 when the file
// has an alpha channel. stb_image reads zeros past the end of a short file, so for uncompressed
// bitmaps we check ourselves that the file holds every row. stb_image keeps a global failure reason; we report our own static reasons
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
constexpr uint32_t kCompressionRgb = 0, kCompressionBitFields = 3, kCompressionAlphaBitFields = 6;

// False when the file is too short for the rows its header describes. Run-length coded bitmaps
// have no fixed size and pass; stb_image refuses them anyway.
bool HoldsEveryRow(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  reader.Seek(10);
  const uint32_t nDataOffset = reader.U32LE();
  const uint32_t nInfoSize = reader.U32LE();
  int64_t nWidth, nHeight;
  uint32_t nBitCount, nCompression = kCompressionRgb;
  if (nInfoSize == kCoreHeaderSize) {
    nWidth = reader.U16LE();
    nHeight = reader.U16LE();
    reader.Skip(2);
    nBitCount = reader.U16LE();
  } else {
    nWidth = reader.I32LE();
    nHeight = reader.I32LE();
    reader.Skip(2);
    nBitCount = reader.U16LE();
    nCompression = reader.U32LE();
  }
  if (reader.Failed()) return false;
  if (nCompression != kCompressionRgb && nCompression != kCompressionBitFields &&
      nCompression != kCompressionAlphaBitFields)
    return true;
  // Rows are padded to 32 bits; a negative height means top-down rows.
  const uint64_t nRowBytes = (static_cast<uint64_t>(std::abs(nWidth)) * nBitCount + 31) / 32 * 4;
  return uint64_t{nDataOffset} + nRowBytes * static_cast<uint64_t>(std::abs(nHeight)) <= nSize;
}

// Reads the size and channel count through stb_image without decoding texels.
DecodeResult ReadInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  if (!BmpTest(pData, nSize)) return DecodeResult::Failure("not a BMP file");
  if (nSize > static_cast<size_t>(INT32_MAX)) return DecodeResult::Failure("BMP file is too large");
  int nWidth = 0, nHeight = 0, nChannels = 0;
  if (!stbi_info_from_memory(pData, static_cast<int>(nSize), &nWidth, &nHeight, &nChannels))
    return DecodeResult::Failure("BMP header is corrupt or unsupported");
  if (DecodeResult size = CheckImageSize(nWidth, nHeight); !size.Ok()) return size;
  if (!HoldsEveryRow(pData, nSize)) return DecodeResult::Failure("BMP file is truncated");
  pInfo->width = static_cast<uint32_t>(nWidth);
  pInfo->height = static_cast<uint32_t>(nHeight);
  pInfo->mipLevels = 1;
  pInfo->faces = 1;
  pInfo->format = nChannels == 4 ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8;
  pInfo->fileFormat = FileFormat::Bmp;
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
  if (DecodeResult result = ReadInfo(pData, nSize, &info); !result.Ok()) return result;
  *pInfo = info;
  return DecodeResult::Success();
}

DecodeResult BmpLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  ImageInfo info;
  if (DecodeResult result = ReadInfo(pData, nSize, &info); !result.Ok()) return result;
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
