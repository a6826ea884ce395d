// image.h - the device-independent result of decoding an image file.
//
// Decoders (dds_reader, tga_reader, bmp_reader, png_reader, jpeg_reader) turn the bytes of a file
// into an Image: a texel format the Direct3D 9 device offers, and one block of texel rows per mip
// level and cube face. The texture layer copies these rows into device textures. Nothing here
// knows the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx_tex {

// Texel formats an Image can hold. The numbers are the Direct3D 9 D3DFORMAT codes of the same
// names, so the texture layer passes them through unchanged.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
enum class TexelFormat : uint32_t {
  Unknown = 0,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  A8 = 28,
  L8 = 50,
  A8L8 = 51,
  DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  DXT2 = MakeFourCC('D', 'X', 'T', '2'),
  DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  DXT4 = MakeFourCC('D', 'X', 'T', '4'),
  DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

// The file formats; the numbers are D3DX's D3DXIMAGE_FILEFORMAT codes.
enum class FileFormat : uint32_t { Bmp = 0, Jpeg = 1, Tga = 2, Png = 3, Dds = 4, Dib = 6 };

// Sizes beyond these are refused before anything is allocated or decoded: no texture the device
// can use is larger, and a corrupt header must not make us allocate gigabytes.
constexpr uint32_t kMaxImageDimension = 16384;
constexpr uint64_t kMaxImageTexels = uint64_t{1} << 26;  // 64 Mi texels: 256 MiB as A8R8G8B8

constexpr uint32_t kCubeFaceCount = 6;

// What a file holds, known from its header alone.
struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipLevels = 1;  // levels stored in the file (1 where the format has no mip levels)
  uint32_t faces = 1;      // 1, or 6 for a cube map
  TexelFormat format = TexelFormat::Unknown;
  FileFormat fileFormat = FileFormat::Bmp;
};

// One mip level of one face: `rows` rows of `rowBytes` bytes, packed without padding. For the
// block-compressed formats a row is a row of 4 x 4 blocks.
struct ImageLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> bytes;
};

struct Image {
  ImageInfo info;
  // Face-major: levels[face * info.mipLevels + level].
  std::vector<ImageLevel> levels;

  const ImageLevel& Level(uint32_t nFace, uint32_t nLevel) const {
    return levels[nFace * info.mipLevels + nLevel];
  }
};

// The outcome of a decoder call: ok, or the reason it failed (a static string).
struct DecodeResult {
  const char* reason = nullptr;
  bool Ok() const { return reason == nullptr; }
  static DecodeResult Success() { return {}; }
  static DecodeResult Failure(const char* pReason) { return {pReason}; }
};

// Checks width x height against the limits above; the reason when they are exceeded.
DecodeResult CheckImageSize(uint64_t nWidth, uint64_t nHeight);

}  // namespace d3dx_tex
