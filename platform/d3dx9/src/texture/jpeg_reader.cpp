// jpeg_reader.cpp - JPEG files, decoded by libjpeg-turbo from memory.
//
// libjpeg reports fatal errors through an error_exit callback that must not return; ours long-
// jumps back into the two routines below, which therefore hold no C++ objects with destructors
// between setjmp and the end of decoding (the output level is allocated by the caller).
// Output formats: grey files L8, colour files X8R8G8B8 (libjpeg-turbo writes B, G, R, X).
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "image_readers.h"
#include "texel_format.h"

namespace d3dx_tex {

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool bEndedEarly;  // the data stopped before the image was complete
};

[[noreturn]] void OnJpegError(j_common_ptr pInfo) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(pInfo->err)->jump, 1);
}
// Warnings about corrupt but decodable data are accepted quietly; libjpeg's warning that the data
// ended early (it pads the image with grey) is remembered, since we refuse truncated files.
void OnJpegMessage(j_common_ptr pInfo, int nLevel) {
  auto* pErrors = reinterpret_cast<JpegErrorManager*>(pInfo->err);
  if (nLevel < 0 && pErrors->base.msg_code == JWRN_JPEG_EOF) pErrors->bEndedEarly = true;
}

// Reads the header and, when pLevel is not null, decodes into it (it must already have the right
// size and format). Returns false on any libjpeg error.
bool RunDecoder(const uint8_t* pData, size_t nSize, ImageInfo* pInfo, ImageLevel* pLevel) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = OnJpegMessage;
  errors.bEndedEarly = false;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, pData, static_cast<unsigned long>(nSize));
  jpeg_read_header(&cinfo, TRUE);
  pInfo->width = cinfo.image_width;
  pInfo->height = cinfo.image_height;
  pInfo->format = cinfo.num_components == 1 ? TexelFormat::L8 : TexelFormat::X8R8G8B8;
  if (pLevel && (pLevel->width != cinfo.image_width || pLevel->height != cinfo.image_height ||
                 pLevel->rowBytes != LevelRowBytes(pInfo->format, cinfo.image_width))) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (pLevel) {
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW pRow = &pLevel->bytes[size_t{cinfo.output_scanline} * pLevel->rowBytes];
      jpeg_read_scanlines(&cinfo, &pRow, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return !errors.bEndedEarly;
}

DecodeResult ReadInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  if (!JpegTest(pData, nSize)) return DecodeResult::Failure("not a JPEG file");
  ImageInfo info;
  if (!RunDecoder(pData, nSize, &info, nullptr))
    return DecodeResult::Failure("JPEG header is corrupt or unsupported");
  if (DecodeResult size = CheckImageSize(info.width, info.height); !size.Ok()) return size;
  info.mipLevels = 1;
  info.faces = 1;
  info.fileFormat = FileFormat::Jpeg;
  *pInfo = info;
  return DecodeResult::Success();
}

}  // namespace

bool JpegTest(const uint8_t* pData, size_t nSize) {
  // Start-of-image marker followed by the first marker's prefix.
  return pData && nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF;
}

DecodeResult JpegInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo) {
  return ReadInfo(pData, nSize, pInfo);
}

DecodeResult JpegLoad(const uint8_t* pData, size_t nSize, Image* pImage) {
  ImageInfo info;
  if (DecodeResult result = ReadInfo(pData, nSize, &info); !result.Ok()) return result;
  Image image;
  image.info = info;
  image.levels.push_back(MakeLevel(info.format, info.width, info.height));
  ImageInfo decoded;
  if (!RunDecoder(pData, nSize, &decoded, &image.levels[0]))
    return DecodeResult::Failure("JPEG file is corrupt");
  *pImage = std::move(image);
  return DecodeResult::Success();
}

}  // namespace d3dx_tex
