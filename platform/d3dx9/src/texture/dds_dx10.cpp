// dds_dx10.cpp - DXGI formats of the DDS DX10 extension, as classic pixel-format blocks.
#include "dds_dx10.h"

namespace d3dx_tex {

namespace {

// DXGI_FORMAT codes.
constexpr uint32_t kR16G16B16A16Float = 10, kR8G8B8A8Unorm = 28, kA8Unorm = 65, kBc1Unorm = 71,
                   kBc2Unorm = 74, kBc3Unorm = 77, kB5G6R5Unorm = 85, kB5G5R5A1Unorm = 86,
                   kB8G8R8A8Unorm = 87, kB8G8R8X8Unorm = 88, kB4G4R4A4Unorm = 115;
// D3D10_RESOURCE_DIMENSION codes and the cube bit of the misc flags.
constexpr uint32_t kDimensionTexture1D = 2, kDimensionTexture2D = 3, kDimensionTexture3D = 4;
constexpr uint32_t kMiscTextureCube = 0x4;

// Pairs a DXGI code with the classic pixel-format block that stores the same bytes.
struct Dx10Format {
  uint32_t dxgi;
  DdsPixelLayout layout;
};
constexpr uint32_t kRgbAlpha = kDdsPfRgb | kDdsPfAlphaPixels;
// The masks apply to little-endian texels, so R8G8B8A8 has red in the lowest byte (0xFF) and
// B8G8R8A8 has it at 0xFF0000. BC1, BC2 and BC3 become the FourCCs DXT1, DXT3 and DXT5.
constexpr Dx10Format kFormats[] = {
    {kR8G8B8A8Unorm, {kRgbAlpha, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {kB8G8R8A8Unorm, {kRgbAlpha, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {kB8G8R8X8Unorm, {kDdsPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}},
    {kB5G6R5Unorm, {kDdsPfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}},
    {kB5G5R5A1Unorm, {kRgbAlpha, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
    {kB4G4R4A4Unorm, {kRgbAlpha, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}},
    {kA8Unorm, {kDdsPfAlpha, 0, 8, 0, 0, 0, 0xFF}},
    {kBc1Unorm, {kDdsPfFourCC, MakeFourCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0}},
    {kBc2Unorm, {kDdsPfFourCC, MakeFourCC('D', 'X', 'T', '3'), 0, 0, 0, 0, 0}},
    {kBc3Unorm, {kDdsPfFourCC, MakeFourCC('D', 'X', 'T', '5'), 0, 0, 0, 0, 0}},
};

}  // namespace

DecodeResult ReadDdsDx10Header(ByteReader& reader, DdsPixelLayout* pLayout, bool* pCube) {
  // The five fields are read unchecked in file order, and the one Failed() check after them covers
  // them all.
  const uint32_t nFormat = reader.U32LE();
  const uint32_t nDimension = reader.U32LE();
  const uint32_t nMiscFlags = reader.U32LE();
  const uint32_t nArraySize = reader.U32LE();
  reader.Skip(4);  // alpha mode: straight alpha is what every format here holds
  if (reader.Failed()) return DecodeResult::Failure("DDS DX10 header is truncated");
  // Volumes get their own reason before the general dimension check refuses every other value.
  if (nDimension == kDimensionTexture3D)
    return DecodeResult::Failure("DDS volume textures are not supported");
  if (nDimension != kDimensionTexture2D && nDimension != kDimensionTexture1D)
    return DecodeResult::Failure("DDS DX10 header has an unknown resource dimension");
  // An array size of 0 or 1 both pass.
  if (nArraySize > 1) return DecodeResult::Failure("DDS texture arrays are not supported");
  // This format is named so that its failure gives a specific reason rather than the generic one.
  if (nFormat == kR16G16B16A16Float)
    return DecodeResult::Failure("DDS R16G16B16A16_FLOAT: the device has no floating-point textures");
  // Both outputs are written only on a match, and *pCube is always overwritten, so the cube bit
  // here replaces whatever the classic caps said.
  for (const Dx10Format& format : kFormats)
    if (format.dxgi == nFormat) {
      *pLayout = format.layout;
      *pCube = (nMiscFlags & kMiscTextureCube) != 0;
      return DecodeResult::Success();
    }
  // Every DXGI code not listed, including the typeless and sRGB variants, ends here.
  return DecodeResult::Failure("DDS DX10 format is not supported");
}

}  // namespace d3dx_tex
