// png_file.cpp - PNG output through libpng.
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace win32::headless {

// Every failure path closes the file and frees any libpng state before returning false with its
// reason, so the caller only has to report *pError.
bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* pError) {
  if (width <= 0 || height <= 0) {
    *pError = "the window has no client area to capture";
    return false;
  }
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // An error creating the folders is kept in ec and not reported here; a folder that could not be
  // made surfaces as the fopen failure below, with errno's reason.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *pError = "cannot write \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *pError = "out of memory writing \"" + path + "\"";
    return false;
  }
  // One buffer of three bytes per pixel, reused for every row: a width of 640 gives 1920 bytes.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // With no error callbacks given, libpng reports an error by jumping back here, so this branch is
  // the cleanup for a failure in any libpng call below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    *pError = "libpng failed writing \"" + path + "\"";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // The top byte of each pixel is dropped: 0x00FF8040 becomes the bytes FF 80 40 (red, green,
      // blue).
      row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so it can still fail after every row was written.
  if (std::fclose(file) != 0) {
    *pError = "cannot finish \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace win32::headless
