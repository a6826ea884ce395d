// dds_dx10.h - the DX10 extension of DDS files: a 20-byte header after the classic one, named by
// the FourCC "DX10", that gives the format as a DXGI_FORMAT code, the resource dimension, a cube
// flag and an array size.
//
// Each DXGI format this reader takes is expressed as the classic pixel-format block it equals
// (masks or a DXT FourCC), so that the rest of the reader handles both kinds of file alike.
#pragma once

#include <cstdint>

#include "byte_reader.h"
#include "image.h"

namespace d3dx_tex {

// The classic DDS pixel-format block.
struct DdsPixelLayout {
  uint32_t flags = 0, fourCC = 0, bitCount = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
};

// Pixel-format flags.
constexpr uint32_t kDdsPfAlphaPixels = 0x1;
constexpr uint32_t kDdsPfAlpha = 0x2;
constexpr uint32_t kDdsPfFourCC = 0x4;
constexpr uint32_t kDdsPfRgb = 0x40;
constexpr uint32_t kDdsPfLuminance = 0x20000;

constexpr uint32_t kDdsFourCCDx10 = MakeFourCC('D', 'X', '1', '0');
constexpr uint32_t kDdsDx10HeaderSize = 20;

// Reads the extension at the reader's position. The formats taken: R8G8B8A8, B8G8R8A8, B8G8R8X8,
// B5G6R5, B5G5R5A1, B4G4R4A4 and A8 UNORM, BC1 to BC3 UNORM; 2-D (and 1-D) textures, one
// texture or one cube (the cube flag), not arrays. Anything else fails with a reason.
DecodeResult ReadDdsDx10Header(ByteReader& reader, DdsPixelLayout* pLayout, bool* pCube);

}  // namespace d3dx_tex
