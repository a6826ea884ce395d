// bmp_layout.cpp - reading the file and info headers of Windows bitmaps (.bmp and .dib).
#include "bmp_layout.h"

#include <algorithm>

#include "bit_mask_channel.h"
#include "byte_reader.h"

namespace d3dx_tex {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderSize = 40;

// The compression field. OS/2 2.x headers give 3 and 4 other meanings (Huffman 1-D, RLE24).
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                   kAlphaBitFields = 6;

bool IsKnownInfoSize(uint32_t n) {
  return n == kCoreHeaderSize || n == 16 || n == kInfoHeaderSize || n == 52 || n == 56 ||
         n == 64 || n == 108 || n == 124;
}
// OS/2 2.x headers: 16 to 64 bytes, of which 16 and 64 are the sizes writers use.
bool IsOs2InfoSize(uint32_t n) { return n == 16 || n == 64; }
// Colour masks held inside the info header itself: V2 has red, green and blue, V3 and later
// alpha too.
uint32_t MasksInHeader(uint32_t n) {
  if (n == 52) return 3;
  if (n == 56 || n == 108 || n == 124) return 4;
  return 0;
}

bool IsPowerOfTwoDepth(uint32_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }
bool IsValidDepth(uint32_t n) { return IsPowerOfTwoDepth(n) || n == 16 || n == 24 || n == 32; }

// The fields of any info header, the missing ones of short headers left zero.
struct InfoFields {
  uint32_t size = 0;
  int64_t width = 0, height = 0;
  uint32_t planes = 0, bitCount = 0, compression = kRgb, coloursUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
};

// Reads the info header that starts at nStart; false when the file ends inside it.
bool ReadInfoFields(const uint8_t* pData, size_t nSize, size_t nStart, InfoFields* pFields) {
  ByteReader reader(pData, nSize);
  reader.Seek(nStart);
  InfoFields f;
  f.size = reader.U32LE();
  if (f.size == kCoreHeaderSize) {
    f.width = reader.U16LE();
    f.height = reader.U16LE();
    f.planes = reader.U16LE();
    f.bitCount = reader.U16LE();
  } else {
    f.width = reader.I32LE();
    f.height = reader.I32LE();
    f.planes = reader.U16LE();
    f.bitCount = reader.U16LE();
    if (f.size >= 20) f.compression = reader.U32LE();
    if (f.size >= 36) {
      reader.Skip(12);  // image size, resolution
      f.coloursUsed = reader.U32LE();
    }
    const uint32_t nMasks = MasksInHeader(f.size);
    if (nMasks) reader.Seek(nStart + kInfoHeaderSize);
    for (uint32_t i = 0; i < nMasks; ++i) f.masks[i] = reader.U32LE();
  }
  if (reader.Failed() || !reader.Seek(nStart + size_t{f.size})) return false;
  *pFields = f;
  return true;
}

// Compression 4 in OS/2 2.x headers is RLE24 instead.
bool HoldsJpegOrPng(const InfoFields& f) {
  return f.compression == kPng || (f.compression == kJpeg && !IsOs2InfoSize(f.size));
}

bool IsValidCoding(const InfoFields& f) {
  switch (f.compression) {
    case kRgb: return IsValidDepth(f.bitCount);
    case kRle8: return f.bitCount == 8;
    case kRle4: return f.bitCount == 4;
    case kBitFields:
    case kAlphaBitFields: return f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32;
    default: return false;
  }
}

// Fills the coding and masks; reads any masks that follow a short header. nMaskStart is where
// they would lie; *pMaskBytes receives how many bytes they take.
DecodeResult ReadCoding(const uint8_t* pData, size_t nSize, const InfoFields& f,
                        size_t nMaskStart, BmpLayout* pLayout, size_t* pMaskBytes) {
  *pMaskBytes = 0;
  const bool bCore = f.size == kCoreHeaderSize;
  // Checked before the depth: JPEG and PNG data leave the bit count 0.
  if (HoldsJpegOrPng(f))
    return DecodeResult::Failure("BMP files holding JPEG or PNG data are not supported");
  if (!IsValidDepth(f.bitCount)) return DecodeResult::Failure("BMP bit depth is not supported");
  if (bCore && f.compression != kRgb) return DecodeResult::Failure("BMP coding is not supported");
  if (IsOs2InfoSize(f.size) && (f.compression == kBitFields || f.compression == kJpeg))
    return DecodeResult::Failure("OS/2 BMP Huffman and RLE24 coding are not supported");
  if (!IsValidCoding(f))
    return DecodeResult::Failure("BMP coding is unknown or does not fit its bit depth");

  switch (f.compression) {
    case kRle8: pLayout->coding = BmpCoding::RunLength8; return DecodeResult::Success();
    case kRle4: pLayout->coding = BmpCoding::RunLength4; return DecodeResult::Success();
    case kRgb: {
      pLayout->coding = BmpCoding::Rgb;
      // The fixed layouts of uncompressed pixels: X1R5G5B5 and X8R8G8B8 (B, G, R in byte order).
      const uint32_t* pFixed = nullptr;
      static constexpr uint32_t k16[4] = {0x7C00, 0x3E0, 0x1F, 0};
      static constexpr uint32_t k32[4] = {0xFF0000, 0xFF00, 0xFF, 0};
      if (f.bitCount == 16) pFixed = k16;
      if (f.bitCount >= 24) pFixed = k32;
      if (pFixed) std::copy(pFixed, pFixed + 4, pLayout->masks);
      return DecodeResult::Success();
    }
    default: break;
  }
  pLayout->coding = BmpCoding::BitFields;
  uint32_t masks[4] = {f.masks[0], f.masks[1], f.masks[2], f.masks[3]};
  const uint32_t nWanted = f.compression == kAlphaBitFields ? 4 : 3;
  const uint32_t nHeld = MasksInHeader(f.size);
  if (nWanted > nHeld) {
    ByteReader reader(pData, nSize);
    reader.Seek(nMaskStart);
    for (uint32_t i = nHeld; i < nWanted; ++i) masks[i] = reader.U32LE();
    if (reader.Failed()) return DecodeResult::Failure("BMP bit-field masks are truncated");
    *pMaskBytes = size_t{nWanted - nHeld} * 4;
  }
  if (!masks[0] && !masks[1] && !masks[2] && !masks[3])
    return DecodeResult::Failure("BMP bit-field masks are all empty");
  for (uint32_t mask : masks) {
    const MaskChannel channel(mask);
    if (!channel.Contiguous()) return DecodeResult::Failure("BMP bit-field mask is not contiguous");
    if (!channel.FitsIn(f.bitCount))
      return DecodeResult::Failure("BMP bit-field mask reaches past the pixel's bits");
  }
  std::copy(masks, masks + 4, pLayout->masks);
  return DecodeResult::Success();
}

}  // namespace

