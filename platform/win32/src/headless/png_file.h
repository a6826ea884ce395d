// png_file.h - writes a frame (X8R8G8B8 pixels, rows top down) as an 8-bit RGB PNG file, creating
// the folders on its path. Returns false with the reason in *pError.
#pragma once

#include <cstdint>
#include <string>

namespace win32::headless {

bool WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height,
                  std::string* pError);

}  // namespace win32::headless
