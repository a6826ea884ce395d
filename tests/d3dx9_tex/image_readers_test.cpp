// Tests of the device-independent texture-file layer: every reader on small files of each
// variant, written here byte by byte, with the decoded texels checked; failures on truncated,
// corrupt and absurdly large files, with the output left untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_file.h"
#include "image_readers.h"
#include "mip_chain.h"
#include "texel_format.h"
#include "texture_file_builders.h"

using namespace d3dx_tex;
using namespace texture_files;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kClear = 0x00FFFFFF;

// 4 x 3, top-down, with runs for the run-length coder and both alpha values. Every channel is 0
// or 255, which every format stores exactly.
const std::vector<uint32_t> kPicture = {kRed,   kRed,  kRed,   kGreen,  //
                                        kBlue,  kBlue, kWhite, kBlack,  //
                                        kClear, kRed,  kGreen, kGreen};
constexpr uint32_t kPictureWidth = 4, kPictureHeight = 3;

// The picture as a format without alpha shows it.
std::vector<uint32_t> Opaque(std::vector<uint32_t> argb) {
  for (uint32_t& c : argb) c |= 0xFF000000;
  return argb;
}

Image Decode(const Bytes& bytes) {
  Image image;
  DecodeResult result = DecodeImage(bytes.data(), bytes.size(), &image);
  EXPECT_TRUE(result.Ok()) << result.reason;
  return image;
}

std::vector<uint32_t> Texels(const Image& image, uint32_t face = 0, uint32_t level = 0) {
  return UnpackToArgb(image.info.format, image.Level(face, level));
}

// ---- DDS ----------------------------------------------------------------------------------

struct DdsCase {
  const char* name;
  DdsLayout layout;
  TexelFormat expected;
  bool keepsAlpha;
};

TEST(DdsReader, UncompressedLayoutsDecodeToTheirDeviceFormat) {
  const DdsCase cases[] = {
      {"A8R8G8B8", kDdsA8R8G8B8, TexelFormat::A8R8G8B8, true},
      {"X8R8G8B8", kDdsX8R8G8B8, TexelFormat::X8R8G8B8, false},
      {"R8G8B8", kDdsR8G8B8, TexelFormat::X8R8G8B8, false},
      {"A8B8G8R8", kDdsA8B8G8R8, TexelFormat::A8R8G8B8, true},
      {"R5G6B5", kDdsR5G6B5, TexelFormat::R5G6B5, false},
      {"A1R5G5B5", kDdsA1R5G5B5, TexelFormat::A1R5G5B5, true},
      {"X1R5G5B5", kDdsX1R5G5B5, TexelFormat::X1R5G5B5, false},
      {"A4R4G4B4", kDdsA4R4G4B4, TexelFormat::A4R4G4B4, true},
      {"X4R4G4B4", kDdsX4R4G4B4, TexelFormat::X8R8G8B8, false},
  };
  for (const DdsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeDds(kPictureWidth, kPictureHeight, c.layout, {kPicture});
    const Image image = Decode(file);
    EXPECT_EQ(image.info.format, c.expected);
    EXPECT_EQ(image.info.fileFormat, FileFormat::Dds);
    ASSERT_EQ(image.levels.size(), 1u);
    EXPECT_EQ(Texels(image), c.keepsAlpha ? kPicture : Opaque(kPicture));
  }
}

TEST(DdsReader, GreyAndAlphaLayouts) {
  const std::vector<uint32_t> grey = {0xFF000000, 0x80404040, 0x00FFFFFF, 0xFFC0C0C0};
  struct GreyCase {
    const char* name;
    DdsLayout layout;
    TexelFormat expected;
    std::vector<uint32_t> texels;
  } cases[] = {
      {"L8", kDdsL8, TexelFormat::L8, Opaque(grey)},
      {"A8L8", kDdsA8L8, TexelFormat::A8L8, grey},
      {"L16", kDdsL16, TexelFormat::L8, Opaque(grey)},
      {"A8", kDdsA8, TexelFormat::A8, {0xFF000000, 0x80000000, 0x00000000, 0xFF000000}},
  };
  for (const GreyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = Decode(MakeDds(2, 2, c.layout, {grey}));
    EXPECT_EQ(image.info.format, c.expected);
    EXPECT_EQ(Texels(image), c.texels);
  }
}

