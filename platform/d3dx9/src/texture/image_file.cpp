// image_file.cpp - reading a file into memory and dispatching on its format.
#include "image_file.h"

#include <new>

#include "image_readers.h"
#include "read_file.h"

namespace d3dx_tex {

namespace {

struct Reader {
  FileFormat format;
  bool (*test)(const uint8_t*, size_t);
  DecodeResult (*info)(const uint8_t*, size_t, ImageInfo*);
  DecodeResult (*load)(const uint8_t*, size_t, Image*);
};
// In the order they are tried: formats with a signature first, then DIB (a header whose fields
// must all be plausible), TGA last.
constexpr Reader kReaders[] = {
    {FileFormat::Dds, DdsTest, DdsInfo, DdsLoad},
    {FileFormat::Png, PngTest, PngInfo, PngLoad},
    {FileFormat::Jpeg, JpegTest, JpegInfo, JpegLoad},
    {FileFormat::Bmp, BmpTest, BmpInfo, BmpLoad},
    {FileFormat::Dib, DibTest, DibInfo, DibLoad},
    {FileFormat::Tga, TgaTest, TgaInfo, TgaLoad},
};

const Reader* FindReader(const uint8_t* pData, size_t nSize) {
  for (const Reader& reader : kReaders)
    if (reader.test(pData, nSize)) return &reader;
  return nullptr;
}

}  // namespace

DecodeResult ReadWholeFile(const char* pFileName, std::vector<uint8_t>* pBytes) {
  const d3dx_file::ReadError error = d3dx_file::ReadRegularFile(pFileName, kMaxFileBytes, pBytes);
  // The D3DX functions turn bad_alloc into E_OUTOFMEMORY, as for every other allocation.
  if (error == d3dx_file::ReadError::OutOfMemory) throw std::bad_alloc();
  if (error != d3dx_file::ReadError::None) return DecodeResult::Failure(d3dx_file::Describe(error));
  return DecodeResult::Success();
}

bool DetectFileFormat(const uint8_t* pData, size_t nSize, FileFormat* pFormat) {
  const Reader* pReader = FindReader(pData, nSize);
  if (pReader) *pFormat = pReader->format;
  return pReader != nullptr;
}

DecodeResult ReadImageInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  const Reader* pReader = FindReader(pData, nSize);
  if (!pReader) return DecodeResult::Failure("unknown image file format");
  return pReader->info(pData, nSize, pInfo);
}

DecodeResult DecodeImage(const uint8_t* pData, size_t nSize, Image* pImage) {
  const Reader* pReader = FindReader(pData, nSize);
  if (!pReader) return DecodeResult::Failure("unknown image file format");
  return pReader->load(pData, nSize, pImage);
}

}  // namespace d3dx_tex
