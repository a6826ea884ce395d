// tga_reader.cpp - Truevision TGA files: an 18-byte header, an optional identification field, an
// optional colour map, then the texels, raw or run-length encoded, in rows that run bottom-up or
// top-down and left-to-right or right-to-left as the header's descriptor says.
//
// TGA has no magic number, so TgaTest checks that every header field holds a value the format
// allows. Output formats: true-colour 32-bit with alpha bits A8R8G8B8 (X8R8G8B8 without), 24-bit
// X8R8G8B8, 16-bit A1R5G5B5 (X1R5G5B5 without an alpha bit), 15-bit X1R5G5B5; grey 8-bit L8 and
// 16-bit (grey and alpha) A8L8; colour-mapped images are expanded to A8R8G8B8 when the map has
// alpha and X8R8G8B8 otherwise.
#include <algorithm>

#include "byte_reader.h"
#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

constexpr uint32_t kHeaderSize = 18;
constexpr uint8_t kTypeColourMapped = 1, kTypeTrueColour = 2, kTypeGrey = 3;
constexpr uint8_t kRunLengthBit = 8;             // image types 9, 10, 11 are 1, 2, 3 compressed
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopDown = 0x20;
constexpr uint8_t kDescriptorAlphaBits = 0x0F;
constexpr uint32_t kRunPacketBit = 0x80;
constexpr uint32_t kMaxPacketTexels = 128;

struct TgaHeader {
  uint8_t idLength = 0, colourMapType = 0, imageType = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapEntryBits = 0;
  uint16_t width = 0, height = 0;
  uint8_t pixelBits = 0, descriptor = 0;
  uint8_t BaseType() const { return imageType & ~kRunLengthBit; }
  bool RunLength() const { return imageType & kRunLengthBit; }
  uint32_t AlphaBits() const { return descriptor & kDescriptorAlphaBits; }
};

TgaHeader ParseHeader(ByteReader& reader) {
  TgaHeader h;
  h.idLength = reader.U8();
  h.colourMapType = reader.U8();
  h.imageType = reader.U8();
  h.mapFirst = reader.U16LE();
  h.mapLength = reader.U16LE();
  h.mapEntryBits = reader.U8();
  reader.Skip(4);  // x and y origin: screen placement, meaningless for a texture
  h.width = reader.U16LE();
  h.height = reader.U16LE();
  h.pixelBits = reader.U8();
  h.descriptor = reader.U8();
  return h;
}

bool ValidMapEntryBits(uint8_t n) { return n == 15 || n == 16 || n == 24 || n == 32; }

// The reason the header is not a TGA image we read, or null.
const char* HeaderProblem(const TgaHeader& h) {
  if (h.colourMapType > 1) return "TGA colour map type is invalid";
  switch (h.BaseType()) {
    case kTypeColourMapped:
      if (h.colourMapType != 1 || h.mapLength == 0 || !ValidMapEntryBits(h.mapEntryBits))
        return "TGA colour map is missing or invalid";
      if (h.pixelBits != 8 && h.pixelBits != 16) return "TGA colour index size is unsupported";
      break;
    case kTypeTrueColour:
      if (h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32)
        return "TGA true-colour depth is unsupported";
      break;
    case kTypeGrey:
      if (h.pixelBits != 8 && h.pixelBits != 16) return "TGA grey depth is unsupported";
      break;
    default:
      return "TGA image type is unsupported";
  }
  if (h.imageType != h.BaseType() && h.imageType != (h.BaseType() | kRunLengthBit))
    return "TGA image type is unsupported";
  if (h.colourMapType == 1 && !ValidMapEntryBits(h.mapEntryBits))
    return "TGA colour map entry size is invalid";
  return nullptr;
}