TEST(DdsReader, ExactLayoutsAreCopiedByteForByte) {
  const Bytes file = MakeDds(kPictureWidth, kPictureHeight, kDdsR5G6B5, {kPicture});
  const Image image = Decode(file);
  const Bytes data(file.begin() + 128, file.end());
  EXPECT_EQ(image.levels[0].bytes, data);
}

TEST(DdsReader, CompressedBlocksAreKeptAndDecodeToTheirColours) {
  // One DXT1 block: end points pure red (0xF800) and pure blue (0x001F), four-colour mode
  // because red > blue; the row indices 0, 1, 2, 3 pick red, blue, 2/3 red + 1/3 blue and
  // 1/3 red + 2/3 blue.
  Bytes block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  Bytes file = DdsHeader(4, 4, 1, DdsFourCC(FourCC('D', 'X', 'T', '1')));
  file.insert(file.end(), block.begin(), block.end());
  const Image image = Decode(file);
  EXPECT_EQ(image.info.format, TexelFormat::DXT1);
  EXPECT_EQ(image.levels[0].bytes, block);
  const std::vector<uint32_t> texels = Texels(image);
  const uint32_t row[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[i], row[i % 4]) << i;

  // DXT5: alpha end points 255 and 0 (eight-value mode) with every texel on index 1 (alpha 0),
  // then the same colour block.
  Bytes dxt5 = {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
  dxt5.insert(dxt5.end(), block.begin(), block.end());
  Bytes file5 = DdsHeader(4, 4, 1, DdsFourCC(FourCC('D', 'X', 'T', '5')));
  file5.insert(file5.end(), dxt5.begin(), dxt5.end());
  const Image image5 = Decode(file5);
  EXPECT_EQ(image5.info.format, TexelFormat::DXT5);
  EXPECT_EQ(Texels(image5)[0], 0x00FF0000u);
  EXPECT_EQ(Texels(image5)[1], 0x000000FFu);
}

TEST(DdsReader, MipChainsAndCubeFacesLandInTheirSlots) {
  // An 8 x 4 cube would be refused (faces must be square), so a 4 x 4 cube with 3 levels, and
  // every face and level filled with its own colour.
  std::vector<std::vector<uint32_t>> levels;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < 3; ++level) {
      const uint32_t size = 4u >> level;
      levels.push_back(std::vector<uint32_t>(size * size, 0xFF000000 | (face << 16) | level));
    }
  const Image image = Decode(MakeDds(4, 4, kDdsX8R8G8B8, levels, 3, kDdsCaps2Cube));
  EXPECT_EQ(image.info.faces, 6u);
  EXPECT_EQ(image.info.mipLevels, 3u);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < 3; ++level) {
      const ImageLevel& l = image.Level(face, level);
      EXPECT_EQ(l.width, 4u >> level);
      EXPECT_EQ(Texels(image, face, level)[0], 0xFF000000 | (face << 16) | level);
    }
}

