// formats.h - the texture and surface formats the device stores, and their decoding.
//
// In: a D3DFORMAT and rows of texels as the application writes them through LockRect.
// Out: the layout of a level (bytes per texel or per 4 x 4 block, pitch, size) and the same
// texels decoded to 32-bit A8R8G8B8 (0xAARRGGBB), the one layout the sampler reads. Formats with
// no alpha decode with alpha 1 (0xFF); luminance L decodes to (L, L, L); A8 to (0, 0, 0, A);
// the bump-map formats to (U, V, 1, 1), (U, V, W, Q) or (U, V, L, 1), their signed channels
// biased (see SignedChannels).
#pragma once

#include <cstddef>
#include <cstdint>

#include <d3d9.h>

namespace d3d9sw {

struct FormatInfo {
  bool supported = false;  // a texture of this format can be created
  bool compressed = false;  // stored as 4 x 4 blocks
  int bytes = 0;            // per texel, or per block when compressed
};

FormatInfo DescribeFormat(D3DFORMAT format);

// Signed (bump-map) formats: the channels that hold signed values, as bits 1 red (U), 2 green
// (V), 4 blue (W), 8 alpha (Q); 0 for every other format. Such channels are decoded biased, the
// byte 128 + round(127 x value), so that filtering works on them as on any other; the sampler
// turns them back with SignedFromBiased.
uint8_t SignedChannels(D3DFORMAT format);
// Turns `count` sampled values of a biased channel (byte / 255) back into [-1, 1].
void SignedFromBiased(float* values, int count);

// Formats the device draws into: A8R8G8B8 and X8R8G8B8.
bool RenderTargetFormat(D3DFORMAT format);
// Depth-buffer formats the device has, the largest quantised depth of each and whether it keeps
// stencil bits.
bool DepthStencilFormat(D3DFORMAT format);
uint32_t DepthMaxOf(D3DFORMAT format);
bool HasStencilBits(D3DFORMAT format);

// Bytes from one row of texels (of blocks, when compressed) to the next, for a level `width` wide.
int FormatPitch(D3DFORMAT format, int width);
// Rows of texels (of blocks) in a level `height` high.
int FormatRows(D3DFORMAT format, int height);

// Decodes a whole level: `src` holds FormatRows(height) rows `srcPitch` bytes apart; `dst`
// receives width x height texels, tightly packed.
void DecodeLevel(D3DFORMAT format, const uint8_t* src, int srcPitch, int width, int height,
                 uint32_t* dst);

}  // namespace d3d9sw
