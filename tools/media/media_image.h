// media_image.h - the plain images the media builder works on, and the files it writes them to.
//
// In: pixels produced by the builder's stages (Earth colours, heights, normals, cube faces).
// Out: image files in the formats the program's texture loader reads (TGA, DDS), each written to a
// temporary name and then renamed, so that a reader (another build, a running demo) never sees a
// half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// 8-bit RGB pixels, rows from the top down.
struct SRgbImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> vPixels;  // nWidth * nHeight * 3, R G B

  SRgbImage() = default;
  SRgbImage(int nW, int nH) : nWidth(nW), nHeight(nH), vPixels(size_t(nW) * nH * 3, 0) {}
  uint8_t* At(int x, int y) { return &vPixels[(size_t(y) * nWidth + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &vPixels[(size_t(y) * nWidth + x) * 3]; }
};

// 8-bit RGBA pixels of a texture with an alpha channel (the normal map with its water mask), rows
// from the top down. (The icon builder has a square SRgbaImage of its own.)
struct SRgbaTextureImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> vPixels;  // nWidth * nHeight * 4, R G B A

  SRgbaTextureImage() = default;
  SRgbaTextureImage(int nW, int nH) : nWidth(nW), nHeight(nH), vPixels(size_t(nW) * nH * 4, 0) {}
  uint8_t* At(int x, int y) { return &vPixels[(size_t(y) * nWidth + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &vPixels[(size_t(y) * nWidth + x) * 4]; }
};

// One float per pixel, rows from the top down.
struct SFloatImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<float> vValues;

  SFloatImage() = default;
  SFloatImage(int nW, int nH) : nWidth(nW), nHeight(nH), vValues(size_t(nW) * nH, 0.0f) {}
  float& At(int x, int y) { return vValues[size_t(y) * nWidth + x]; }
  float At(int x, int y) const { return vValues[size_t(y) * nWidth + x]; }
};

// Halves both sides by averaging 2 x 2 blocks (odd last rows or columns are dropped).
SRgbImage HalveImage(const SRgbImage& image);

// Writes `bytes` to `path` through a temporary file and a rename. Returns false with `error` set
// when the file cannot be written.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Encodes an uncompressed 24-bit true-colour TGA (image type 2, bottom-left origin).
std::vector<uint8_t> EncodeTga24(const SRgbImage& image);

// Encodes an uncompressed 32-bit true-colour TGA with 8 alpha bits (image type 2, bottom-left
// origin), which the texture loader reads as A8R8G8B8.
std::vector<uint8_t> EncodeTga32(const SRgbaTextureImage& image);

// Encodes a DDS cube map of six square X8R8G8B8 faces of one mip level each, in the order
// +X, -X, +Y, -Y, +Z, -Z. Every face must have the same size.
std::vector<uint8_t> EncodeDdsCube(const SRgbImage (&faces)[6]);

}  // namespace media
