// earth_relief.h - what the globe's pixel shader knows of the Earth's surface: which texels are
// water, and a tangent-space normal map of gentle terrain.
//
// In: the Earth's colour texture (earth_maps.h). Out: one RGBA image of the same size: the normal
// in RGB, the water mask in alpha (255 open water, 0 land), which the shader uses to keep the
// reflection on the oceans and off the land.
#pragma once

#include "media_image.h"

namespace media {

// 1 where the colour is land (vegetation, desert, rock, ice), 0 where it is water.
SFloatImage MakeLandMask(const SRgbImage& earth);

// Heights in [0, 1], 0 on the water. Land rises smoothly inland from each coast (the rise lies on
// the land side, so the sea stays flat up to the shore), and its height follows the ground's
// brightness a little (desert, rock and ice stand above forest), blurred so that it reads as
// rolling terrain rather than as the image's texture.
SFloatImage MakeHeightField(const SRgbImage& earth, const SFloatImage& land);

// Tangent-space normals from the height field, encoded as colour = normal * 0.5 + 0.5: red along
// growing u (east), green along growing v (south), blue out of the surface. Alpha is the water
// mask, softened across the coast by one texel so that the reflection fades in instead of
// stepping.
SRgbaTextureImage MakeNormalMap(const SFloatImage& heights, const SFloatImage& land);

}  // namespace media
