// dds_reader.cpp - DirectDraw Surface files: a 4-byte magic, a 124-byte header with a 32-byte
// pixel-format block, then every mip level of every face, largest first, faces in the order
// +X, -X, +Y, -Y, +Z, -Z.
//
// Block-compressed data (DXT1 to DXT5) and uncompressed layouts that match a device format are
// copied as they are; other uncompressed layouts are described by bit masks and converted texel by
// texel to A8R8G8B8, X8R8G8B8, L8, A8L8 or A8. A mask reads only the bits within the texel's bit
// count; a channel whose mask lies wholly outside them is refused, never read as black. Files with
// the DX10 extension (dds_dx10) are read for the DXGI formats that equal one of these layouts.
#include <algorithm>

#include "bit_mask_channel.h"
#include "byte_reader.h"
#include "dds_dx10.h"
#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

constexpr uint32_t kMagic = MakeFourCC('D', 'D', 'S', ' ');
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

// Header flags, pixel-format flags and capability bits of the format.
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPfAlphaPixels = kDdsPfAlphaPixels;
constexpr uint32_t kPfAlpha = kDdsPfAlpha;
constexpr uint32_t kPfFourCC = kDdsPfFourCC;
constexpr uint32_t kPfRgb = kDdsPfRgb;
constexpr uint32_t kPfLuminance = kDdsPfLuminance;
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;  // +X, -X, +Y, -Y, +Z, -Z
constexpr uint32_t kCaps2Volume = 0x200000;

struct DdsHeader {
  ImageInfo info;
  DdsPixelLayout layout{};
  TexelFormat fileFormat = TexelFormat::Unknown;  // the format of the stored bytes; Unknown: masks
  size_t dataOffset = 0;
};

// Masks that are exactly a device format, so the rows are copied unchanged.
struct MaskedFormat {
  uint32_t bitCount, rMask, gMask, bMask, aMask;
  TexelFormat format;
};
constexpr MaskedFormat kExactFormats[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, TexelFormat::A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, TexelFormat::X8R8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, TexelFormat::R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, TexelFormat::A1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, TexelFormat::X1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, TexelFormat::A4R4G4B4},
};

