// buffer.cpp - ID3DXBuffer: a reference-counted, fixed-size block of bytes.
#include <d3dx9core.h>

#include <atomic>
#include <new>

namespace {

// Owns a zero-filled byte block inside a reference-counted object whose count starts at one, so
// D3DXCreateBuffer hands its caller the only reference, and the last Release deletes the object
// and the block with it. Neither the object nor the block is allocated with a throwing new: a
// failure of either becomes E_OUTOFMEMORY.
class Buffer final : public ID3DXBuffer {
 public:
  // A size of zero still allocates one byte, so Valid() can tell a failed allocation from an empty
  // buffer; GetBufferSize then reports 0.
  explicit Buffer(DWORD size) : size_(size), data_(new (std::nothrow) BYTE[size ? size : 1]()) {}
  ~Buffer() override { delete[] data_; }
  bool Valid() const { return data_ != nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return data_; }
  DWORD STDMETHODCALLTYPE GetBufferSize() override { return size_; }

 private:
  std::atomic<ULONG> refs_{1};
  DWORD size_;
  BYTE* data_;
};

}  // namespace

HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  Buffer* buffer = new (std::nothrow) Buffer(NumBytes);
  // When the object was built but its block was not, the object is deleted here directly, since
  // the caller never receives it.
  if (!buffer || !buffer->Valid()) {
    delete buffer;
    return E_OUTOFMEMORY;
  }
  *ppBuffer = buffer;
  return S_OK;
}