TEST(DdsReader, BadFilesFailWithAReasonAndLeaveTheOutputAlone) {
  const Bytes good = MakeDds(4, 4, kDdsA8R8G8B8, {std::vector<uint32_t>(16, kRed)});
  const auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  const auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = good;
    for (int k = 0; k < 4; ++k) b[offset + k] = (value >> (8 * k)) & 0xFF;
    return b;
  };
  Bytes partialCube = DdsHeader(4, 4, 1, kDdsA8R8G8B8, 0x0600);  // +X and -X only
  partialCube.resize(partialCube.size() + 6 * 64);
  Bytes oblongCube = DdsHeader(8, 4, 1, kDdsA8R8G8B8, kDdsCaps2Cube);
  oblongCube.resize(oblongCube.size() + 6 * 128);
  struct BadCase {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"magic only", truncated(4)},
      {"header cut short", truncated(100)},
      {"texels cut short", truncated(good.size() - 1)},
      {"wrong header size", patched(4, 100)},
      {"zero width", patched(16, 0)},
      {"too wide", patched(16, kMaxImageDimension + 1)},
      {"huge, header only", DdsHeader(16384, 16384, 1, kDdsA8R8G8B8)},
      {"more mip levels than the size allows", DdsHeader(4, 4, 4, kDdsA8R8G8B8)},
      {"unknown FourCC", DdsHeader(4, 4, 1, DdsFourCC(FourCC('A', 'T', 'I', '2')))},
      {"odd bit count", DdsHeader(4, 4, 1, {0x40, 0, 12, 0xF00, 0xF0, 0xF, 0})},
      {"volume", DdsHeader(4, 4, 1, kDdsA8R8G8B8, 0x200000)},
      {"partial cube", partialCube},
      {"oblong cube", oblongCube},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    image.info.width = 777;
    DecodeResult result = DdsLoad(c.bytes.data(), c.bytes.size(), &image);
    EXPECT_FALSE(result.Ok());
    EXPECT_NE(result.reason, nullptr);
    EXPECT_EQ(image.info.width, 777u);
    EXPECT_TRUE(image.levels.empty());
  }
}

