// media_files.cpp - image halving and the TGA and DDS encoders of the media builder.
//
// In: builder images. Out: file bytes laid out as the TGA and DDS formats define them
// (little-endian fields), written atomically.
#include "media_image.h"

#include <cstdio>
#include <unistd.h>

namespace media {

namespace {

void PutU16(std::vector<uint8_t>& v, uint32_t n) {
  v.push_back(uint8_t(n & 0xFF));
  v.push_back(uint8_t((n >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& v, uint32_t n) {
  PutU16(v, n & 0xFFFF);
  PutU16(v, n >> 16);
}

// DDS header flags and capability bits, as the DDS file format documents them.
constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPitch = 0x8,
                   kDdsdPixelFormat = 0x1000;
constexpr uint32_t kDdpfRgb = 0x40;
constexpr uint32_t kDdsCapsComplex = 0x8, kDdsCapsTexture = 0x1000;
constexpr uint32_t kDdsCaps2Cubemap = 0x200, kDdsCaps2AllFaces = 0xFC00;

void PutTgaHeader(std::vector<uint8_t>& v, int nWidth, int nHeight, int nBitsPerPixel, int nAlphaBits) {
  v.push_back(0);  // no image id
  v.push_back(0);  // no colour map
  v.push_back(2);  // uncompressed true-colour
  for (int i = 0; i < 5; ++i) v.push_back(0);  // colour-map fields (none)
  PutU16(v, 0);                                // x origin
  PutU16(v, 0);                                // y origin
  PutU16(v, uint32_t(nWidth));
  PutU16(v, uint32_t(nHeight));
  v.push_back(uint8_t(nBitsPerPixel));
  v.push_back(uint8_t(nAlphaBits));  // descriptor: alpha bits, bottom-left origin
}

}  // namespace

SRgbImage HalveImage(const SRgbImage& image) {
  SRgbImage half(image.nWidth / 2, image.nHeight / 2);
  for (int y = 0; y < half.nHeight; ++y) {
    for (int x = 0; x < half.nWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        int nSum = image.At(2 * x, 2 * y)[c] + image.At(2 * x + 1, 2 * y)[c] +
                   image.At(2 * x, 2 * y + 1)[c] + image.At(2 * x + 1, 2 * y + 1)[c];
        half.At(x, y)[c] = uint8_t((nSum + 2) / 4);
      }
    }
  }
  return half;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // The temporary name carries the process id, so that two builds writing the same folder at
  // once never share a temporary file; the rename then replaces the target in one step.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  FILE* pFile = std::fopen(temp.c_str(), "wb");
  if (!pFile) {
    error = "cannot create " + temp;
    return false;
  }
  bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
  bOk = (std::fclose(pFile) == 0) && bOk;
  if (!bOk || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::vector<uint8_t> EncodeTga24(const SRgbImage& image) {
  std::vector<uint8_t> v;
  v.reserve(18 + image.vPixels.size());
  PutTgaHeader(v, image.nWidth, image.nHeight, 24, 0);
  for (int y = image.nHeight - 1; y >= 0; --y) {
    for (int x = 0; x < image.nWidth; ++x) {
      const uint8_t* p = image.At(x, y);
      v.push_back(p[2]);
      v.push_back(p[1]);
      v.push_back(p[0]);
    }
  }
  return v;
}

std::vector<uint8_t> EncodeTga32(const SRgbaTextureImage& image) {
  std::vector<uint8_t> v;
  v.reserve(18 + image.vPixels.size());
  PutTgaHeader(v, image.nWidth, image.nHeight, 32, 8);
  for (int y = image.nHeight - 1; y >= 0; --y) {
    for (int x = 0; x < image.nWidth; ++x) {
      const uint8_t* p = image.At(x, y);
      v.push_back(p[2]);
      v.push_back(p[1]);
      v.push_back(p[0]);
      v.push_back(p[3]);
    }
  }
  return v;
}

std::vector<uint8_t> EncodeDdsCube(const SRgbImage (&faces)[6]) {
  const uint32_t nSize = uint32_t(faces[0].nWidth);
  std::vector<uint8_t> v;
  PutU32(v, kDdsMagic);
  PutU32(v, kDdsHeaderSize);
  PutU32(v, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPitch | kDdsdPixelFormat);
  PutU32(v, nSize);      // height
  PutU32(v, nSize);      // width
  PutU32(v, nSize * 4);  // pitch of a row in bytes
  PutU32(v, 0);          // depth
  PutU32(v, 1);          // mip levels
  for (int i = 0; i < 11; ++i) PutU32(v, 0);
  PutU32(v, kDdsPixelFormatSize);
  PutU32(v, kDdpfRgb);
  PutU32(v, 0);  // no FourCC
  PutU32(v, 32);
  PutU32(v, 0x00FF0000);  // red mask
  PutU32(v, 0x0000FF00);  // green mask
  PutU32(v, 0x000000FF);  // blue mask
  PutU32(v, 0);           // no alpha: X8R8G8B8
  PutU32(v, kDdsCapsComplex | kDdsCapsTexture);
  PutU32(v, kDdsCaps2Cubemap | kDdsCaps2AllFaces);
  PutU32(v, 0);
  PutU32(v, 0);
  PutU32(v, 0);
  for (const SRgbImage& face : faces) {
    for (int y = 0; y < face.nHeight; ++y) {
      for (int x = 0; x < face.nWidth; ++x) {
        const uint8_t* p = face.At(x, y);
        v.push_back(p[2]);  // B
        v.push_back(p[1]);  // G
        v.push_back(p[0]);  // R
        v.push_back(0xFF);  // X
      }
    }
  }
  return v;
}

}  // namespace media
