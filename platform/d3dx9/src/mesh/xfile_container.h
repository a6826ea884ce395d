// xfile_container.h - the outer layer of an X file: the 16-byte header and, for the compressed
// forms, MSZIP decompression.
//
// In: the bytes of a whole file. Out: an XFileBody naming the encoding of the data that follows
// the header (text or binary tokens), the float width of binary float lists, and the data itself,
// decompressed where the file was compressed. Files that are not X files, truncated or corrupt
// compressed data and absurd sizes give false with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx_mesh {

enum class XEncoding { Text, Binary };

struct XFileBody {
  XEncoding encoding = XEncoding::Text;
  int floatBytes = 4;  // 4 or 8: the width of each element of a binary float list
  // The data after the header: either a view into the caller's bytes or into storage.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> storage;  // holds decompressed data
};

// The largest decompressed body accepted. A compressed file states its size before any data;
// anything larger than this is treated as hostile rather than allocated.
inline constexpr uint32_t kMaxDecompressedBytes = 256u << 20;

// Reads the header and, for "tzip" and "bzip" files, inflates the body. The caller's bytes must
// outlive body when the file is not compressed. Returns false and sets error on failure.
bool OpenXFile(const uint8_t* data, size_t size, XFileBody& body, std::string& error);

}  // namespace d3dx_mesh