// Masks wider than the texel read the bits they cover within it; a mask that covers none of
// them is refused rather than read as a black picture.
TEST(DdsReader, MasksAreReadWithinTheTexelsBits) {
  const std::vector<uint32_t> grey = {0xFF000000, 0xFF404040, 0xFFFFFFFF, 0xFFC0C0C0};
  const std::vector<uint32_t> alphaGrey = {0xFF000000, 0x80404040, 0x00FFFFFF, 0xFFC0C0C0};
  struct WideCase {
    const char* name;
    DdsLayout stored;  // how the texels are written
    DdsLayout header;  // what the header claims
    TexelFormat expected;
    const std::vector<uint32_t>* texels;
  } cases[] = {
      {"L8 with a 16-bit mask", kDdsL8, {0x20000, 0, 8, 0xFFFF, 0, 0, 0}, TexelFormat::L8, &grey},
      {"L8 with a 32-bit mask", kDdsL8, {0x20000, 0, 8, 0xFFFFFFFF, 0, 0, 0}, TexelFormat::L8, &grey},
      {"A8L8 with alpha spilling over", kDdsA8L8, {0x20001, 0, 16, 0xFF, 0, 0, 0xFFFF00},
       TexelFormat::A8L8, &alphaGrey},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = DdsHeader(2, 2, 1, c.header);
    for (uint32_t texel : *c.texels) PutMasked(file, c.stored, texel);
    const Image image = Decode(file);
    EXPECT_EQ(image.info.format, c.expected);
    EXPECT_EQ(Texels(image), *c.texels);
  }
  const struct {
    const char* name;
    DdsLayout header;
  } refused[] = {
      {"8-bit luminance masked 0xFF000000", {0x20000, 0, 8, 0xFF000000, 0, 0, 0}},
      {"16-bit red masked 0xFF0000", {0x40, 0, 16, 0xFF0000, 0xF0, 0xF, 0}},
      {"8-bit alpha masked 0xFF00", {0x2, 0, 8, 0, 0, 0, 0xFF00}},
      {"24-bit with alpha masked 0xFF000000", {0x41, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
      {"mask with a hole", {0x40, 0, 16, 0xF0F0, 0xF00, 0xF, 0}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Bytes file = DdsHeader(2, 2, 1, c.header);
    file.resize(file.size() + 4 * 4, 0x5A);
    Image image;
    const DecodeResult result = DdsLoad(file.data(), file.size(), &image);
    EXPECT_FALSE(result.Ok());
    EXPECT_NE(result.reason, nullptr);
    EXPECT_TRUE(image.levels.empty());
  }
}

TEST(DdsReader, Dx10HeaderFormatsAndCubes) {
  struct Dx10Case {
    const char* name;
    uint32_t dxgi;
    DdsLayout stored;
    TexelFormat expected;
    bool keepsAlpha;
  } cases[] = {
      {"R8G8B8A8_UNORM", 28, kDdsA8B8G8R8, TexelFormat::A8R8G8B8, true},
      {"B8G8R8A8_UNORM", 87, kDdsA8R8G8B8, TexelFormat::A8R8G8B8, true},
      {"B8G8R8X8_UNORM", 88, kDdsX8R8G8B8, TexelFormat::X8R8G8B8, false},
      {"B5G6R5_UNORM", 85, kDdsR5G6B5, TexelFormat::R5G6B5, false},
      {"B5G5R5A1_UNORM", 86, kDdsA1R5G5B5, TexelFormat::A1R5G5B5, true},
      {"B4G4R4A4_UNORM", 115, kDdsA4R4G4B4, TexelFormat::A4R4G4B4, true},
  };
  for (const Dx10Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = DdsDx10Header(kPictureWidth, kPictureHeight, 1, c.dxgi);
    for (uint32_t texel : kPicture) PutMasked(file, c.stored, texel);
    const Image image = Decode(file);
    EXPECT_EQ(image.info.format, c.expected);
    EXPECT_EQ(Texels(image), c.keepsAlpha ? kPicture : Opaque(kPicture));
  }
  // BC1 and BC3 are DXT1 and DXT5: the block of the DXT test above, kept as it is.
  const Bytes block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  for (const auto& [dxgi, format] : {std::pair{71u, TexelFormat::DXT1}, {77u, TexelFormat::DXT5}}) {
    Bytes file = DdsDx10Header(4, 4, 1, dxgi);
    if (format == TexelFormat::DXT5) file.insert(file.end(), 8, 0xFF);  // opaque alpha block
    file.insert(file.end(), block.begin(), block.end());
    const Image image = Decode(file);
    EXPECT_EQ(image.info.format, format);
    EXPECT_EQ(Texels(image)[1], 0xFF0000FFu);
  }
  // A cube by the misc flag: six faces of two levels each, each its own colour.
  Bytes cube = DdsDx10Header(2, 2, 2, 87, true);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < 2; ++level)
      for (uint32_t i = 0; i < (level ? 1u : 4u); ++i)
        PutMasked(cube, kDdsA8R8G8B8, 0xFF000000 | (face << 16) | level);
  const Image image = Decode(cube);
  ASSERT_EQ(image.info.faces, 6u);
  for (uint32_t face = 0; face < 6; ++face)
    EXPECT_EQ(Texels(image, face, 1)[0], 0xFF000001 | (face << 16));

  // Headers followed by enough zeros for any of the formats, so that only the header is wrong.
  const auto padded = [](Bytes b) {
    b.resize(b.size() + 1024, 0);
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {
      {"R16G16B16A16_FLOAT", padded(DdsDx10Header(2, 2, 1, 10))},
      {"R32G32B32A32_FLOAT", padded(DdsDx10Header(2, 2, 1, 2))},
      {"BC1 sRGB", padded(DdsDx10Header(4, 4, 1, 72))},
      {"texture array", padded(DdsDx10Header(2, 2, 1, 87, false, 3, 2))},
      {"volume", padded(DdsDx10Header(2, 2, 1, 87, false, 4))},
      {"extension cut short", Bytes(cube.begin(), cube.begin() + 140)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Bytes& file = c.bytes;
    Image image;
    const DecodeResult result = DdsLoad(file.data(), file.size(), &image);
    EXPECT_FALSE(result.Ok());
    EXPECT_NE(result.reason, nullptr);
    EXPECT_TRUE(image.levels.empty());
  }
}

// ---- TGA ----------------------------------------------------------------------------------

struct TgaCase {
  const char* name;
  TgaOptions options;
  TexelFormat expected;
  bool keepsAlpha;
};

TEST(TgaReader, EveryTypeDepthAndCodingDecodesToThePicture) {
  const TgaCase cases[] = {
      {"true-colour 32", {.imageType = 2, .pixelBits = 32}, TexelFormat::A8R8G8B8, true},
      {"true-colour 32, no alpha bits", {.imageType = 2, .pixelBits = 32, .alphaBits = 0},
       TexelFormat::X8R8G8B8, false},
      {"true-colour 24", {.imageType = 2, .pixelBits = 24, .alphaBits = 0}, TexelFormat::X8R8G8B8,
       false},
      {"true-colour 16", {.imageType = 2, .pixelBits = 16, .alphaBits = 1}, TexelFormat::A1R5G5B5,
       true},
      {"true-colour 15", {.imageType = 2, .pixelBits = 15, .alphaBits = 0}, TexelFormat::X1R5G5B5,
       false},
      {"mapped, 24-bit map", {.imageType = 1, .pixelBits = 8, .mapEntryBits = 24, .alphaBits = 0},
       TexelFormat::X8R8G8B8, false},
      {"mapped, 32-bit map, 16-bit index from 5",
       {.imageType = 1, .pixelBits = 16, .mapEntryBits = 32, .mapFirst = 5},
       TexelFormat::A8R8G8B8, true},
      {"mapped, 16-bit map", {.imageType = 1, .pixelBits = 8, .mapEntryBits = 16, .alphaBits = 1},
       TexelFormat::A8R8G8B8, true},
      {"with identification field", {.imageType = 2, .pixelBits = 32, .id = "made by a test"},
       TexelFormat::A8R8G8B8, true},
  };
  for (const TgaCase& c : cases)
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rle ? ", run-length" : ", raw"));
      TgaOptions o = c.options;
      if (rle) o.imageType |= 8;
      const Image image = Decode(MakeTga(kPictureWidth, kPictureHeight, kPicture, o));
      EXPECT_EQ(image.info.format, c.expected);
      EXPECT_EQ(image.info.fileFormat, FileFormat::Tga);
      EXPECT_EQ(Texels(image), c.keepsAlpha ? kPicture : Opaque(kPicture));
    }
}

TEST(TgaReader, EveryOriginGivesTheSamePicture) {
  for (bool topDown : {false, true})
    for (bool rightToLeft : {false, true})
      for (uint8_t type : {2, 10}) {
        SCOPED_TRACE(testing::Message() << "top-down " << topDown << ", right-to-left "
                                        << rightToLeft << ", type " << int(type));
        TgaOptions o{.imageType = type, .pixelBits = 32, .topDown = topDown,
                     .rightToLeft = rightToLeft};
        EXPECT_EQ(Texels(Decode(MakeTga(kPictureWidth, kPictureHeight, kPicture, o))), kPicture);
      }
}

TEST(TgaReader, GreyImages) {
  const std::vector<uint32_t> grey = {0xFF000000, 0x80404040, 0x00FFFFFF, 0xFFC0C0C0,
                                      0xFFC0C0C0, 0xFFC0C0C0};
  for (uint8_t type : {3, 11}) {
    SCOPED_TRACE(int(type));
    const Image l8 = Decode(MakeTga(3, 2, grey, {.imageType = type, .pixelBits = 8}));
    EXPECT_EQ(l8.info.format, TexelFormat::L8);
    EXPECT_EQ(Texels(l8), Opaque(grey));
    const Image a8l8 = Decode(MakeTga(3, 2, grey, {.imageType = type, .pixelBits = 16}));
    EXPECT_EQ(a8l8.info.format, TexelFormat::A8L8);
    EXPECT_EQ(Texels(a8l8), grey);
  }
}

TEST(TgaReader, BadFilesFailWithAReasonAndLeaveTheOutputAlone) {
  const Bytes raw = MakeTga(kPictureWidth, kPictureHeight, kPicture, {.imageType = 2});
  const Bytes rle = MakeTga(kPictureWidth, kPictureHeight, kPicture, {.imageType = 10});
  Bytes mapped = MakeTga(kPictureWidth, kPictureHeight, kPicture,
                         {.imageType = 1, .pixelBits = 8, .mapEntryBits = 24});
  mapped.back() = 200;  // an index past the five-entry map
  Bytes huge = MakeTga(1, 1, {kRed}, {.imageType = 10});
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535 from a 23-byte file
  Bytes badType = raw;
  badType[2] = 4;
  Bytes badDepth = raw;
  badDepth[16] = 12;
  struct BadCase {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"header cut short", Bytes(raw.begin(), raw.begin() + 10)},
      {"raw texels cut short", Bytes(raw.begin(), raw.end() - 1)},
      {"run-length texels cut short", Bytes(rle.begin(), rle.end() - 1)},
      {"colour index outside the map", mapped},
      {"huge", huge},
      {"unknown image type", badType},
      {"unsupported depth", badDepth},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    image.info.width = 777;
    DecodeResult result = TgaLoad(c.bytes.data(), c.bytes.size(), &image);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(image.info.width, 777u);
  }
}

