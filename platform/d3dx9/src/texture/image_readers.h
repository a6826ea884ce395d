// image_readers.h - one reader per image-file format, each with the same three entry points:
//   <Format>Test(data, size)          true when the bytes look like this format (header only);
//   <Format>Info(data, size, &info)   the file's description from its header;
//   <Format>Load(data, size, &image)  the decoded image.
// Info and Load return a reason on failure and then leave their output untouched. Sizes beyond
// kMaxImageDimension / kMaxImageTexels are refused before any texel is decoded. No reader reads
// outside [data, data + size).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image.h"

namespace d3dx_tex {

// DDS: uncompressed RGB, luminance and alpha layouts (converted to the nearest device format where
// the device lacks the file's own), DXT1 to DXT5 kept compressed, mip chains, cube maps with all
// six faces; the DX10 extension for the DXGI formats that equal one of these.
bool DdsTest(const uint8_t* pData, size_t nSize);
DecodeResult DdsInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult DdsLoad(const uint8_t* pData, size_t nSize, Image* pImage);

// TGA: colour-mapped, true-colour and grey images, raw and run-length encoded, any origin.
bool TgaTest(const uint8_t* pData, size_t nSize);
DecodeResult TgaInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult TgaLoad(const uint8_t* pData, size_t nSize, Image* pImage);

// BMP: every info header (OS/2 1.x and 2.x, Windows 40 bytes to V5), 1- to 8-bit palette images
// raw or run-length coded (RLE8, RLE4), 16-, 24- and 32-bit pixels in the fixed layouts or with
// bit-field masks, bottom-up and top-down.
bool BmpTest(const uint8_t* pData, size_t nSize);
DecodeResult BmpInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult BmpLoad(const uint8_t* pData, size_t nSize, Image* pImage);

// DIB: the same bitmaps without the 14-byte file header; the pixels follow the palette.
bool DibTest(const uint8_t* pData, size_t nSize);
DecodeResult DibInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult DibLoad(const uint8_t* pData, size_t nSize, Image* pImage);

// PNG (decoded by libpng): every colour type and bit depth, reduced to 8 bits a channel.
bool PngTest(const uint8_t* pData, size_t nSize);
DecodeResult PngInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult PngLoad(const uint8_t* pData, size_t nSize, Image* pImage);

// JPEG (decoded by libjpeg-turbo): grey and colour baseline and progressive files.
bool JpegTest(const uint8_t* pData, size_t nSize);
DecodeResult JpegInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult JpegLoad(const uint8_t* pData, size_t nSize, Image* pImage);

}  // namespace d3dx_tex