TexelFormat OutputFormat(const TgaHeader& h) {
  switch (h.BaseType()) {
    case kTypeColourMapped:
      return h.mapEntryBits == 32 || (h.mapEntryBits == 16 && h.AlphaBits() > 0)
                 ? TexelFormat::A8R8G8B8
                 : TexelFormat::X8R8G8B8;
    case kTypeGrey:
      return h.pixelBits == 16 ? TexelFormat::A8L8 : TexelFormat::L8;
    default:
      switch (h.pixelBits) {
        case 32:
          return h.AlphaBits() > 0 ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8;
        case 24:
          return TexelFormat::X8R8G8B8;
        case 16:
          return h.AlphaBits() > 0 ? TexelFormat::A1R5G5B5 : TexelFormat::X1R5G5B5;
        default:
          return TexelFormat::X1R5G5B5;
      }
  }
}

DecodeResult ReadHeader(const uint8_t* pData, size_t nSize, TgaHeader* pHeader,
                        ImageInfo* pInfo) {
  ByteReader reader(pData, nSize);
  const TgaHeader h = ParseHeader(reader);
  if (reader.Failed()) return DecodeResult::Failure("TGA header is truncated");
  if (const char* pProblem = HeaderProblem(h)) return DecodeResult::Failure(pProblem);
  if (DecodeResult size = CheckImageSize(h.width, h.height); !size.Ok()) return size;
  *pHeader = h;
  pInfo->width = h.width;
  pInfo->height = h.height;
  pInfo->mipLevels = 1;
  pInfo->faces = 1;
  pInfo->format = OutputFormat(h);
  pInfo->fileFormat = FileFormat::Tga;
  return DecodeResult::Success();
}

// Converts one stored colour-map entry or true-colour texel (little-endian, nBits wide) to ARGB.
uint32_t StoredToArgb(const uint8_t* p, uint32_t nBits, bool bAlpha) {
  switch (nBits) {
    case 32:
      return p[0] | (p[1] << 8) | (p[2] << 16) | (bAlpha ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u);
    case 24:
      return p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
    default: {  // 15 and 16 bits: A1R5G5B5
      const uint32_t t = p[0] | (p[1] << 8);
      const auto expand = [](uint32_t v) { return (v << 3) | (v >> 2); };
      const uint32_t a = !bAlpha || (t & 0x8000) ? 0xFF : 0;
      return (a << 24) | (expand((t >> 10) & 31) << 16) | (expand((t >> 5) & 31) << 8) |
             expand(t & 31);
    }
  }
}

}  // namespace

bool TgaTest(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  const TgaHeader h = ParseHeader(reader);
  return !reader.Failed() && HeaderProblem(h) == nullptr && h.width > 0 && h.height > 0;
}

DecodeResult TgaInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  TgaHeader h;
  ImageInfo info;
  if (DecodeResult result = ReadHeader(pData, nSize, &h, &info); !result.Ok()) return result;
  *pInfo = info;
  return DecodeResult::Success();
}