// ---- BMP, run-length coded (the other codings: bmp_reader_test.cpp) -------------------------

// A bitmap with a 40-byte info header, a palette of red, green, blue, white and the given coded
// texel data.
Bytes MakeRunLengthBmp(int32_t width, int32_t height, uint32_t bits, const Bytes& data) {
  const uint32_t kPaletteBytes = 4 * 4;
  Bytes b = {'B', 'M'};
  PutU32(b, 14 + 40 + kPaletteBytes + static_cast<uint32_t>(data.size()));
  PutU32(b, 0);
  PutU32(b, 14 + 40 + kPaletteBytes);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU16(b, 1);
  PutU16(b, bits);
  PutU32(b, bits == 8 ? 1 : 2);  // RLE8 or RLE4
  PutU32(b, static_cast<uint32_t>(data.size()));
  PutU32(b, 0), PutU32(b, 0);
  PutU32(b, 4), PutU32(b, 0);  // four colours used
  for (uint32_t c : {kRed, kGreen, kBlue, kWhite}) PutU32(b, c & 0x00FFFFFF);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(BmpReader, RunLengthCodesRunsLiteralsDeltasAndEnds) {
  // 4 x 3, bottom row first. RLE8: row 0 a run of 4 blue; row 1 a literal red green blue white
  // (n = 4, already even); row 2 a delta of 2 then a run of 2 green, then end of bitmap, leaving
  // the first two texels of the top row at palette entry 0 (red).
  const Bytes rle8 = {4, 2, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1};
  // RLE4: row 0 a run of 4 alternating blue, white; row 1 a literal of 3 (red green blue) padded
  // to 16 bits, then a run of 1 white; row 2 a run of 4 green.
  const Bytes rle4 = {4, 0x23, 0, 0, 0, 3, 0x01, 0x20, 1, 0x30, 0, 0, 4, 0x11, 0, 1};
  const std::vector<uint32_t> expected8 = {kRed, kRed, kGreen, kGreen,     //
                                           kRed, kGreen, kBlue, kWhite,    //
                                           kBlue, kBlue, kBlue, kBlue};
  const std::vector<uint32_t> expected4 = {kGreen, kGreen, kGreen, kGreen,  //
                                           kRed, kGreen, kBlue, kWhite,     //
                                           kBlue, kWhite, kBlue, kWhite};
  EXPECT_EQ(Texels(Decode(MakeRunLengthBmp(4, 3, 8, rle8))), expected8);
  EXPECT_EQ(Texels(Decode(MakeRunLengthBmp(4, 3, 4, rle4))), expected4);
  // Indices past the four-entry palette read opaque black; texels no code reaches, entry 0.
  const std::vector<uint32_t> pastPalette = {kRed, kRed, kRed, kRed,  //
                                             kRed, kRed, kRed, kRed,  //
                                             kBlack, kBlack, kBlack, kBlack};
  EXPECT_EQ(Texels(Decode(MakeRunLengthBmp(4, 3, 8, {4, 9, 0, 1}))), pastPalette);

  const struct {
    const char* name;
    Bytes bytes;
  } bad[] = {
      {"codes cut short", MakeRunLengthBmp(4, 3, 8, Bytes(rle8.begin(), rle8.begin() + 7))},
      {"top-down", MakeRunLengthBmp(4, -3, 8, rle8)},
      {"huge", MakeRunLengthBmp(60000, 60000, 8, rle8)},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    Image image;
    image.info.width = 777;
    EXPECT_FALSE(BmpLoad(c.bytes.data(), c.bytes.size(), &image).Ok());
    EXPECT_EQ(image.info.width, 777u);
  }
}

// ---- Format detection ------------------------------------------------------------------------

TEST(ImageFile, DetectsEachFormatAndRefusesUnknownBytes) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  Bytes bmp = {'B', 'M'};
  bmp.resize(14, 0);
  PutU32(bmp, 40);
  const struct {
    Bytes bytes;
    FileFormat format;
  } known[] = {{MakeDds(1, 1, kDdsL8, {{kRed}}), FileFormat::Dds},
               {png, FileFormat::Png},
               {jpeg, FileFormat::Jpeg},
               {bmp, FileFormat::Bmp},
               {MakeTga(1, 1, {kRed}, {}), FileFormat::Tga}};
  for (const auto& k : known) {
    FileFormat format{};
    EXPECT_TRUE(DetectFileFormat(k.bytes.data(), k.bytes.size(), &format));
    EXPECT_EQ(format, k.format);
  }
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!',
                      '!', '!', '!', '!', '!', '!', '!', '!'};
  FileFormat format{};
  EXPECT_FALSE(DetectFileFormat(text.data(), text.size(), &format));
  EXPECT_FALSE(DetectFileFormat(nullptr, 0, &format));
  Image image;
  EXPECT_FALSE(DecodeImage(text.data(), text.size(), &image).Ok());
}