DecodeResult ReadHeader(const uint8_t* pData, size_t nSize, DdsHeader* pHeader) {
  ByteReader reader(pData, nSize);
  if (reader.U32LE() != kMagic) return DecodeResult::Failure("not a DDS file");
  const uint32_t nHeaderSize = reader.U32LE();
  const uint32_t nFlags = reader.U32LE();
  const uint32_t nHeight = reader.U32LE();
  const uint32_t nWidth = reader.U32LE();
  reader.Skip(8);  // pitch or linear size (the data is packed, so we compute it), depth
  const uint32_t nMipCount = reader.U32LE();
  reader.Skip(11 * 4);
  const uint32_t nPfSize = reader.U32LE();
  DdsPixelLayout layout;
  layout.flags = reader.U32LE();
  layout.fourCC = reader.U32LE();
  layout.bitCount = reader.U32LE();
  layout.rMask = reader.U32LE();
  layout.gMask = reader.U32LE();
  layout.bMask = reader.U32LE();
  layout.aMask = reader.U32LE();
  reader.Skip(4);  // caps
  const uint32_t nCaps2 = reader.U32LE();
  reader.Skip(12);
  if (reader.Failed()) return DecodeResult::Failure("DDS header is truncated");
  if (nHeaderSize != kHeaderSize || nPfSize != kPixelFormatSize)
    return DecodeResult::Failure("DDS header has a wrong size field");
  if (DecodeResult size = CheckImageSize(nWidth, nHeight); !size.Ok()) return size;
  if (nCaps2 & kCaps2Volume) return DecodeResult::Failure("DDS volume textures are not supported");
  bool bCube = (nCaps2 & kCaps2Cubemap) != 0;
  if (bCube && (nCaps2 & kCaps2AllFaces) != kCaps2AllFaces)
    return DecodeResult::Failure("DDS cube map lacks some of its six faces");
  if ((layout.flags & kPfFourCC) && layout.fourCC == kDdsFourCCDx10) {
    // The extension names the format and says whether the file holds a cube.
    if (DecodeResult dx10 = ReadDdsDx10Header(reader, &layout, &bCube); !dx10.Ok()) return dx10;
  }

  DdsHeader header;
  header.info.fileFormat = FileFormat::Dds;
  header.info.width = nWidth;
  header.info.height = nHeight;
  header.info.mipLevels = (nFlags & kFlagMipMapCount) && nMipCount > 0 ? nMipCount : 1;
  if (header.info.mipLevels > FullMipChainLength(nWidth, nHeight))
    return DecodeResult::Failure("DDS file has more mip levels than its size allows");
  if (bCube) {
    if (nWidth != nHeight) return DecodeResult::Failure("DDS cube map faces are not square");
    header.info.faces = kCubeFaceCount;
  }
  header.layout = layout;
  header.dataOffset = reader.Position();

  if (layout.flags & kPfFourCC) {
    switch (layout.fourCC) {
      case static_cast<uint32_t>(TexelFormat::DXT1):
      case static_cast<uint32_t>(TexelFormat::DXT2):
      case static_cast<uint32_t>(TexelFormat::DXT3):
      case static_cast<uint32_t>(TexelFormat::DXT4):
      case static_cast<uint32_t>(TexelFormat::DXT5):
        header.fileFormat = header.info.format = static_cast<TexelFormat>(layout.fourCC);
        break;
      // Some writers store a plain D3DFORMAT code in the FourCC field.
      case static_cast<uint32_t>(TexelFormat::A8R8G8B8):
      case static_cast<uint32_t>(TexelFormat::X8R8G8B8):
      case static_cast<uint32_t>(TexelFormat::R5G6B5):
      case static_cast<uint32_t>(TexelFormat::X1R5G5B5):
      case static_cast<uint32_t>(TexelFormat::A1R5G5B5):
      case static_cast<uint32_t>(TexelFormat::A4R4G4B4):
      case static_cast<uint32_t>(TexelFormat::A8):
      case static_cast<uint32_t>(TexelFormat::L8):
      case static_cast<uint32_t>(TexelFormat::A8L8):
        header.fileFormat = header.info.format = static_cast<TexelFormat>(layout.fourCC);
        break;
      default:
        return DecodeResult::Failure("DDS file has an unsupported FourCC format");
    }
    *pHeader = header;
    return DecodeResult::Success();
  }

  if (layout.bitCount != 8 && layout.bitCount != 16 && layout.bitCount != 24 &&
      layout.bitCount != 32)
    return DecodeResult::Failure("DDS file has an unsupported bit count");
  if (!(layout.flags & (kPfAlphaPixels | kPfAlpha))) layout.aMask = 0;
  // Each channel reads the bits its mask covers within the texel; one that covers none of them
  // (an 8-bit file with the mask 0xFF000000) cannot be read and is refused.
  const uint32_t nTexelBits = layout.bitCount == 32 ? ~0u : (1u << layout.bitCount) - 1;
  for (uint32_t* pMask : {&layout.rMask, &layout.gMask, &layout.bMask, &layout.aMask}) {
    if (*pMask && !(*pMask & nTexelBits))
      return DecodeResult::Failure("DDS channel mask lies outside the texel's bits");
    *pMask &= nTexelBits;
    if (!MaskChannel(*pMask).Contiguous())
      return DecodeResult::Failure("DDS channel mask is not contiguous");
  }
  header.layout = layout;
  const bool bAlpha = layout.aMask != 0;
  if (layout.flags & kPfRgb) {
    for (const MaskedFormat& exact : kExactFormats)
      if (exact.bitCount == layout.bitCount && exact.rMask == layout.rMask &&
          exact.gMask == layout.gMask && exact.bMask == layout.bMask &&
          exact.aMask == layout.aMask)
        header.fileFormat = exact.format;
    header.info.format = bAlpha ? TexelFormat::A8R8G8B8 : TexelFormat::X8R8G8B8;
    if (header.fileFormat != TexelFormat::Unknown) header.info.format = header.fileFormat;
  } else if (layout.flags & kPfLuminance) {
    if (layout.bitCount == 8 && layout.rMask == 0xFF && !bAlpha) header.fileFormat = TexelFormat::L8;
    if (layout.bitCount == 16 && layout.rMask == 0xFF && layout.aMask == 0xFF00)
      header.fileFormat = TexelFormat::A8L8;
    header.info.format = bAlpha ? TexelFormat::A8L8 : TexelFormat::L8;
  } else if (layout.flags & kPfAlpha) {
    if (layout.bitCount == 8 && layout.aMask == 0xFF) header.fileFormat = TexelFormat::A8;
    header.info.format = TexelFormat::A8;
  } else {
    return DecodeResult::Failure("DDS file has an unsupported pixel format");
  }
  if (layout.rMask == 0 && layout.gMask == 0 && layout.bMask == 0 && layout.aMask == 0)
    return DecodeResult::Failure("DDS pixel format has no channels");
  *pHeader = header;
  return DecodeResult::Success();
}