DecodeResult TgaLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  TgaHeader h;
  ImageInfo info;
  if (DecodeResult result = ReadHeader(pData, nSize, &h, &info); !result.Ok()) return result;

  ByteReader reader(pData, nSize);
  reader.Seek(kHeaderSize);
  reader.Skip(h.idLength);
  // The colour map, expanded to ARGB; a map may be present (and is skipped) in any image type.
  std::vector<uint32_t> colourMap;
  if (h.colourMapType == 1) {
    const uint32_t nEntryBytes = (h.mapEntryBits + 7) / 8;
    const uint8_t* pMap = reader.Take(size_t{h.mapLength} * nEntryBytes);
    if (!pMap) return DecodeResult::Failure("TGA colour map is truncated");
    if (h.BaseType() == kTypeColourMapped) {
      const bool bAlpha = info.format == TexelFormat::A8R8G8B8;
      colourMap.resize(h.mapLength);
      for (uint32_t i = 0; i < h.mapLength; ++i)
        colourMap[i] = StoredToArgb(pMap + i * nEntryBytes, h.mapEntryBits, bAlpha);
    }
  }
  if (reader.Failed()) return DecodeResult::Failure("TGA file is truncated");

  const uint32_t nTexelBytes = (h.pixelBits + 7) / 8;
  const size_t nTexels = size_t{h.width} * h.height;
  // Refuse files that cannot hold the image before allocating it: raw data needs every byte, and
  // a run-length packet of at least two bytes yields at most 128 texels.
  if (!h.RunLength() ? reader.Remaining() / nTexelBytes < nTexels
                     : reader.Remaining() * kMaxPacketTexels / (1 + nTexelBytes) < nTexels)
    return DecodeResult::Failure("TGA file is truncated");

  // Gather the stored texels in file order, undoing the run-length coding.
  std::vector<uint8_t> stored(nTexels * nTexelBytes);
  if (!h.RunLength()) {
    reader.Read(stored.data(), stored.size());
  } else {
    size_t nDone = 0;
    while (nDone < nTexels) {
      const uint32_t nPacket = reader.U8();
      const size_t nCount = std::min<size_t>((nPacket & 0x7F) + 1, nTexels - nDone);
      if (nPacket & kRunPacketBit) {
        const uint8_t* pValue = reader.Take(nTexelBytes);
        if (!pValue) break;
        for (size_t i = 0; i < nCount; ++i)
          std::copy(pValue, pValue + nTexelBytes, &stored[(nDone + i) * nTexelBytes]);
      } else if (!reader.Read(&stored[nDone * nTexelBytes], nCount * nTexelBytes)) {
        break;
      }
      nDone += nCount;
    }
  }
  if (reader.Failed()) return DecodeResult::Failure("TGA file is truncated");

  Image image;
  image.info = info;
  ImageLevel level = MakeLevel(info.format, h.width, h.height);
  const uint32_t nOutBytes = BytesPerUnit(info.format);
  const bool bTopDown = h.descriptor & kDescriptorTopDown;
  const bool bRightToLeft = h.descriptor & kDescriptorRightToLeft;
  const bool bAlpha = HasAlpha(info.format);
  for (uint32_t nRow = 0; nRow < h.height; ++nRow) {
    const uint32_t y = bTopDown ? nRow : h.height - 1 - nRow;
    for (uint32_t nCol = 0; nCol < h.width; ++nCol) {
      const uint32_t x = bRightToLeft ? h.width - 1 - nCol : nCol;
      const uint8_t* pIn = &stored[(size_t{nRow} * h.width + nCol) * nTexelBytes];
      uint8_t* pOut = &level.bytes[size_t{y} * level.rowBytes + size_t{x} * nOutBytes];
      if (h.BaseType() == kTypeColourMapped) {
        const uint32_t nIndex = nTexelBytes == 1 ? pIn[0] : pIn[0] | (pIn[1] << 8);
        if (nIndex < h.mapFirst || nIndex - h.mapFirst >= colourMap.size())
          return DecodeResult::Failure("TGA colour index lies outside the colour map");
        const uint32_t c = colourMap[nIndex - h.mapFirst];
        for (int k = 0; k < 4; ++k) pOut[k] = (c >> (8 * k)) & 0xFF;
      } else if (info.format == TexelFormat::X8R8G8B8 || info.format == TexelFormat::A8R8G8B8) {
        const uint32_t c = StoredToArgb(pIn, h.pixelBits, bAlpha);
        for (int k = 0; k < 4; ++k) pOut[k] = (c >> (8 * k)) & 0xFF;
      } else {
        // L8, A8L8, A1R5G5B5: the stored bytes are already the device layout. X1R5G5B5 gets its
        // unused top bit set, as the device format leaves it.
        std::copy(pIn, pIn + nOutBytes, pOut);
        if (info.format == TexelFormat::X1R5G5B5) pOut[1] |= 0x80;
      }
    }
  }
  image.levels.push_back(std::move(level));
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
