// srgb.h - the sRGB transfer curve, for D3DSAMP_SRGBTEXTURE (texels read as sRGB, turned linear)
// and D3DRS_SRGBWRITEENABLE (linear pixel colours stored as sRGB).
//
// In: `count` values in [0, 1]. Out: the same values through the curve, in place. Texture reads
// convert the filtered value; writes convert the pixel's colour before blending, as Direct3D 9
// hardware does (blending then happens on the stored sRGB values). Alpha is never converted.
#pragma once

namespace d3d9sw {

void SrgbToLinear(float* values, int count);
void LinearToSrgb(float* values, int count);

}  // namespace d3d9sw
