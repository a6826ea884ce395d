// Texture files written by another tool: ImageMagick's `convert` turns one raw picture into each
// format and variant, and the readers must give back the picture's texels (exactly for lossless
// formats, within a small tolerance for JPEG and DXT). Skipped where `convert` is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image_file.h"
#include "texel_format.h"
#include "texture_file_builders.h"

using namespace d3dx_tex;
using namespace texture_files;

namespace {

bool HaveConvert() {
  static const bool bHave = std::system("convert -version > /dev/null 2>&1") == 0;
  return bHave;
}

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "d3dx9_tex_im_" + std::to_string(::getpid()) + "_" + name;
}

// Writes `argb` (top-down, width x height) as raw RGBA and converts it with `arguments`
// (output options and file name, which may carry an ImageMagick format prefix like PNG8:).
Bytes Convert(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height,
              const std::string& options, const std::string& outputName) {
  Bytes raw;
  for (uint32_t c : argb) PutU8(raw, (c >> 16) & 0xFF), PutU8(raw, (c >> 8) & 0xFF), PutU8(raw, c & 0xFF), PutU8(raw, c >> 24);
  const std::string input = TempPath("input.rgba");
  EXPECT_TRUE(WriteFile(input, raw));
  std::string output = TempPath(outputName);
  std::string prefix;
  if (const size_t colon = outputName.find(':'); colon != std::string::npos) {
    prefix = outputName.substr(0, colon + 1);
    output = TempPath(outputName.substr(colon + 1));
  }
  const std::string command = "convert -size " + std::to_string(width) + "x" +
                              std::to_string(height) + " -depth 8 rgba:" + input + " " +
                              options + " " + prefix + output + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Bytes bytes = ReadFile(output);
  std::remove(output.c_str());
  std::remove(input.c_str());
  return bytes;
}

// 4 x 3 with distinct colours and several alpha values.
const std::vector<uint32_t> kPicture = {
    0xFF123456, 0x80FF0000, 0x0000FF00, 0xFF0000FF, 0xFF808080, 0x40FEDCBA,
    0xFF0A1428, 0xFFFFFFFF, 0xFF000000, 0xC04080C0, 0xFFAA55AA, 0x20102030};
const std::vector<uint32_t> kGreyPicture = {
    0xFF000000, 0xFF101010, 0xFF202020, 0xFF404040, 0xFF606060, 0xFF808080,
    0xFF9A9A9A, 0xFFB0B0B0, 0xFFC8C8C8, 0xFFE0E0E0, 0xFFF0F0F0, 0xFFFFFFFF};

std::vector<uint32_t> Opaque(std::vector<uint32_t> argb) {
  for (uint32_t& c : argb) c |= 0xFF000000;
  return argb;
}

int LargestChannelError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int nWorst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      nWorst = std::max(nWorst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  return nWorst;
}

struct ConvertCase {
  const char* options;
  const char* output;
  FileFormat fileFormat;
  TexelFormat format;
  bool grey;        // the picture is kGreyPicture
  bool keepsAlpha;  // otherwise texels are compared opaque
  int tolerance;    // largest channel error allowed
};

TEST(ImageMagickFiles, EveryFormatAndVariantGivesBackThePicture) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const ConvertCase cases[] = {
      {"", "PNG32:rgba.png", FileFormat::Png, TexelFormat::A8R8G8B8, false, true, 0},
      {"-alpha off", "PNG24:rgb.png", FileFormat::Png, TexelFormat::X8R8G8B8, false, false, 0},
      {"", "PNG64:rgba16.png", FileFormat::Png, TexelFormat::A8R8G8B8, false, true, 0},
      {"-alpha off", "PNG8:palette.png", FileFormat::Png, TexelFormat::X8R8G8B8, false, false, 0},
      {"-alpha off -type Grayscale", "PNG:grey.png", FileFormat::Png, TexelFormat::L8, true, false, 0},
      {"-alpha off", "BMP3:rgb.bmp", FileFormat::Bmp, TexelFormat::X8R8G8B8, false, false, 0},
      {"", "BMP:rgba.bmp", FileFormat::Bmp, TexelFormat::A8R8G8B8, false, true, 0},
      {"-alpha off -type Palette", "BMP3:palette.bmp", FileFormat::Bmp, TexelFormat::X8R8G8B8, false, false, 0},
      {"-alpha off -type Palette -compress RLE", "BMP3:rle8.bmp", FileFormat::Bmp, TexelFormat::X8R8G8B8, false, false, 0},
      // ImageMagick 6.9 marks its TGA files bottom-up while writing the top row first, unless
      // told the origin, so every TGA case names it.
      {"-orient TopLeft", "raw.tga", FileFormat::Tga, TexelFormat::A8R8G8B8, false, true, 0},
      {"-orient TopLeft -compress RLE", "rle.tga", FileFormat::Tga, TexelFormat::A8R8G8B8, false, true, 0},
      {"-orient TopLeft -alpha off", "rgb.tga", FileFormat::Tga, TexelFormat::X8R8G8B8, false, false, 0},
      {"-orient TopLeft -alpha off -type Palette", "palette.tga", FileFormat::Tga, TexelFormat::X8R8G8B8, false, false, 0},
      {"-orient TopLeft -alpha off -type Grayscale", "grey.tga", FileFormat::Tga, TexelFormat::L8, true, false, 0},
      {"-orient TopLeft -alpha off -type Grayscale -compress RLE", "greyrle.tga", FileFormat::Tga, TexelFormat::L8, true, false, 0},
      {"-define dds:compression=none", "rgba.dds", FileFormat::Dds, TexelFormat::A8R8G8B8, false, true, 0},
      {"-alpha off -define dds:compression=none", "rgb.dds", FileFormat::Dds, TexelFormat::X8R8G8B8, false, false, 0},
      {"-quality 100 -sampling-factor 1x1", "rgb.jpg", FileFormat::Jpeg, TexelFormat::X8R8G8B8, false, false, 8},
      {"-quality 100 -type Grayscale", "grey.jpg", FileFormat::Jpeg, TexelFormat::L8, true, false, 3},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.output);
    const std::vector<uint32_t>& picture = c.grey ? kGreyPicture : kPicture;
    const Bytes file = Convert(picture, 4, 3, c.options, c.output);
    ASSERT_FALSE(file.empty());
    Image image;
    DecodeResult result = DecodeImage(file.data(), file.size(), &image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.info.fileFormat, c.fileFormat);
    EXPECT_EQ(image.info.format, c.format);
    EXPECT_EQ(image.info.width, 4u);
    EXPECT_EQ(image.info.height, 3u);
    const std::vector<uint32_t> texels = UnpackToArgb(image.info.format, image.levels[0]);
    const std::vector<uint32_t> expected = c.keepsAlpha ? picture : Opaque(picture);
    if (c.tolerance == 0)
      EXPECT_EQ(texels, expected);
    else
      EXPECT_LE(LargestChannelError(texels, expected), c.tolerance);
  }
}

