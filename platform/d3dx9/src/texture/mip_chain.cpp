// mip_chain.cpp - format conversion, colour keying and box-filtered mip levels, all through
// 32-bit ARGB.
#include "mip_chain.h"

#include <algorithm>

#include "texel_format.h"

namespace d3dx_tex {

namespace {

// The rounded mean of four ARGB texels, channel by channel. Two channels are summed at a time in
// 16-bit lanes (four 8-bit values sum to at most 1020, so no lane overflows into the next).
uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Blue and red are summed in their own lanes: each lane holds at most 4 × 255 + 2 = 1022, which
  // still fits in its 16 bits.
  constexpr uint32_t kLanes = 0x00FF00FF;   // blue and red, or (shifted) green and alpha
  constexpr uint32_t kHalf = 0x00020002;    // +2 in each lane: round to nearest
  const uint32_t nBlueRed = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf;
  // Shifting right by 8 first moves green and alpha down into the same two lane positions, so one
  // mask serves both halves.
  const uint32_t nGreenAlpha = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                               ((d >> 8) & kLanes) + kHalf;
  // Shifting by 2 divides by four and lets the two low bits of each upper lane fall into bits 14
  // and 15, which the mask clears. For example, four 0xFF values give (1020 + 2) >> 2 = 255.
  return ((nBlueRed >> 2) & kLanes) | (((nGreenAlpha >> 2) & kLanes) << 8);
}

}  // namespace

std::vector<uint32_t> BoxFilterHalf(const std::vector<uint32_t>& argb, uint32_t nWidth,
                                    uint32_t nHeight) {
  // With these sizes a width of 5 gives 2 output columns, read from source columns 0 to 3. The
  // clamps below only matter when a dimension is 1: width 1 gives x0 = x1 = 0, so the texel is
  // averaged with itself.
  const uint32_t w = std::max(1u, nWidth / 2), h = std::max(1u, nHeight / 2);
  std::vector<uint32_t> out(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* pRow0 = &argb[size_t{std::min(2 * y, nHeight - 1)} * nWidth];
    const uint32_t* pRow1 = &argb[size_t{std::min(2 * y + 1, nHeight - 1)} * nWidth];
    uint32_t* pOut = &out[size_t{y} * w];
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t x0 = std::min(2 * x, nWidth - 1), x1 = std::min(2 * x + 1, nWidth - 1);
      pOut[x] = MeanOfFour(pRow0[x0], pRow0[x1], pRow1[x0], pRow1[x1]);
    }
  }
  return out;
}

Image ConvertImage(const Image& image, TexelFormat format) {
  if (image.info.format == format) return image;
  Image out;
  out.info = image.info;
  out.info.format = format;
  out.levels.reserve(image.levels.size());
  for (const ImageLevel& level : image.levels) {
    // Each level is unpacked with the source format and repacked into the target format, so every
    // conversion passes through 32-bit ARGB.
    const std::vector<uint32_t> argb = UnpackToArgb(image.info.format, level);
    out.levels.push_back(PackFromArgb(format, argb.data(), level.width, level.height));
  }
  return out;
}

void ApplyColourKey(Image* pImage, uint32_t nColourKey) {
  // After conversion the texels are repacked into A8R8G8B8, so a zeroed texel stays exactly
  // transparent black. The key is compared exactly against the unpacked 32-bit value.
  if (!HasAlpha(pImage->info.format) || IsBlockCompressed(pImage->info.format))
    *pImage = ConvertImage(*pImage, TexelFormat::A8R8G8B8);
  for (ImageLevel& level : pImage->levels) {
    std::vector<uint32_t> argb = UnpackToArgb(pImage->info.format, level);
    for (uint32_t& c : argb)
      if (c == nColourKey) c = 0;
    level = PackFromArgb(pImage->info.format, argb.data(), level.width, level.height);
  }
}

void SetMipLevels(Image* pImage, uint32_t nLevels) {
  const ImageInfo& info = pImage->info;
  if (nLevels == info.mipLevels) return;
  std::vector<ImageLevel> levels;
  levels.reserve(size_t{info.faces} * nLevels);
  for (uint32_t nFace = 0; nFace < info.faces; ++nFace) {
    const uint32_t nKept = std::min(nLevels, info.mipLevels);
    for (uint32_t i = 0; i < nKept; ++i)
      levels.push_back(std::move(pImage->levels[nFace * info.mipLevels + i]));
    if (nKept == nLevels) continue;
    // The face's last kept level is the starting point. This needs at least one kept level, so
    // both nLevels and the old mipLevels must be at least 1.
    const ImageLevel& last = levels.back();
    std::vector<uint32_t> argb = UnpackToArgb(info.format, last);
    uint32_t w = last.width, h = last.height;
    for (uint32_t i = nKept; i < nLevels; ++i) {
      // Each new level is filtered from the previous level's unquantised ARGB, not from its packed
      // form. For example, an 8 x 8 face taken from 1 to 4 levels gains 4 x 4, 2 x 2 and 1 x 1
      // levels.
      argb = BoxFilterHalf(argb, w, h);
      w = std::max(1u, w / 2), h = std::max(1u, h / 2);
      levels.push_back(PackFromArgb(info.format, argb.data(), w, h));
    }
  }
  pImage->levels = std::move(levels);
  pImage->info.mipLevels = nLevels;
}

}  // namespace d3dx_tex
