// image_file.cpp - reading a file into memory and dispatching on its format.
#include "image_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "image_readers.h"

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
  if (!pFileName || !*pFileName) return DecodeResult::Failure("no file name");
  std::error_code error;
  if (!std::filesystem::is_regular_file(pFileName, error))
    return DecodeResult::Failure("file does not exist or is not a regular file");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(pFileName, "rb"), std::fclose);
  if (!file) return DecodeResult::Failure("file cannot be opened");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return DecodeResult::Failure("file cannot be read");
  const long nLength = std::ftell(file.get());
  if (nLength < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return DecodeResult::Failure("file cannot be read");  // a directory, a pipe
  if (static_cast<uint64_t>(nLength) > kMaxFileBytes) return DecodeResult::Failure("file is too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(nLength));
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return DecodeResult::Failure("file cannot be read");
  *pBytes = std::move(bytes);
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
