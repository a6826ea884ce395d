// lobby_cube.h - the procedural hotel lobby that the globe reflects.
//
// In: a face size. Out: the six faces of a cube map (+X, -X, +Y, -Y, +Z, -Z), each texel the
// colour seen from the room's centre along the direction Direct3D's cube addressing assigns to it.
#pragma once

#include "media_image.h"

namespace media {

// Texels per face side: the reflection is seen minified on a globe ~500 pixels wide; 256 keeps
// the soft gradients free of banding without a large file.
constexpr int kLobbyFaceSize = 256;

// The room, soft and light so that the oceans mirror it as a calm sheen: a pale stone floor, a
// luminous ceiling, four light walls of slightly different hues with a skirting and a frieze,
// tall windows with blurred edges on the two walls towards the light and the viewer, and light
// oak doors opposite the windows.
void MakeLobbyCube(int nFaceSize, SRgbImage (&faces)[6]);

}  // namespace media
