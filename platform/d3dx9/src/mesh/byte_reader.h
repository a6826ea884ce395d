// byte_reader.h - a bounds-checked little-endian cursor over a block of bytes.
//
// Every X-file reader sits on this one cursor. A read past the end returns zero, leaves the
// cursor at the end and sets a sticky failure flag, so no reader can run off its buffer; the
// caller checks Failed() once after a group of reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace d3dx_mesh {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  bool Failed() const { return failed_; }
  const uint8_t* Current() const { return data_ + pos_; }

  // Whether count more bytes can be read; false (without failing) when they cannot.
  bool Has(size_t count) const { return count <= size_ - pos_; }

  uint8_t PeekByte(size_t ahead = 0) const { return ahead < size_ - pos_ ? data_[pos_ + ahead] : 0; }

  uint8_t U8() { return Has(1) ? data_[pos_++] : Fail<uint8_t>(); }
  uint16_t U16() {
    if (!Has(2)) return Fail<uint16_t>();
    uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return Fail<uint32_t>();
    uint32_t v = uint32_t(data_[pos_]) | (uint32_t(data_[pos_ + 1]) << 8) | (uint32_t(data_[pos_ + 2]) << 16) |
                 (uint32_t(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return lo | (hi << 32);
  }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double F64() {
    uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A view of the next count bytes; empty (and failed) when fewer remain.
  std::string_view Bytes(size_t count) {
    if (!Has(count)) return Fail<std::string_view>();
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return v;
  }
  void Skip(size_t count) {
    if (!Has(count)) {
      Fail<int>();
      return;
    }
    pos_ += count;
  }

 private:
  template <typename T>
  T Fail() {
    failed_ = true;
    pos_ = size_;
    return T{};
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace d3dx_mesh
