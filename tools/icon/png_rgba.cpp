// png_rgba.cpp - the icon's PNG encoding, through libpng into memory.
#include <png.h>

#include <csetjmp>

#include "globe_icon.h"

namespace media {
namespace {

// libpng's write callback: appends each block of encoded output to the vector given as the I/O
// pointer, so the whole file builds up in memory in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// The output is a vector, so there is nothing to flush.
void NoFlush(png_structp) {}

}  // namespace

bool EncodePngRgba(const SRgbaImage& image, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // With no error functions given, libpng reports a failure by jumping to the buffer set below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot start the PNG encoder";
    return false;
  }
  // Any later encoder error returns here, after both structures are freed; bytes may then hold a
  // partial file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "the PNG encoder failed";
    return false;
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, png_uint_32(image.nSize), png_uint_32(image.nSize), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.nSize; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.vPixels[size_t(y) * image.nSize * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace media
