// bmp_run_length.h - the run-length codings of Windows bitmaps, RLE8 and RLE4, to palette
// indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "image.h"

namespace d3dx_tex {

// Decodes the codes from `reader` (at the first code) into nWidth x nHeight palette indices, rows
// bottom-up as the file stores them. The codes: a count n > 0 and a value repeat the value n
// times (RLE4: its two indices in turn); 0 0 ends a row, 0 1 ends the bitmap, 0 2 dx dy moves
// the position, 0 n (n >= 3) is followed by n literal indices padded to 16 bits. Texels no code
// reaches keep index 0; codes past the right edge or the top are dropped. Fails when the codes
// end before the bitmap does.
DecodeResult DecodeBmpRunLength(ByteReader& reader, bool bRle4, uint32_t nWidth, uint32_t nHeight,
                                std::vector<uint8_t>* pIndices);

}  // namespace d3dx_tex