TEST(ImageFile, MissingOrEmptyNamesFail) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(ReadWholeFile(nullptr, &bytes).Ok());
  EXPECT_FALSE(ReadWholeFile("", &bytes).Ok());
  EXPECT_FALSE(ReadWholeFile("/nonexistent/dir/file.tga", &bytes).Ok());
  EXPECT_FALSE(ReadWholeFile(testing::TempDir().c_str(), &bytes).Ok());  // a directory
  EXPECT_EQ(bytes.size(), 3u);
}

// ---- Mip levels and conversion -----------------------------------------------------------------

TEST(MipChain, BoxFilterAveragesTwoByTwoBlocksWithRounding) {
  // 4 x 2 grey ramp in the blue channel; alpha 0xFF.
  const std::vector<uint32_t> level = {0xFF000000, 0xFF000002, 0xFF000010, 0xFF000011,
                                       0xFF000001, 0xFF000002, 0xFF000020, 0xFF000021};
  EXPECT_EQ(BoxFilterHalf(level, 4, 2), (std::vector<uint32_t>{0xFF000001, 0xFF000019}));
  // Odd sizes keep at least one texel and repeat the last column or row.
  EXPECT_EQ(BoxFilterHalf({0xFF000010}, 1, 1), (std::vector<uint32_t>{0xFF000010}));
  EXPECT_EQ(BoxFilterHalf({0xFF000000, 0xFF000004, 0xFF000008}, 3, 1),
            (std::vector<uint32_t>{0xFF000002}));
}

