// lobby_cube.h - the procedural hotel lobby that the globe reflects.
//
// In: a face size. Out: the six faces of a cube map (+X, -X, +Y, -Y, +Z, -Z), each texel the
// colour seen from the room's centre along the direction Direct3D's cube addressing assigns to it.
#pragma once

#include "media_image.h"

namespace media {

// Texels per face side: the reflection is seen minified on a globe ~500 pixels wide, so 256
// gives crisp window and lamp edges without a large file.
constexpr int kLobbyFaceSize = 256;

// The room: a floor of marble tiles, a ceiling with round lamps, four walls of different colours
// with windows, doors and a painting, a dark wooden wainscot and a cornice.
void MakeLobbyCube(int nFaceSize, SRgbImage (&faces)[6]);

}  // namespace media
