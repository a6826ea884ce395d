// xfile_writer.cpp - the test-side X-file writer: text, binary and MSZIP-compressed forms.
#include "xfile_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace xtest {
namespace {

// Token ids written as 16-bit little-endian words ahead of each element in the binary forms. Only
// the ones listed here are ever emitted by this writer.
enum : uint16_t {
  kName = 1,
  kString = 2,
  kGuid = 5,
  kIntList = 6,
  kFloatList = 7,
  kOBrace = 10,
  kCBrace = 11,
  kSemicolon = 20,
};

}  // namespace

// Every form sets the flags independently. BinaryZip32 sets binary_ and zip_, TextZip sets only
// zip_, and Binary64 is the one form that sets doubles_, so there is no compressed 64-bit form.
XFileWriter::XFileWriter(Form form)
    : binary_(form == Form::Binary32 || form == Form::Binary64 || form == Form::BinaryZip32),
      doubles_(form == Form::Binary64),
      zip_(form == Form::TextZip || form == Form::BinaryZip32) {}

// Little-endian: Word(0x0102) appends 02 then 01.
void XFileWriter::Word(uint16_t v) {
  bin_.push_back(uint8_t(v));
  bin_.push_back(uint8_t(v >> 8));
}

// Little-endian over four bytes: Dword(0x01020304) appends 04 03 02 01.
void XFileWriter::Dword(uint32_t v) {
  for (int i = 0; i < 4; ++i) bin_.push_back(uint8_t(v >> (8 * i)));
}

XFileWriter& XFileWriter::Open(const std::string& type, const std::string& name) {
  if (binary_) {
    // Binary layout: a name token, a 32-bit length and the raw bytes of the type, then the same
    // for the optional name, then an open brace. No terminator is written after the bytes.
    Word(kName);
    Dword(uint32_t(type.size()));
    bin_.insert(bin_.end(), type.begin(), type.end());
    if (!name.empty()) {
      Word(kName);
      Dword(uint32_t(name.size()));
      bin_.insert(bin_.end(), name.begin(), name.end());
    }
    Word(kOBrace);
  } else {
    // Text form, e.g. Open("Mesh", "m") gives "Mesh m {" and Open("Mesh") gives "Mesh {".
    text_ += type + (name.empty() ? "" : " " + name) + " {\n";
  }
  return *this;
}

XFileWriter& XFileWriter::Close() {
  if (binary_) {
    Word(kCBrace);
  } else {
    text_ += "}\n";
  }
  return *this;
}

XFileWriter& XFileWriter::Reference(const std::string& name) {
  if (binary_) {
    // Written as brace, name token, brace, matching the text form "{ name }".
    Word(kOBrace);
    Word(kName);
    Dword(uint32_t(name.size()));
    bin_.insert(bin_.end(), name.begin(), name.end());
    Word(kCBrace);
  } else {
    text_ += "{ " + name + " }\n";
  }
  return *this;
}

XFileWriter& XFileWriter::Ints(const std::vector<uint32_t>& values) {
  if (binary_) {
    Word(kIntList);
    Dword(uint32_t(values.size()));
    for (uint32_t v : values) Dword(v);
  } else {
    // Commas between values and a semicolon after the last, so {1,2,3} gives "1,2,3;". An empty
    // list writes only the newline.
    for (size_t i = 0; i < values.size(); ++i) text_ += std::to_string(values[i]) + (i + 1 < values.size() ? "," : ";");
    text_ += "\n";
  }
  return *this;
}

XFileWriter& XFileWriter::Floats(const std::vector<double>& values) {
  // The count is the number of values, not bytes. Each value then takes 8 bytes for Binary64 (low
  // dword first) or 4 bytes after narrowing to float.
  if (binary_) {
    Word(kFloatList);
    Dword(uint32_t(values.size()));
    for (double v : values) {
      if (doubles_) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Dword(uint32_t(bits));
        Dword(uint32_t(bits >> 32));
      } else {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Dword(bits);
      }
    }
  } else {
    char buffer[64];
    for (size_t i = 0; i < values.size(); ++i) {
      // Nine significant digits bring every float back exactly.
      std::snprintf(buffer, sizeof buffer, "%.9g%s", values[i], i + 1 < values.size() ? ";" : ";;");
      text_ += buffer;
    }
    text_ += "\n";
  }
  return *this;
}

