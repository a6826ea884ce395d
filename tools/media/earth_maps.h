// earth_maps.h - the Earth's colour texture.
//
// In: the NASA Visible Earth image (equirectangular, north at the top, longitude -180 at the left)
// when it is installed, otherwise nothing. Out: the diffuse texture at the size the globe uses
// (earth_relief.h derives the normal map and the water mask from it).
#pragma once

#include <string>

#include "media_image.h"

namespace media {

// Size of the textures the builder writes: the source is 2048 x 1024; half of that is sharper
// than the globe's ~500-pixel diameter on screen needs and keeps every rebuild's reload quick.
constexpr int kEarthTextureWidth = 1024;
constexpr int kEarthTextureHeight = 512;

// Decodes a baseline or progressive JPEG file into RGB. Returns false with `error` set on failure.
bool DecodeJpegFile(const std::string& path, SRgbImage& image, std::string& error);

// A planet of noise-made continents, oceans and ice caps, for machines without the NASA image.
SRgbImage MakeProceduralEarth(int nWidth, int nHeight);

}  // namespace media
