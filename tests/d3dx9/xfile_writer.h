// xfile_writer.h - writes X files for tests, in every encoding, from one description.
//
// A test describes a file once as a sequence of calls (objects, numbers, strings); XFileWriter
// renders it as text, as binary with 32- or 64-bit floats, and compressed (MSZIP blocks through
// zlib) in either form, so that the same content can be loaded in all encodings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

enum class Form { Text, Binary32, Binary64, TextZip, BinaryZip32 };

class XFileWriter {
 public:
  explicit XFileWriter(Form form);

  // "Type name {" (name may be empty).
  XFileWriter& Open(const std::string& type, const std::string& name = "");
  XFileWriter& Close();
  // "{ name }": a reference to a named object.
  XFileWriter& Reference(const std::string& name);
  XFileWriter& Ints(const std::vector<uint32_t>& values);
  XFileWriter& Floats(const std::vector<double>& values);
  XFileWriter& String(const std::string& value);
  // A face list: count, then per face its corner count and indices.
  XFileWriter& Faces(const std::vector<std::vector<uint32_t>>& faces);

  // The whole file, header included.
  std::vector<uint8_t> Finish() const;

 private:
  void Word(uint16_t v);
  void Dword(uint32_t v);
  bool binary_;
  bool doubles_;
  bool zip_;
  std::string text_;
  std::vector<uint8_t> bin_;
};

// Compresses body (the data after the header) into the MSZIP container of a compressed X file,
// in blocks of blockSize bytes (at most 32768), each block able to refer back into the previous.
std::vector<uint8_t> CompressXBody(const std::string& header, const std::vector<uint8_t>& body,
                                   size_t blockSize = 32768);

}  // namespace xtest
