// bmp_run_length.cpp - RLE8 and RLE4 codes to palette indices.
#include "bmp_run_length.h"

namespace d3dx_tex {

DecodeResult DecodeBmpRunLength(ByteReader& reader, bool bRle4, uint32_t nWidth, uint32_t nHeight,
                                std::vector<uint8_t>* pIndices) {
  // Every texel starts at index 0, so texels that no code reaches keep it; size_t{nWidth} makes
  // the product 64-bit.
  std::vector<uint8_t> indices(size_t{nWidth} * nHeight, 0);
  uint64_t x = 0, nRow = 0;  // nRow counts from the bottom; both may be moved far by deltas
  const auto put = [&](uint32_t nIndex) {
    // Writes falling past the right edge or above the top row are dropped, but x still advances,
    // so the run keeps its length.
    if (x < nWidth && nRow < nHeight) indices[nRow * nWidth + x] = static_cast<uint8_t>(nIndex);
    ++x;
  };
  bool bEnded = false;
  while (!bEnded && nRow < nHeight) {
    // Both bytes are read before one Failed() check; a short read yields zeros and sets the flag.
    const uint32_t nCount = reader.U8(), nValue = reader.U8();
    if (reader.Failed()) return DecodeResult::Failure("BMP file is truncated");
    if (nCount > 0) {
      // In RLE4 the two nibbles alternate, high one first: count 3 and value 0x5A give indices 5,
      // A, 5.
      for (uint32_t i = 0; i < nCount && x < nWidth; ++i)
        put(bRle4 ? (i % 2 == 0 ? nValue >> 4 : nValue & 15) : nValue);
    } else if (nValue == 0) {
      x = 0, ++nRow;
    } else if (nValue == 1) {
      bEnded = true;
    } else if (nValue == 2) {
      // A truncated delta reads zeros, and the next code read then reports the truncation.
      x += reader.U8();
      nRow += reader.U8();
    } else {
      // In RLE4 a byte holds two indices, so 5 literals take 3 bytes; the take rounds that up to 4
      // to keep 16-bit alignment.
      const uint32_t nBytes = bRle4 ? (nValue + 1) / 2 : nValue;
      const uint8_t* pLiteral = reader.Take(nBytes + (nBytes & 1));
      if (!pLiteral) return DecodeResult::Failure("BMP file is truncated");
      for (uint32_t i = 0; i < nValue && x < nWidth; ++i)
        put(bRle4 ? (i % 2 == 0 ? pLiteral[i / 2] >> 4 : pLiteral[i / 2] & 15) : pLiteral[i]);
    }
  }
  *pIndices = std::move(indices);
  // Running past the top row without a 0 1 code also ends here as success.
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
