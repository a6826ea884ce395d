// Tests of the BMP and DIB reader on bitmaps written here byte by byte: every info header, bit
// depth, palette length, bit-field layout and row order, in both containers, with the decoded
// texels checked; then the files it must refuse, each with its reason and the output untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_file.h"
#include "image_readers.h"
#include "texel_format.h"
#include "texture_file_builders.h"

using namespace d3dx_tex;
using namespace texture_files;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kClear = 0x00FFFFFF,
                   kHalfRed = 0x80FF0000;

// 5 x 3 (rows of 1-bit pixels end inside a byte), top-down. Each picture has no more colours
// than its depth indexes.
const std::vector<uint32_t> kTwoColours = {kRed,  kRed,  kWhite, kRed,  kWhite,  //
                                           kWhite, kRed, kRed,   kRed,  kWhite,  //
                                           kRed,  kWhite, kWhite, kWhite, kRed};
const std::vector<uint32_t> kFourColours = {kRed,  kGreen, kBlue, kWhite, kRed,  //
                                            kBlue, kBlue,  kRed,  kGreen, kGreen,  //
                                            kWhite, kRed,  kRed,  kBlue,  kWhite};
const std::vector<uint32_t> kManyColours = {kRed,   kGreen, kBlue,    kWhite,  kBlack,  //
                                            kClear, kRed,   kHalfRed, kGreen,  kBlue,   //
                                            kBlack, kBlack, kWhite,   kClear,  kGreen};
constexpr uint32_t kWidth = 5, kHeight = 3;

std::vector<uint32_t> Opaque(std::vector<uint32_t> argb) {
  for (uint32_t& c : argb) c |= 0xFF000000;
  return argb;
}

struct GoodCase {
  const char* name;
  BmpOptions options;
  const std::vector<uint32_t>* picture;
  TexelFormat format;
  bool dibToo;  // the case makes sense without the file header (no gap, no cut palette)
};

// ARGB masks, as a convenience for the table.
BmpOptions BitFields(uint32_t infoSize, uint32_t bits, uint32_t compression, uint32_t r, uint32_t g,
                     uint32_t b, uint32_t a) {
  BmpOptions o;
  o.infoSize = infoSize, o.bits = bits, o.compression = compression;
  o.masks[0] = r, o.masks[1] = g, o.masks[2] = b, o.masks[3] = a;
  return o;
}

