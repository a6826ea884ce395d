// image_file.h - from a file name or a block of bytes to a decoded Image: reads the file, finds
// its format from its first bytes, and calls that format's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace d3dx_tex {

// Files larger than this are refused unread: the largest image we accept, stored uncompressed
// with a full mip chain and six faces, stays well below it.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 31;

// Reads the whole file (through d3dx_file::ReadRegularFile). Fails with a reason for an empty
// name, a missing or unreadable file, anything but a regular file (a directory, FIFO or device)
// and a file above kMaxFileBytes; *pBytes is written only on success. Throws std::bad_alloc when
// the bytes cannot be held.
DecodeResult ReadWholeFile(const char* pFileName, std::vector<uint8_t>* pBytes);

// The format whose Test accepts the bytes; false when none does. DIB and TGA, which have no
// signature, are tried last.
bool DetectFileFormat(const uint8_t* pData, size_t nSize, FileFormat* pFormat);

// Info and Load for whatever format the bytes are in; outputs untouched on failure.
DecodeResult ReadImageInfo(const uint8_t* pData, size_t nSize, ImageInfo* pInfo);
DecodeResult DecodeImage(const uint8_t* pData, size_t nSize, Image* pImage);

}  // namespace d3dx_tex
