// float_buffer.h - a growing array of floats whose new room is left unset, for the renderer's
// per-Flush storage (vertices, planes): every value is written before it is read, so zeroing it
// on each growth would be wasted.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace d3d9sw {

class FloatBuffer {
 public:
  size_t size() const { return size_; }
  float* data() { return data_.get(); }
  const float* data() const { return data_.get(); }
  void clear() { size_ = 0; }

  // Adds `n` unset floats at the end and returns where they start (earlier pointers may move).
  size_t Grow(size_t n) {
    const size_t at = size_;
    if (size_ + n > capacity_) Reallocate(size_ + n);
    size_ += n;
    return at;
  }
  void Append(const float* values, size_t n) {
    const size_t at = Grow(n);  // before data(): growing may move the storage
    if (n) std::memcpy(data() + at, values, n * sizeof(float));
  }

 private:
  void Reallocate(size_t needed) {
    size_t capacity = capacity_ ? 2 * capacity_ : 4096;
    while (capacity < needed) capacity *= 2;
    std::unique_ptr<float[]> grown(new float[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(float));
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<float[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace d3d9sw
