// media_main.cpp - the media builder's command line: writes the demo's mesh and textures.
//
// In: the output folder, and optionally the Earth image to start from (default: the one Debian's
// xplanet-images installs; "none" forces the procedural planet). Out: earth.x, earth.tga,
// earth_normal.tga and LobbyCube.dds in that folder; exit code 0, or 1 with a message on stderr.
#include <cstdio>
#include <string>

#include "earth_maps.h"
#include "earth_relief.h"
#include "globe_mesh.h"
#include "lobby_cube.h"
#include "media_image.h"

namespace {

constexpr const char* kDefaultEarthImage = "/usr/share/xplanet/images/earth.jpg";
constexpr const char* kEarthTextureName = "earth.tga";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessaloon_media: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tessaloon_media OUTPUT_DIR [EARTH_IMAGE.jpg | none]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  const std::string earthPath = argc == 3 ? argv[2] : kDefaultEarthImage;

  media::SRgbImage earth;
  std::string error;
  bool bNasa = earthPath != "none" && media::DecodeJpegFile(earthPath, earth, error);
  if (bNasa) {
    while (earth.nWidth >= 2 * media::kEarthTextureWidth && earth.nHeight >= 2 * media::kEarthTextureHeight)
      earth = media::HalveImage(earth);
  } else {
    if (earthPath != "none") std::fprintf(stderr, "tessaloon_media: %s; making a procedural planet\n", error.c_str());
    earth = media::MakeProceduralEarth(media::kEarthTextureWidth, media::kEarthTextureHeight);
  }
  media::SFloatImage land = media::MakeLandMask(earth);
  media::SRgbaTextureImage normals = media::MakeNormalMap(media::MakeHeightField(earth, land), land);

  media::SRgbImage faces[6];
  media::MakeLobbyCube(media::kLobbyFaceSize, faces);

  std::string mesh = media::MakeGlobeXFile(media::SGlobeShape{}, kEarthTextureName);
  if (!media::WriteFileAtomically(outDir + "/earth.x", std::vector<uint8_t>(mesh.begin(), mesh.end()), error) ||
      !media::WriteFileAtomically(outDir + "/" + kEarthTextureName, media::EncodeTga24(earth), error) ||
      !media::WriteFileAtomically(outDir + "/earth_normal.tga", media::EncodeTga32(normals), error) ||
      !media::WriteFileAtomically(outDir + "/LobbyCube.dds", media::EncodeDdsCube(faces), error))
    return Fail(error);
  return 0;
}
