// png_reader.cpp - PNG files, decoded by libpng's simplified reading interface (which handles
// every colour type, bit depth, palette, transparency chunk and interlacing, and reports errors
// as a message instead of a long jump into our code).
//
// Output formats: grey without alpha L8, grey with alpha A8L8, colour (or palette) with alpha or a
// transparency chunk A8R8G8B8, colour without X8R8G8B8. 16-bit samples are reduced to 8 bits.
#include <png.h>

#include <cstring>

#include "byte_reader.h"
#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kEndChunk = ('I' << 24) | ('E' << 16) | ('N' << 8) | 'D';

// libpng stops reading once it has every row, so a file cut off after its image data would pass.
// We walk the chunk list (length, type, data, CRC) and ask for it to reach the end chunk.
bool ReachesEndChunk(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  reader.Skip(sizeof(kSignature));
  while (!reader.Failed()) {
    const uint32_t nLength = reader.U32BE();
    const uint32_t nType = reader.U32BE();
    reader.Skip(size_t{nLength} + 4);
    if (nType == kEndChunk) return !reader.Failed();
  }
  return false;
}

// Begins reading into pPng and picks the output format; on failure the image is already freed.
DecodeResult Begin(const uint8_t* pData, size_t nSize, png_image* pPng, ImageInfo* pInfo) {
  if (!PngTest(pData, nSize)) return DecodeResult::Failure("not a PNG file");
  if (!ReachesEndChunk(pData, nSize)) return DecodeResult::Failure("PNG file is truncated");
  std::memset(pPng, 0, sizeof(*pPng));
  pPng->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(pPng, pData, nSize))
    return DecodeResult::Failure("PNG header is corrupt or unsupported");
  if (DecodeResult size = CheckImageSize(pPng->width, pPng->height); !size.Ok()) {
    png_image_free(pPng);
    return size;
  }
  const bool bColour = pPng->format & PNG_FORMAT_FLAG_COLOR;
  const bool bAlpha = pPng->format & PNG_FORMAT_FLAG_ALPHA;
  pInfo->width = pPng->width;
  pInfo->height = pPng->height;
  pInfo->mipLevels = 1;
  pInfo->faces = 1;
  pInfo->format = bColour ? (bAlpha ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8)
                          : (bAlpha ? TexelFormat::A8L8 : TexelFormat::L8);
  pInfo->fileFormat = FileFormat::Png;
  return DecodeResult::Success();
}

}  // namespace

bool PngTest(const uint8_t* pData, size_t nSize) {
  return pData && nSize >= sizeof(kSignature) &&
         std::memcmp(pData, kSignature, sizeof(kSignature)) == 0;
}

DecodeResult PngInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  png_image png;
  ImageInfo info;
  if (DecodeResult result = Begin(pData, nSize, &png, &info); !result.Ok()) return result;
  png_image_free(&png);
  *pInfo = info;
  return DecodeResult::Success();
}

DecodeResult PngLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  png_image png;
  ImageInfo info;
  if (DecodeResult result = Begin(pData, nSize, &png, &info); !result.Ok()) return result;
  // Our A8L8 is grey then alpha in memory, libpng's GA; A8R8G8B8 and X8R8G8B8 are B, G, R, A,
  // libpng's BGRA (opaque alpha filled in where the file has none).
  switch (info.format) {
    case TexelFormat::L8:
      png.format = PNG_FORMAT_GRAY;
      break;
    case TexelFormat::A8L8:
      png.format = PNG_FORMAT_GA;
      break;
    default:
      png.format = PNG_FORMAT_BGRA;
      break;
  }
  Image image;
  image.info = info;
  ImageLevel level = MakeLevel(info.format, info.width, info.height);
  if (!png_image_finish_read(&png, nullptr, level.bytes.data(),
                             static_cast<png_int_32>(level.rowBytes), nullptr)) {
    png_image_free(&png);
    return DecodeResult::Failure("PNG file is corrupt or truncated");
  }
  png_image_free(&png);
  image.levels.push_back(std::move(level));
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