// Converts one level stored with masks into the format chosen for it.
ImageLevel ConvertMaskedLevel(const DdsHeader& header, const uint8_t* pSrc, uint32_t nWidth,
                              uint32_t nHeight) {
  const uint32_t nBytes = header.layout.bitCount / 8;
  const MaskChannel r(header.layout.rMask), g(header.layout.gMask), b(header.layout.bMask),
      a(header.layout.aMask);
  const bool bLuminance = header.layout.flags & kPfLuminance;
  std::vector<uint32_t> argb(static_cast<size_t>(nWidth) * nHeight);
  for (size_t i = 0; i < argb.size(); ++i) {
    uint32_t t = 0;
    for (uint32_t k = 0; k < nBytes; ++k) t |= static_cast<uint32_t>(pSrc[i * nBytes + k]) << (8 * k);
    const uint32_t nRed = r.Get(t, 0);
    argb[i] = (a.Get(t, 255) << 24) |
              (bLuminance ? nRed * 0x010101u : (nRed << 16) | (g.Get(t, 0) << 8) | b.Get(t, 0));
  }
  return PackFromArgb(header.info.format, argb.data(), nWidth, nHeight);
}

}  // namespace

bool DdsTest(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  return reader.U32LE() == kMagic && !reader.Failed();
}

DecodeResult DdsInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  DdsHeader header;
  if (DecodeResult result = ReadHeader(pData, nSize, &header); !result.Ok()) return result;
  *pInfo = header.info;
  return DecodeResult::Success();
}

DecodeResult DdsLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  DdsHeader header;
  if (DecodeResult result = ReadHeader(pData, nSize, &header); !result.Ok()) return result;
  const ImageInfo& info = header.info;
  const TexelFormat stored = header.fileFormat;

  // Check that the file holds every level before allocating any of them.
  uint64_t nNeeded = 0;
  for (uint32_t nLevel = 0; nLevel < info.mipLevels; ++nLevel) {
    const uint32_t w = std::max(1u, info.width >> nLevel), h = std::max(1u, info.height >> nLevel);
    nNeeded += stored != TexelFormat::Unknown
                   ? uint64_t{LevelRowBytes(stored, w)} * LevelRowCount(stored, h)
                   : uint64_t{w} * h * (header.layout.bitCount / 8);
  }
  nNeeded *= info.faces;
  if (nNeeded > nSize - header.dataOffset) return DecodeResult::Failure("DDS file is truncated");

  Image image;
  image.info = info;
  image.levels.reserve(static_cast<size_t>(info.faces) * info.mipLevels);
  ByteReader reader(pData, nSize);
  reader.Seek(header.dataOffset);
  for (uint32_t nFace = 0; nFace < info.faces; ++nFace)
    for (uint32_t nLevel = 0; nLevel < info.mipLevels; ++nLevel) {
      const uint32_t w = std::max(1u, info.width >> nLevel),
                     h = std::max(1u, info.height >> nLevel);
      if (stored != TexelFormat::Unknown) {
        ImageLevel level = MakeLevel(stored, w, h);
        reader.Read(level.bytes.data(), level.bytes.size());
        image.levels.push_back(std::move(level));
      } else {
        const uint8_t* pSrc = reader.Take(size_t{w} * h * (header.layout.bitCount / 8));
        if (!pSrc) return DecodeResult::Failure("DDS file is truncated");
        image.levels.push_back(ConvertMaskedLevel(header, pSrc, w, h));
      }
    }
  if (reader.Failed()) return DecodeResult::Failure("DDS file is truncated");
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