TEST(MipChain, FullChainsForEveryShape) {
  EXPECT_EQ(FullMipChainLength(1, 1), 1u);
  EXPECT_EQ(FullMipChainLength(256, 256), 9u);
  EXPECT_EQ(FullMipChainLength(2048, 1024), 12u);
  EXPECT_EQ(FullMipChainLength(5, 3), 3u);

  Image image = Decode(MakeDds(5, 3, kDdsA8R8G8B8, {std::vector<uint32_t>(15, kRed)}));
  SetMipLevels(&image, 3);
  ASSERT_EQ(image.levels.size(), 3u);
  EXPECT_EQ(image.Level(0, 1).width, 2u);
  EXPECT_EQ(image.Level(0, 1).height, 1u);
  EXPECT_EQ(image.Level(0, 2).width, 1u);
  EXPECT_EQ(Texels(image, 0, 2), std::vector<uint32_t>{kRed});
}

TEST(MipChain, GeneratedLevelsOfEachFaceComeFromThatFace) {
  std::vector<std::vector<uint32_t>> faces;
  for (uint32_t face = 0; face < 6; ++face) faces.push_back(std::vector<uint32_t>(16, 0xFF000000 | face));
  Image image = Decode(MakeDds(4, 4, kDdsX8R8G8B8, faces, 1, kDdsCaps2Cube));
  SetMipLevels(&image, 3);
  for (uint32_t face = 0; face < 6; ++face)
    EXPECT_EQ(Texels(image, face, 2), std::vector<uint32_t>{0xFF000000 | face});
}