bool LooksLikeBmpFile(const uint8_t* pData, size_t nSize) {
  ByteReader reader(pData, nSize);
  const bool bMagic = reader.U8() == 'B' && reader.U8() == 'M';
  reader.Seek(kFileHeaderSize);
  const uint32_t nInfoSize = reader.U32LE();
  return bMagic && IsKnownInfoSize(nInfoSize) && !reader.Failed();
}

bool LooksLikeDib(const uint8_t* pData, size_t nSize) {
  InfoFields f;
  if (!ReadInfoFields(pData, nSize, 0, &f) || !IsKnownInfoSize(f.size)) return false;
  // Codings we refuse still count, so that such a file is refused with its reason.
  return f.planes == 1 && f.width > 0 && f.height != 0 &&
         (IsValidDepth(f.bitCount) || (f.bitCount == 0 && HoldsJpegOrPng(f))) &&
         f.compression <= kAlphaBitFields;
}

DecodeResult ReadBmpLayout(const uint8_t* pData, size_t nSize, bool bFileHeader,
                           BmpLayout* pLayout) {
  if (bFileHeader ? !LooksLikeBmpFile(pData, nSize) : !LooksLikeDib(pData, nSize))
    return DecodeResult::Failure(bFileHeader ? "not a BMP file" : "not a DIB file");
  const size_t nInfoStart = bFileHeader ? kFileHeaderSize : 0;
  InfoFields f;
  if (!ReadInfoFields(pData, nSize, nInfoStart, &f))
    return DecodeResult::Failure("BMP header is truncated");

  BmpLayout layout;
  layout.infoSize = f.size;
  if (f.width <= 0 || f.height == 0) return DecodeResult::Failure("BMP has an invalid size");
  const int64_t nRows = f.height < 0 ? -f.height : f.height;
  if (DecodeResult size = CheckImageSize(static_cast<uint64_t>(f.width), static_cast<uint64_t>(nRows));
      !size.Ok())
    return size;
  layout.width = static_cast<uint32_t>(f.width);
  layout.height = static_cast<uint32_t>(nRows);
  layout.topDown = f.height < 0;
  layout.bitCount = f.bitCount;

  size_t nMaskBytes = 0;
  const size_t nHeaderEnd = nInfoStart + f.size;
  if (DecodeResult coding = ReadCoding(pData, nSize, f, nHeaderEnd, &layout, &nMaskBytes);
      !coding.Ok())
    return coding;
  if (layout.topDown && layout.coding != BmpCoding::Rgb && layout.coding != BmpCoding::BitFields)
    return DecodeResult::Failure("BMP run-length bitmaps cannot be top-down");

  // The palette: the header's colour count (all 2^n entries when it says 0 or more than that).
  // Uncompressed deeper pixels may carry a palette too, which only a .dib must step over.
  layout.paletteOffset = nHeaderEnd + nMaskBytes;
  layout.paletteEntrySize = f.size == kCoreHeaderSize ? 3 : 4;
  const uint64_t nFull = layout.Paletted() ? uint64_t{1} << f.bitCount : 0;
  const uint64_t nDeclared =
      layout.Paletted() ? (f.coloursUsed == 0 || f.coloursUsed > nFull ? nFull : f.coloursUsed)
                        : f.coloursUsed;
  uint64_t nEntries = layout.Paletted() ? nDeclared : 0;
  if (bFileHeader) {
    ByteReader reader(pData, nSize);
    reader.Seek(10);
    layout.pixelOffset = reader.U32LE();
    if (layout.pixelOffset < layout.paletteOffset)
      return DecodeResult::Failure("BMP pixel offset points into its headers");
    const uint64_t nTableEnd = layout.paletteOffset + nEntries * layout.paletteEntrySize;
    if (layout.pixelOffset < nTableEnd) {
      const uint64_t nRoom = (layout.pixelOffset - layout.paletteOffset) / layout.paletteEntrySize;
      const bool bCounted = f.coloursUsed != 0 && f.coloursUsed <= nFull;
      const bool bRunLength =
          layout.coding == BmpCoding::RunLength8 || layout.coding == BmpCoding::RunLength4;
      if (!bRunLength && nTableEnd <= nSize &&
          layout.RowBytes() * layout.height <= nSize - nTableEnd) {
        // The table and the pixels after it are whole: the offset is what is wrong.
        layout.pixelOffset = static_cast<size_t>(nTableEnd);
      } else if (!bCounted && nRoom > 0) {
        // Without a colour count of its own the table may hold only the colours used, the
        // offset pointing right after them: the table is cut to that room.
        nEntries = nRoom;
      } else {
        // At the offset the pixels would index a table of fewer colours than the header
        // counts (or of none, a picture all black).
        return DecodeResult::Failure("BMP pixel offset points into its colour table");
      }
    }
  } else {
    const uint64_t nPixelOffset = layout.paletteOffset + nDeclared * layout.paletteEntrySize;
    if (nPixelOffset > nSize) return DecodeResult::Failure("DIB palette is truncated");
    layout.pixelOffset = static_cast<size_t>(nPixelOffset);
  }
  if (layout.paletteOffset + nEntries * layout.paletteEntrySize > nSize)
    return DecodeResult::Failure("BMP palette is truncated");
  layout.paletteEntries = static_cast<uint32_t>(nEntries);
  *pLayout = layout;
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