XFileWriter& XFileWriter::String(const std::string& value) {
  if (binary_) {
    Word(kString);
    Dword(uint32_t(value.size()));
    bin_.insert(bin_.end(), value.begin(), value.end());
    // The closing semicolon is written with Dword, four bytes, unlike the two-byte Word used for
    // the other tokens.
    Dword(kSemicolon);
  } else {
    text_ += "\"" + value + "\";\n";
  }
  return *this;
}

XFileWriter& XFileWriter::Faces(const std::vector<std::vector<uint32_t>>& faces) {
  // Flattens to count, then per face its size and indices. Faces {{0,1,2},{2,3,0,1}} becomes [2,
  // 3,0,1,2, 4,2,3,0,1], which the binary form writes as one int list.
  std::vector<uint32_t> flat = {uint32_t(faces.size())};
  for (const auto& f : faces) {
    flat.push_back(uint32_t(f.size()));
    flat.insert(flat.end(), f.begin(), f.end());
  }
  if (binary_) return Ints(flat);
  // The same example in text is "2;", "3;0,1,2;,", "4;2,3,0,1;;" on three lines. Faces are
  // separated by "," and the last one is closed by an extra ";".
  text_ += std::to_string(faces.size()) + ";\n";
  for (size_t i = 0; i < faces.size(); ++i) {
    text_ += std::to_string(faces[i].size()) + ";";
    for (size_t k = 0; k < faces[i].size(); ++k) text_ += std::to_string(faces[i][k]) + (k + 1 < faces[i].size() ? "," : ";");
    text_ += i + 1 < faces.size() ? ",\n" : ";\n";
  }
  return *this;
}

std::vector<uint8_t> XFileWriter::Finish() const {
  // The header is always 16 bytes: "xof 0303", a four-character format, then the float size.
  // BinaryZip32 gives "xof 0303bzip0032" and Binary64 gives "xof 0303bin 0064".
  std::string header = "xof 0303";
  header += binary_ ? (zip_ ? "bzip" : "bin ") : (zip_ ? "tzip" : "txt ");
  header += doubles_ ? "0064" : "0032";
  // Finish is const and copies the body, so it can be called repeatedly and writing may continue
  // afterwards.
  std::vector<uint8_t> body = binary_ ? bin_ : std::vector<uint8_t>(text_.begin(), text_.end());
  if (zip_) return CompressXBody(header, body, 4096);
  std::vector<uint8_t> file(header.begin(), header.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> CompressXBody(const std::string& header, const std::vector<uint8_t>& body, size_t blockSize) {
  std::vector<uint8_t> file(header.begin(), header.end());
  // The leading size counts header plus uncompressed body, stored as a 32-bit little-endian value.
  const uint32_t total = uint32_t(header.size() + body.size());
  for (int i = 0; i < 4; ++i) file.push_back(uint8_t(total >> (8 * i)));
  // A 10000-byte body with blockSize 4096 gives blocks of 4096, 4096 and 1808 bytes.
  for (size_t start = 0; start < body.size(); start += blockSize) {
    const size_t length = std::min(blockSize, body.size() - start);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Window bits of -15 select raw deflate with no zlib header or checksum, as the CK blocks
    // carry bare deflate data.
    if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    if (start > 0) {
      // Up to 32768 bytes of preceding body are preset as the dictionary. In the example above,
      // the third block gets the 8192 bytes before it.
      const size_t history = std::min<size_t>(start, 32768);
      deflateSetDictionary(&zs, body.data() + start - history, uInt(history));
    }
    // The extra 16 bytes give slack beyond deflateBound, so a single Z_FINISH call must finish the
    // stream.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(length)) + 16);
    zs.next_in = const_cast<Bytef*>(body.data() + start);
    zs.avail_in = uInt(length);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    const uint16_t packed = uint16_t(out.size() + 2);  // the "CK" signature counts
    // Each block header is the uncompressed length and the packed length, both 16-bit
    // little-endian. A length above 65535 would be truncated here.
    file.push_back(uint8_t(length));
    file.push_back(uint8_t(length >> 8));
    file.push_back(uint8_t(packed));
    file.push_back(uint8_t(packed >> 8));
    file.push_back('C');
    file.push_back('K');
    file.insert(file.end(), out.begin(), out.end());
  }
  return file;
}

}  // namespace xtest