TEST(BmpReader, EveryHeaderDepthAndLayoutGivesThePicture) {
  const GoodCase cases[] = {
      {"OS/2 1.x, 24 bits", {.infoSize = 12, .bits = 24}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"OS/2 1.x, 8 bits", {.infoSize = 12, .bits = 8}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"OS/2 1.x, 1 bit", {.infoSize = 12, .bits = 1}, &kTwoColours, TexelFormat::X8R8G8B8, true},
      {"OS/2 2.x short, 4 bits", {.infoSize = 16, .bits = 4}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"OS/2 2.x, 8 bits", {.infoSize = 64, .bits = 8}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"OS/2 2.x, 24 bits", {.infoSize = 64, .bits = 24}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"1 bit", {.bits = 1}, &kTwoColours, TexelFormat::X8R8G8B8, true},
      {"2 bits", {.bits = 2}, &kFourColours, TexelFormat::X8R8G8B8, true},
      {"4 bits", {.bits = 4}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"8 bits", {.bits = 8}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"16 bits, X1R5G5B5", {.bits = 16}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"24 bits", {.bits = 24}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"32 bits, fourth byte unused", {.bits = 32}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"bit fields R5G6B5", BitFields(40, 16, 3, 0xF800, 0x7E0, 0x1F, 0), &kManyColours,
       TexelFormat::X8R8G8B8, true},
      {"bit fields 10-bit channels", BitFields(40, 32, 3, 0x3FF00000, 0xFFC00, 0x3FF, 0),
       &kManyColours, TexelFormat::X8R8G8B8, true},
      {"bit fields, blue in the high byte", BitFields(40, 32, 3, 0xFF00, 0xFF0000, 0xFF000000, 0),
       &kManyColours, TexelFormat::X8R8G8B8, true},
      {"alpha bit fields A8R8G8B8", BitFields(40, 32, 6, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
       &kManyColours, TexelFormat::A8R8G8B8, true},
      {"alpha bit fields A1R5G5B5", BitFields(40, 16, 6, 0x7C00, 0x3E0, 0x1F, 0x8000),
       &kTwoColours, TexelFormat::A8R8G8B8, true},
      {"V2 header, bit fields X4R4G4B4", BitFields(52, 16, 3, 0xF00, 0xF0, 0xF, 0), &kManyColours,
       TexelFormat::X8R8G8B8, true},
      {"V3 header (GIMP), A8R8G8B8", BitFields(56, 32, 3, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
       &kManyColours, TexelFormat::A8R8G8B8, true},
      {"V4 header, 24 bits", {.infoSize = 108, .bits = 24}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"V5 header, A8B8G8R8", BitFields(124, 32, 3, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
       &kManyColours, TexelFormat::A8R8G8B8, true},
      {"V5 header, 8 bits", {.infoSize = 124, .bits = 8}, &kManyColours, TexelFormat::X8R8G8B8, true},
      {"palette on 24-bit pixels", {.bits = 24, .paletteEntries = 16}, &kManyColours,
       TexelFormat::X8R8G8B8, true},
      {"palette on 16-bit pixels", {.bits = 16, .paletteEntries = 3}, &kManyColours,
       TexelFormat::X8R8G8B8, true},
      {"longer palette than used", {.bits = 4, .paletteEntries = 16}, &kManyColours,
       TexelFormat::X8R8G8B8, true},
      {"gap before the pixels", {.bits = 8, .gapBeforePixels = 10},
       &kManyColours, TexelFormat::X8R8G8B8, false},
      {"colour count past 2^bits, cut to the room before the pixels",
       {.bits = 8, .coloursUsed = 300}, &kManyColours, TexelFormat::X8R8G8B8, false},
      // A pixel offset inside the colour table is wrong when the pixels fit after the table.
      {"pixel offset at the colour table's start", {.bits = 8, .paletteEntries = 252,
       .pixelOffsetShort = 252 * 4}, &kManyColours, TexelFormat::X8R8G8B8, false},
      {"pixel offset inside the colour table", {.bits = 4, .pixelOffsetShort = 8},
       &kManyColours, TexelFormat::X8R8G8B8, false},
      {"OS/2 1.x, pixel offset at the colour table's start",
       {.infoSize = 12, .bits = 1, .pixelOffsetShort = 6}, &kTwoColours, TexelFormat::X8R8G8B8,
       false},
  };
  for (const GoodCase& c : cases)
    for (bool topDown : {false, true})
      for (bool dib : {false, true}) {
        if (dib && !c.dibToo) continue;
        // OS/2 1.x sizes are unsigned: no top-down rows.
        if (topDown && c.options.infoSize == 12) continue;
        SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up") +
                     (dib ? ", .dib" : ", .bmp"));
        BmpOptions o = c.options;
        o.topDown = topDown;
        o.dib = dib;
        const Bytes file = MakeBmp(kWidth, kHeight, *c.picture, o);
        Image image;
        const DecodeResult result = DecodeImage(file.data(), file.size(), &image);
        ASSERT_TRUE(result.Ok()) << result.reason;
        EXPECT_EQ(image.info.fileFormat, dib ? FileFormat::Dib : FileFormat::Bmp);
        EXPECT_EQ(image.info.format, c.format);
        EXPECT_EQ(image.info.width, kWidth);
        EXPECT_EQ(image.info.height, kHeight);
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(file.data(), file.size(), &info).Ok());
        EXPECT_EQ(info.format, c.format);
        const bool keepsAlpha = c.format == TexelFormat::A8R8G8B8;
        EXPECT_EQ(UnpackToArgb(image.info.format, image.levels[0]),
                  keepsAlpha ? *c.picture : Opaque(*c.picture));
      }
}

// A palette shorter than the indices: those past its end read opaque black, on every run, never
// whatever lay in memory.
TEST(BmpReader, IndicesPastThePaletteReadBlack) {
  for (uint32_t bits : {1u, 4u, 8u})
    for (bool dib : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (dib ? " bits, .dib" : " bits, .bmp"));
      const std::vector<uint32_t>& picture = bits == 1 ? kTwoColours : kManyColours;
      const Bytes file = MakeBmp(kWidth, kHeight, picture,
                                 {.bits = bits, .paletteEntries = 1, .dib = dib});
      std::vector<uint32_t> expected = Opaque(picture);
      for (uint32_t& c : expected) c = c == (picture[0] | 0xFF000000) ? c : kBlack;
      Image image;
      ASSERT_TRUE(DecodeImage(file.data(), file.size(), &image).Ok());
      EXPECT_EQ(UnpackToArgb(image.info.format, image.levels[0]), expected);
    }
}

