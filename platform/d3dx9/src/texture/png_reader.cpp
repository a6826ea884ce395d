// png_reader.cpp - PNG files, decoded by libpng's simplified reading interface (which handles
// every colour type, bit depth, palette, transparency chunk and interlacing, and reports errors
// as a message instead of a long jump into our code).
//
// Output formats: grey without alpha L8, grey with alpha A8L8, colour (or palette) with alpha or a
// transparency chunk A8R8G8B8, colour without X8R8G8B8. 16-bit samples are reduced to 8 bits.
//
// A texture wants the stored values, but libpng's simplified interface converts images whose
// colour-space chunks (gAMA, cHRM, sRGB, iCCP) differ from sRGB, and 16-bit images without them,
// which it takes for linear; a normal map marked with gamma 1.0 would come out changed. So libpng
// sees a copy in which those chunks are replaced by one sRGB chunk: the stored values are then
// taken as they are, at 8 and at 16 bits.
#include <png.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "byte_reader.h"
#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kHeaderChunk = ('I' << 24) | ('H' << 16) | ('D' << 8) | 'R';
constexpr uint32_t kEndChunk = ('I' << 24) | ('E' << 16) | ('N' << 8) | 'D';

bool IsColourSpaceChunk(uint32_t nType) {
  constexpr uint32_t kTypes[] = {('g' << 24) | ('A' << 16) | ('M' << 8) | 'A',
                                 ('c' << 24) | ('H' << 16) | ('R' << 8) | 'M',
                                 ('s' << 24) | ('R' << 16) | ('G' << 8) | 'B',
                                 ('i' << 24) | ('C' << 16) | ('C' << 8) | 'P'};
  for (uint32_t nKnown : kTypes)
    if (nType == nKnown) return true;
  return false;
}

// A complete sRGB chunk: length 1, type, rendering intent 0 (perceptual), CRC.
constexpr uint8_t kSrgbChunk[] = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0, 0xAE, 0xCE, 0x1C, 0xE9};
constexpr uint32_t kHeaderDataLength = 13;
// The signature, then IHDR: length, type, data, CRC.
constexpr size_t kHeaderChunkEnd = sizeof(kSignature) + 4 + 4 + kHeaderDataLength + 4;
constexpr size_t kBitDepthOffset = sizeof(kSignature) + 4 + 4 + 8;  // after width and height
constexpr uint8_t kSixteenBits = 16;

// The bytes libpng reads: the file itself, or the copy with one sRGB chunk described above.
struct PngSource {
  const uint8_t* pData = nullptr;
  size_t nSize = 0;
  std::vector<uint8_t> filtered;
};

// Walks the chunk list (length, type, data, CRC). libpng stops reading once it has every row, so
// a file cut off after its image data would pass it; we ask for the list to reach the end chunk.
DecodeResult PrepareSource(const uint8_t* pData, size_t nSize, PngSource* pSource) {
  if (!PngTest(pData, nSize)) return DecodeResult::Failure("not a PNG file");
  ByteReader reader(pData, nSize);
  reader.Skip(sizeof(kSignature));
  if (reader.U32BE() != kHeaderDataLength || reader.U32BE() != kHeaderChunk)
    return DecodeResult::Failure("PNG file does not start with its header chunk");
  reader.Seek(sizeof(kSignature));
  bool bEnded = false, bColourSpace = false;
  while (!bEnded) {
    const uint32_t nLength = reader.U32BE();
    const uint32_t nType = reader.U32BE();
    reader.Skip(size_t{nLength} + 4);
    if (reader.Failed()) return DecodeResult::Failure("PNG file is truncated");
    bEnded = nType == kEndChunk;
    bColourSpace = bColourSpace || IsColourSpaceChunk(nType);
  }
  pSource->pData = pData;
  pSource->nSize = nSize;
  if (!bColourSpace && pData[kBitDepthOffset] != kSixteenBits) return DecodeResult::Success();

  // The signature and IHDR (libpng checks that IHDR comes first), the sRGB chunk, then every
  // other chunk but the colour-space ones.
  std::vector<uint8_t>& copy = pSource->filtered;
  copy.assign(pData, pData + kHeaderChunkEnd);
  copy.insert(copy.end(), std::begin(kSrgbChunk), std::end(kSrgbChunk));
  reader.Seek(kHeaderChunkEnd);
  for (bool bDone = false; !bDone && !reader.Failed();) {
    const size_t nStart = reader.Position();
    const uint32_t nLength = reader.U32BE();
    const uint32_t nType = reader.U32BE();
    reader.Skip(size_t{nLength} + 4);
    if (!IsColourSpaceChunk(nType)) copy.insert(copy.end(), pData + nStart, pData + reader.Position());
    bDone = nType == kEndChunk;
  }
  pSource->pData = copy.data();
  pSource->nSize = copy.size();
  return DecodeResult::Success();
}

// Begins reading into pPng and picks the output format; on failure the image is already freed.
DecodeResult Begin(const PngSource& source, png_image* pPng, ImageInfo* pInfo) {
  std::memset(pPng, 0, sizeof(*pPng));
  pPng->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(pPng, source.pData, source.nSize))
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
  PngSource source;
  if (DecodeResult result = PrepareSource(pData, nSize, &source); !result.Ok()) return result;
  png_image png;
  ImageInfo info;
  if (DecodeResult result = Begin(source, &png, &info); !result.Ok()) return result;
  png_image_free(&png);
  *pInfo = info;
  return DecodeResult::Success();
}

DecodeResult PngLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  PngSource source;
  if (DecodeResult result = PrepareSource(pData, nSize, &source); !result.Ok()) return result;
  png_image png;
  ImageInfo info;
  if (DecodeResult result = Begin(source, &png, &info); !result.Ok()) return result;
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
