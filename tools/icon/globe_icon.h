// globe_icon.h - the program's icon: a small lit globe wearing the Earth texture.
//
// In: the Earth's colour texture (equirectangular, as the media builder makes it). Out: square
// RGBA images with a transparent background, and their PNG encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../media/media_image.h"

namespace media {

// 8-bit RGBA pixels, straight (not premultiplied) alpha, rows from the top down.
struct SRgbaImage {
  int nSize = 0;  // width and height
  std::vector<uint8_t> vPixels;  // nSize * nSize * 4
};

// The globe seen slightly from the north with Africa and Europe facing the viewer, lit from the
// upper left, its edge anti-aliased. Deterministic for a given texture and size.
SRgbaImage RenderGlobeIcon(const SRgbImage& earth, int nSize);

// A PNG file (8-bit RGBA, no interlacing) of the image. Returns false with `error` set when the
// encoder fails.
bool EncodePngRgba(const SRgbaImage& image, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace media
