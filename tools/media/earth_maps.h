// earth_maps.h - the Earth's colour texture and its normal map.
//
// In: the NASA Visible Earth image (equirectangular, north at the top, longitude -180 at the left)
// when it is installed, otherwise nothing. Out: the diffuse texture at the size the globe uses, a
// height field that lifts the continents above the oceans, and a tangent-space normal map from it.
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

// Heights in [0, 1]: oceans 0, land from 0.6 up, blurred across the coasts so that the
// continents rise in a slope the normal map can show.
SFloatImage MakeHeightField(const SRgbImage& earth);

// Tangent-space normals from the height field, encoded as colour = normal * 0.5 + 0.5: red along
// growing u (east), green along growing v (south), blue out of the surface.
SRgbImage MakeNormalMap(const SFloatImage& heights);

}  // namespace media
