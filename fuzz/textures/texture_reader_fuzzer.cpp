// Fuzz target for one texture-file reader, chosen at build time by TEXTURE_READER (Dds, Tga, Bmp,
// Dib, Png or Jpeg). It runs the reader's Test, Info and Load on the input, then the later stages a
// decoded image goes through (unpacking to ARGB, a full generated mip chain, a format change), and
// checks that Info and Load agree. Images above a few million texels are skipped after Info, as
// the readers' own limits allow sizes that would make each run slow.
#include <cstdint>
#include <cstdlib>

#include "image_readers.h"
#include "mip_chain.h"
#include "texel_format.h"

// READER(Info) names d3dx_tex::<TEXTURE_READER>Info; the second macro lets TEXTURE_READER expand
// before the names are joined.
#define JOIN_NAMES(reader, op) reader##op
#define READER_NAME(reader, op) JOIN_NAMES(reader, op)
#define READER(op) d3dx_tex::READER_NAME(TEXTURE_READER, op)

namespace {
constexpr uint64_t kFuzzMaxTexels = uint64_t{1} << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  using namespace d3dx_tex;
  READER(Test)(pData, nSize);
  ImageInfo info;
  if (!READER(Info)(pData, nSize, &info).Ok()) return 0;
  Check(info.width >= 1 && info.height >= 1 && info.width <= kMaxImageDimension &&
        info.height <= kMaxImageDimension);
  if (uint64_t{info.width} * info.height * info.faces > kFuzzMaxTexels) return 0;
  Image image;
  if (!READER(Load)(pData, nSize, &image).Ok()) return 0;
  Check(image.info.width == info.width && image.info.height == info.height &&
        image.info.format == info.format && image.info.mipLevels == info.mipLevels &&
        image.levels.size() == size_t{info.faces} * info.mipLevels);
  for (const ImageLevel& level : image.levels)
    Check(level.bytes.size() == size_t{LevelRowBytes(info.format, level.width)} *
                                    LevelRowCount(info.format, level.height));
  UnpackToArgb(info.format, image.levels[0]);
  SetMipLevels(&image, FullMipChainLength(info.width, info.height));
  ConvertImage(image, info.format == TexelFormat::A8R8G8B8 ? TexelFormat::R5G6B5
                                                           : TexelFormat::A8R8G8B8);
  return 0;
}
