// icon_main.cpp - the icon builder's command line: writes the program's icon into an icon theme.
//
// In: the theme folder (laid out like share/icons/hicolor), the icon's name, and the sizes to
// draw. The Earth image is the one the media builder starts from, or its procedural planet where
// that is not installed. Out: THEME/NxN/apps/NAME.png for every size; exit code 0, or 1 with a
// message on stderr, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../media/earth_maps.h"
#include "globe_icon.h"

namespace {

constexpr const char* kEarthImage = "/usr/share/xplanet/images/earth.jpg";
constexpr int kLargestSize = 1024;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tessaloon_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tessaloon_icon THEME_DIR NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path theme = argv[1];
  const std::string name = argv[2];

  media::SRgbImage earth;
  std::string error;
  if (!media::DecodeJpegFile(kEarthImage, earth, error))
    earth = media::MakeProceduralEarth(media::kEarthTextureWidth, media::kEarthTextureHeight);

  for (int i = 3; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    if (size < 1 || size > kLargestSize) {
      std::fprintf(stderr, "tessaloon_icon: a size must be from 1 to %d, not \"%s\"\n",
                   kLargestSize, argv[i]);
      return 2;
    }
    std::string dim = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::path folder = theme / dim / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Fail("cannot create " + folder.string() + ": " + ec.message());
    std::vector<uint8_t> png;
    if (!media::EncodePngRgba(media::RenderGlobeIcon(earth, size), png, error) ||
        !media::WriteFileAtomically((folder / (name + ".png")).string(), png, error))
      return Fail(error);
  }
  return 0;
}
