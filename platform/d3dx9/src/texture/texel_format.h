// texel_format.h - what the texel formats of an Image look like in memory, and conversion of any
// of them to and from 32-bit ARGB (0xAARRGGBB, 8 bits a channel).
//
// The mip generator and format conversion go through ARGB: unpack a level, work on 32-bit texels,
// pack the result. Block-compressed levels are decoded here and encoded with stb_dxt.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace d3dx_tex {

bool IsBlockCompressed(TexelFormat format);
bool HasAlpha(TexelFormat format);
// Bytes per texel, or per 4 x 4 block for the block-compressed formats; 0 for Unknown.
uint32_t BytesPerUnit(TexelFormat format);
// Row length in bytes and number of rows (block rows for compressed formats) of a level.
uint32_t LevelRowBytes(TexelFormat format, uint32_t nWidth);
uint32_t LevelRowCount(TexelFormat format, uint32_t nHeight);
// A level of the given size with its bytes allocated (zero-filled).
ImageLevel MakeLevel(TexelFormat format, uint32_t nWidth, uint32_t nHeight);
// The number of levels in a full chain from nWidth x nHeight down to 1 x 1.
uint32_t FullMipChainLength(uint32_t nWidth, uint32_t nHeight);

// Decodes a level into width*height ARGB texels, rows top-down. Formats without alpha give alpha
// 0xFF; L8 and A8L8 give grey; A8 gives black with alpha.
std::vector<uint32_t> UnpackToArgb(TexelFormat format, const ImageLevel& level);
// Encodes width*height ARGB texels into a level of the given format. Colours are rounded to the
// nearest value the format holds; grey formats take the luminance (exact for grey input).
ImageLevel PackFromArgb(TexelFormat format, const uint32_t* pArgb, uint32_t nWidth,
                        uint32_t nHeight);

}  // namespace d3dx_tex
