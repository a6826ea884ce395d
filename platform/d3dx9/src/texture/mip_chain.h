// mip_chain.h - turning a decoded Image into the levels a texture is created with: conversion to
// another texel format, colour keying, and mip levels generated with a 2 x 2 box filter.
#pragma once

#include <cstdint>

#include "image.h"

namespace d3dx_tex {

// Returns the image with every level in `format` (a copy when it already is).
Image ConvertImage(const Image& image, TexelFormat format);

// Replaces every texel whose ARGB value equals nColourKey (compared after expansion to 8 bits a
// channel) with transparent black; the image is converted to A8R8G8B8 first when it lacks alpha
// or is block-compressed.
void ApplyColourKey(Image* pImage, uint32_t nColourKey);

// Gives every face exactly nLevels mip levels: levels beyond nLevels are dropped, missing ones are
// made from the level above by averaging 2 x 2 texel blocks (the last row or column is repeated
// where a size is odd). nLevels must be between 1 and the full chain length.
void SetMipLevels(Image* pImage, uint32_t nLevels);

// One box-filtered level from an ARGB level: (max(1, w / 2)) x (max(1, h / 2)) texels, each the
// rounded mean of the 2 x 2 block above it.
std::vector<uint32_t> BoxFilterHalf(const std::vector<uint32_t>& argb, uint32_t nWidth,
                                    uint32_t nHeight);

}  // namespace d3dx_tex