TEST(MipChain, CompressedImagesGetCompressedLevels) {
  Bytes file = DdsHeader(8, 8, 1, DdsFourCC(FourCC('D', 'X', 'T', '1')));
  for (int i = 0; i < 4; ++i) {
    const Bytes red = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};  // both end points red
    file.insert(file.end(), red.begin(), red.end());
  }
  Image image = Decode(file);
  SetMipLevels(&image, 4);
  EXPECT_EQ(image.info.format, TexelFormat::DXT1);
  ASSERT_EQ(image.levels.size(), 4u);
  EXPECT_EQ(image.Level(0, 3).bytes.size(), 8u);  // 1 x 1 still takes one block
  EXPECT_EQ(Texels(image, 0, 3), std::vector<uint32_t>{kRed});
}

TEST(TexelFormat, ConversionRoundTripsEveryFormat) {
  const TexelFormat formats[] = {TexelFormat::A8R8G8B8, TexelFormat::X8R8G8B8,
                                 TexelFormat::R5G6B5,   TexelFormat::X1R5G5B5,
                                 TexelFormat::A1R5G5B5, TexelFormat::A4R4G4B4};
  for (TexelFormat format : formats) {
    SCOPED_TRACE(static_cast<uint32_t>(format));
    ImageLevel level = PackFromArgb(format, kPicture.data(), kPictureWidth, kPictureHeight);
    const std::vector<uint32_t> back = UnpackToArgb(format, level);
    EXPECT_EQ(back, HasAlpha(format) ? kPicture : Opaque(kPicture));
  }
}

TEST(TexelFormat, ColourKeyClearsMatchingTexels) {
  Image image = Decode(MakeDds(kPictureWidth, kPictureHeight, kDdsX8R8G8B8, {kPicture}));
  ApplyColourKey(&image, kRed);
  EXPECT_EQ(image.info.format, TexelFormat::A8R8G8B8);
  const std::vector<uint32_t> texels = Texels(image);
  for (size_t i = 0; i < texels.size(); ++i)
    EXPECT_EQ(texels[i], (kPicture[i] | 0xFF000000) == kRed ? 0u : kPicture[i] | 0xFF000000) << i;
}

}  // namespace

// The demo's own media, written by the media builder: the normal map must decode as a 2-D image
// and the environment map as a complete cube. Skipped when the builder has not run.
TEST(ProjectMedia, TheDemosTexturesDecode) {
  const struct {
    const char* name;
    uint32_t faces;
  } files[] = {{"earth_normal.tga", 1}, {"earth.tga", 1}, {"LobbyCube.dds", 6}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile((std::string(TESSALOON_MEDIA_DIR) + "/" + f.name).c_str(), &bytes).Ok())
      GTEST_SKIP() << "Media/ has not been generated";
    Image image;
    DecodeResult result = DecodeImage(bytes.data(), bytes.size(), &image);
    ASSERT_TRUE(result.Ok()) << result.reason;
    EXPECT_EQ(image.info.faces, f.faces);
    EXPECT_EQ(image.levels.size(), size_t{f.faces} * image.info.mipLevels);
  }
}
