// earth_maps.cpp - decoding the Earth image and the procedural planet.
//
// In: a JPEG file or nothing. Out: RGB images, deterministic for a given input (integer IDCT,
// fixed-order float arithmetic).
#include "earth_maps.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

namespace media {

namespace {

struct SJpegErrorTrap {
  jpeg_error_mgr base;
  jmp_buf jump;
  char szMessage[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr pInfo) {
  SJpegErrorTrap* pTrap = reinterpret_cast<SJpegErrorTrap*>(pInfo->err);
  pInfo->err->format_message(pInfo, pTrap->szMessage);
  longjmp(pTrap->jump, 1);
}

// Integer hash noise on the sphere: smooth value noise over a 3-D lattice, so that the
// procedural planet has no seam at longitude 180 and no pinch at the poles.
float LatticeValue(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xFFFF) / 65535.0f;
}

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float ValueNoise(float x, float y, float z) {
  int ix = int(std::floor(x)), iy = int(std::floor(y)), iz = int(std::floor(z));
  float fx = Smooth(x - float(ix)), fy = Smooth(y - float(iy)), fz = Smooth(z - float(iz));
  float c[2][2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int d = 0; d < 2; ++d) c[a][b][d] = LatticeValue(ix + a, iy + b, iz + d);
  auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
  float x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx);
  float x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
  return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

float Fbm(float x, float y, float z) {
  float fSum = 0.0f, fAmp = 0.5f;
  for (int i = 0; i < 5; ++i) {
    fSum += fAmp * ValueNoise(x, y, z);
    x *= 2.03f, y *= 2.03f, z *= 2.03f;
    fAmp *= 0.5f;
  }
  return fSum;
}

}  // namespace

bool DecodeJpegFile(const std::string& path, SRgbImage& image, std::string& error) {
  FILE* pFile = std::fopen(path.c_str(), "rb");
  if (!pFile) {
    error = "cannot open " + path;
    return false;
  }
  jpeg_decompress_struct info;
  SJpegErrorTrap trap;
  info.err = jpeg_std_error(&trap.base);
  trap.base.error_exit = OnJpegError;
  if (setjmp(trap.jump)) {
    error = path + ": " + trap.szMessage;
    jpeg_destroy_decompress(&info);
    std::fclose(pFile);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, pFile);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_ISLOW;  // exact integer transform: the same pixels on every machine
  jpeg_start_decompress(&info);
  SRgbImage decoded(int(info.output_width), int(info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = decoded.At(0, int(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(pFile);
  image = std::move(decoded);
  return true;
}

SRgbImage MakeProceduralEarth(int nWidth, int nHeight) {
  const float kPi = 3.14159265f;
  SRgbImage image(nWidth, nHeight);
  for (int y = 0; y < nHeight; ++y) {
    float fLat = kPi * (0.5f - (float(y) + 0.5f) / float(nHeight));
    for (int x = 0; x < nWidth; ++x) {
      float fLon = 2.0f * kPi * ((float(x) + 0.5f) / float(nWidth) - 0.5f);
      float px = std::cos(fLat) * std::sin(fLon), py = std::sin(fLat), pz = std::cos(fLat) * std::cos(fLon);
      float fLand = Fbm(px * 2.2f + 11.0f, py * 2.2f + 5.0f, pz * 2.2f + 3.0f);
      float fDetail = Fbm(px * 9.0f, py * 9.0f, pz * 9.0f);
      uint8_t* p = image.At(x, y);
      if (std::fabs(fLat) > 1.22f + 0.1f * fDetail) {  // ice caps beyond ~70 degrees
        p[0] = p[1] = uint8_t(225 + 25 * fDetail), p[2] = 250;
      } else if (fLand < 0.5f) {  // ocean, darker where deep
        float fDepth = std::min(1.0f, (0.5f - fLand) * 6.0f);
        p[0] = uint8_t(12 + 10 * (1 - fDepth)), p[1] = uint8_t(30 + 40 * (1 - fDepth)), p[2] = uint8_t(90 + 40 * (1 - fDepth));
      } else {  // land: green lowlands, brown and dry highlands
        float fHigh = std::min(1.0f, (fLand - 0.5f) * 5.0f);
        p[0] = uint8_t(60 + 90 * fHigh * fDetail + 30 * fHigh);
        p[1] = uint8_t(95 + 40 * fDetail - 20 * fHigh);
        p[2] = uint8_t(40 + 30 * fHigh);
      }
    }
  }
  return image;
}

}  // namespace media
