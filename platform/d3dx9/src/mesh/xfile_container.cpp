// xfile_container.cpp - X-file header and MSZIP decompression.
//
// Header: "xof ", four version digits ("0302", "0303"), the format ("txt ", "bin ", "tzip" or
// "bzip") and the float size ("0032" or "0064"). A compressed file then holds a 32-bit size of the
// whole uncompressed file (header included) and a run of blocks; each block is a 16-bit
// uncompressed size, a 16-bit compressed size and an MSZIP block ("CK" and a raw deflate stream
// of at most 32 KB of output). Every block may refer back into the previous 32 KB of output, so
// that history is handed to zlib as the dictionary of the next block.
#include "xfile_container.h"

#include <zlib.h>

#include <cstring>

#include "byte_reader.h"

namespace d3dx_mesh {
namespace {

constexpr size_t kHeaderBytes = 16;
// MSZIP blocks each hold at most 32 KB of output, and deflate may reach back that far.
constexpr size_t kMszipWindow = 32768;

bool Decompress(ByteReader& in, XFileBody& body, std::string& error) {
  const uint32_t totalSize = in.U32();
  if (in.Failed() || totalSize < kHeaderBytes) {
    error = "compressed X file: bad uncompressed size";
    return false;
  }
  if (totalSize - kHeaderBytes > kMaxDecompressedBytes) {
    error = "compressed X file: uncompressed size too large";
    return false;
  }
  const size_t expected = totalSize - kHeaderBytes;
  std::vector<uint8_t>& out = body.storage;
  out.clear();

  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits: raw deflate data without a zlib header, as MSZIP stores it.
  if (inflateInit2(&zs, -15) != Z_OK) {
    error = "compressed X file: zlib initialisation failed";
    return false;
  }
  bool ok = true;
  for (;;) {
    // Blocks are read while they come: the stated size is a target, not a hard cap, since
    // writers differ on whether it counts the header. Bytes after the last block are ignored.
    const bool blockFollows = in.Has(6) && in.PeekByte(4) == 'C' && in.PeekByte(5) == 'K';
    if (out.size() >= expected && !blockFollows) break;
    const uint16_t blockOut = in.U16();
    in.U16();  // stored compressed size; the deflate stream's own end is used instead
    if (in.Failed() || blockOut == 0 || blockOut > kMszipWindow ||
        out.size() + blockOut > expected + kMszipWindow) {
      error = "compressed X file: bad block header";
      ok = false;
      break;
    }
    if (in.U8() != 'C' || in.U8() != 'K') {
      error = "compressed X file: missing MSZIP block signature";
      ok = false;
      break;
    }
    inflateReset(&zs);
    if (!out.empty()) {
      const size_t history = out.size() < kMszipWindow ? out.size() : kMszipWindow;
      inflateSetDictionary(&zs, out.data() + out.size() - history, uInt(history));
    }
    const size_t start = out.size();
    out.resize(start + blockOut);
    zs.next_in = const_cast<Bytef*>(in.Current());
    zs.avail_in = uInt(in.Remaining() > 0xFFFFFFFFu ? 0xFFFFFFFFu : in.Remaining());
    zs.next_out = out.data() + start;
    zs.avail_out = blockOut;
    const int rc = inflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END || zs.avail_out != 0) {
      error = "compressed X file: corrupt or truncated deflate block";
      ok = false;
      break;
    }
    in.Skip(zs.total_in);
  }
  inflateEnd(&zs);
  if (!ok) return false;
  if (out.size() < expected) {
    error = "compressed X file: data ends before the stated size";
    return false;
  }
  body.data = out.data();
  body.size = out.size();
  return true;
}

}  // namespace

bool OpenXFile(const uint8_t* data, size_t size, XFileBody& body, std::string& error) {
  ByteReader in(data, size);
  const std::string_view header = in.Bytes(kHeaderBytes);
  if (in.Failed() || header.substr(0, 4) != "xof ") {
    error = "not an X file (no \"xof \" header)";
    return false;
  }
  for (char c : header.substr(4, 4)) {
    if (c < '0' || c > '9') {
      error = "X file header: bad version";
      return false;
    }
  }
  const std::string_view format = header.substr(8, 4);
  const std::string_view floatSize = header.substr(12, 4);
  if (floatSize == "0032") {
    body.floatBytes = 4;
  } else if (floatSize == "0064") {
    body.floatBytes = 8;
  } else {
    error = "X file header: float size is neither 0032 nor 0064";
    return false;
  }
  bool compressed = false;
  if (format == "txt ") {
    body.encoding = XEncoding::Text;
  } else if (format == "bin ") {
    body.encoding = XEncoding::Binary;
  } else if (format == "tzip") {
    body.encoding = XEncoding::Text;
    compressed = true;
  } else if (format == "bzip") {
    body.encoding = XEncoding::Binary;
    compressed = true;
  } else {
    error = "X file header: unknown format";
    return false;
  }
  if (compressed) return Decompress(in, body, error);
  body.storage.clear();
  body.data = in.Current();
  body.size = in.Remaining();
  return true;
}

}  // namespace d3dx_mesh