TEST(BmpReader, RefusedFilesSayWhyAndLeaveTheOutputAlone) {
  const BmpOptions base{.bits = 24};
  const Bytes good = MakeBmp(kWidth, kHeight, kManyColours, base);
  const auto patched = [&](size_t offset, uint32_t value, size_t bytes = 4) {
    Bytes b = good;
    for (size_t k = 0; k < bytes; ++k) b.at(offset + k) = (value >> (8 * k)) & 0xFF;
    return b;
  };
  const Bytes dibPalette = MakeBmp(kWidth, kHeight, kManyColours, {.bits = 8, .dib = true});
  const Bytes dib = MakeBmp(kWidth, kHeight, kManyColours, {.bits = 24, .dib = true});
  // JPEG and PNG data leave the bit count 0: the picture's own file says it.
  const auto holding = [](Bytes b, size_t infoStart, uint32_t compression) {
    b.at(infoStart + 14) = 0;
    b.at(infoStart + 16) = static_cast<uint8_t>(compression);
    return b;
  };
  // 8 bits, 5 colours: the pixel offset falls 20 or 8 bytes short, into the colour table, and
  // the file ends a byte before the pixels would end after the table.
  const auto offsetIntoTable = [](uint32_t nShort) {
    Bytes b = MakeBmp(kWidth, kHeight, kManyColours, {.bits = 8, .pixelOffsetShort = nShort});
    b.pop_back();
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
    bool dib;
    const char* reason;
  } cases[] = {
      {"info header cut short", Bytes(good.begin(), good.begin() + 30), false,
       "BMP header is truncated"},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1), false, "BMP file is truncated"},
      {"DIB palette cut short", Bytes(dibPalette.begin(), dibPalette.begin() + 50), true,
       "DIB palette is truncated"},
      {"JPEG inside", patched(30, 4), false,
       "BMP files holding JPEG or PNG data are not supported"},
      {"PNG inside", patched(30, 5), false,
       "BMP files holding JPEG or PNG data are not supported"},
      {"JPEG inside, bit count 0", holding(good, 14, 4), false,
       "BMP files holding JPEG or PNG data are not supported"},
      {"PNG inside, bit count 0", holding(good, 14, 5), false,
       "BMP files holding JPEG or PNG data are not supported"},
      {"DIB with JPEG inside, bit count 0", holding(dib, 0, 4), true,
       "BMP files holding JPEG or PNG data are not supported"},
      {"DIB with PNG inside, bit count 0", holding(dib, 0, 5), true,
       "BMP files holding JPEG or PNG data are not supported"},
      {"unknown coding", patched(30, 9), false,
       "BMP coding is unknown or does not fit its bit depth"},
      {"OS/2 Huffman", MakeBmp(kWidth, kHeight, kManyColours, {.infoSize = 64, .bits = 1, .compression = 3}), false,
       "OS/2 BMP Huffman and RLE24 coding are not supported"},
      {"12-bit pixels", patched(28, 12, 2), false, "BMP bit depth is not supported"},
      {"RLE8 on 24-bit pixels", patched(30, 1), false,
       "BMP coding is unknown or does not fit its bit depth"},
      {"bit fields on 8-bit pixels", MakeBmp(kWidth, kHeight, kManyColours, {.bits = 8, .compression = 3}), false,
       "BMP coding is unknown or does not fit its bit depth"},
      {"mask with a hole", MakeBmp(kWidth, kHeight, kManyColours, BitFields(40, 16, 3, 0xF0F0, 0xF00, 0xF, 0)), false,
       "BMP bit-field mask is not contiguous"},
      {"mask past the pixel's bits", MakeBmp(kWidth, kHeight, kManyColours, BitFields(40, 16, 3, 0xFF0000, 0xFF00, 0xFF, 0)), false,
       "BMP bit-field mask reaches past the pixel's bits"},
      {"masks all empty", MakeBmp(kWidth, kHeight, kManyColours, BitFields(40, 32, 3, 0, 0, 0, 0)), false,
       "BMP bit-field masks are all empty"},
      {"zero width", patched(18, 0), false, "BMP has an invalid size"},
      {"zero height", patched(22, 0), false, "BMP has an invalid size"},
      {"huge", patched(18, 60000), false, "image is too large"},
      {"pixel offset inside the headers", patched(10, 20), false,
       "BMP pixel offset points into its headers"},
      // Neither place holds the picture: at the offset, no colour is left (or fewer than the
      // header counts); after the table, the pixels are cut short.
      {"pixel offset at the colour table's start, pixels cut short", offsetIntoTable(20), false,
       "BMP pixel offset points into its colour table"},
      {"pixel offset inside the colour table, pixels cut short", offsetIntoTable(8), false,
       "BMP pixel offset points into its colour table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    image.info.width = 777;
    const DecodeResult result = c.dib ? DibLoad(c.bytes.data(), c.bytes.size(), &image)
                                      : BmpLoad(c.bytes.data(), c.bytes.size(), &image);
    EXPECT_FALSE(result.Ok());
    EXPECT_STREQ(result.reason, c.reason);
    EXPECT_EQ(image.info.width, 777u);
    ImageInfo info;
    info.width = 777;
    // Info reads headers only, so a file cut inside its pixels still has a valid description.
    if (std::string(c.name) != "pixels cut short") {
      const DecodeResult infoResult =
          (c.dib ? DibInfo : BmpInfo)(c.bytes.data(), c.bytes.size(), &info);
      EXPECT_FALSE(infoResult.Ok());
      EXPECT_STREQ(infoResult.reason, c.reason);
      EXPECT_EQ(info.width, 777u);
    }
  }
}

// Every prefix of a bitmap of each kind is refused or read, never read past its end (the
// sanitizer build and the fuzz target check the "never"; here, that no prefix short of the
// whole uncompressed file decodes).
TEST(BmpReader, EveryPrefixOfAnUncompressedFileIsRefused) {
  for (bool dib : {false, true}) {
    const Bytes file = MakeBmp(kWidth, kHeight, kManyColours, {.bits = 8, .dib = dib});
    for (size_t n = 0; n < file.size(); ++n) {
      Image image;
      EXPECT_FALSE((dib ? DibLoad : BmpLoad)(file.data(), n, &image).Ok()) << n;
    }
  }
}

}  // namespace