TEST(ImageMagickFiles, CompressedDdsWithMipLevels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  // Two colours per 4 x 4 block, which DXT stores exactly (both are 5:6:5 end points).
  std::vector<uint32_t> picture(8 * 8);
  for (uint32_t i = 0; i < picture.size(); ++i) picture[i] = (i % 8 < 4) ? 0xFFFF0000 : 0xFF0000FF;
  for (const char* compression : {"dxt1", "dxt5"}) {
    SCOPED_TRACE(compression);
    const Bytes file = Convert(picture, 8, 8,
                               std::string(compression[3] == '1' ? "-alpha off" : "-alpha on") +
                                   " -define dds:mipmaps=3 -define dds:compression=" + compression,
                               std::string(compression) + ".dds");
    Image image;
    DecodeResult result = DecodeImage(file.data(), file.size(), &image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.info.format, compression[3] == '1' ? TexelFormat::DXT1 : TexelFormat::DXT5);
    EXPECT_EQ(image.info.mipLevels, 4u);
    EXPECT_EQ(UnpackToArgb(image.info.format, image.levels[0]), picture);
    EXPECT_EQ(image.Level(0, 3).width, 1u);
  }
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG marked as linear (gamma 1.0) still gives its stored values: textures such as normal maps
// hold data, not colours to be corrected.
TEST(ImageMagickFiles, PngGammaIsNotApplied) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  Bytes file = Convert(kPicture, 4, 3, "-alpha off", "PNG24:gamma.png");
  ASSERT_GT(file.size(), 33u);
  // A gAMA chunk of 100000 (gamma 1.0) right after the signature and IHDR (8 + 25 bytes), in
  // place of any colour-space chunk the tool wrote.
  Bytes chunk;
  for (uint32_t v : {4u, uint32_t('g' << 24 | 'A' << 16 | 'M' << 8 | 'A'), 100000u})
    for (int shift = 24; shift >= 0; shift -= 8) PutU8(chunk, v >> shift);
  const uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8) PutU8(chunk, crc >> shift);
  file.insert(file.begin() + 33, chunk.begin(), chunk.end());
  Image image;
  DecodeResult result = DecodeImage(file.data(), file.size(), &image);
  ASSERT_TRUE(result.Ok()) << result.reason;
  EXPECT_EQ(UnpackToArgb(image.info.format, image.levels[0]), Opaque(kPicture));
}

// Cut anywhere before the end of the image data (13 bytes from the end is inside the texels of
// the uncompressed formats and inside the last data chunk of PNG and JPEG).
TEST(ImageMagickFiles, TruncatedFilesOfEveryFormatFail) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  for (const char* output : {"PNG32:t.png", "BMP:t.bmp", "t.tga", "t.dds", "t.jpg"}) {
    const Bytes file = Convert(kPicture, 4, 3, "", output);
    ASSERT_GT(file.size(), 20u);
    for (size_t length : {size_t{0}, size_t{1}, size_t{8}, file.size() / 2, file.size() - 13}) {
      SCOPED_TRACE(std::string(output) + " cut to " + std::to_string(length));
      Image image;
      image.info.width = 777;
      EXPECT_FALSE(DecodeImage(file.data(), length, &image).Ok());
      EXPECT_EQ(image.info.width, 777u);
    }
  }
}

}  // namespace
