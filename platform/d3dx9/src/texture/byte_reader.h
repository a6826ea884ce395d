// byte_reader.h - the one bounds-checked reader under every image-file decoder.
//
// A ByteReader walks a block of bytes it does not own. Every read that would pass the end reads
// zeros instead, sets the reader's failure flag and leaves the position at the end, so a decoder
// can read a whole header and check Failed() once: no decoder can run off its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d3dx_tex {

class ByteReader {
 public:
  ByteReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(pData ? nSize : 0) {}

  bool Failed() const { return m_bFailed; }
  size_t Position() const { return m_nPos; }
  size_t Size() const { return m_nSize; }
  size_t Remaining() const { return m_nSize - m_nPos; }
  bool AtEnd() const { return m_nPos == m_nSize; }

  uint8_t U8() {
    if (m_nPos >= m_nSize) return Fail(), 0;
    return m_pData[m_nPos++];
  }
  uint16_t U16LE() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
  }
  uint32_t U32LE() {
    const uint8_t* p = Take(4);
    return p ? static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24)
             : 0;
  }
  int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
  uint32_t U32BE() {
    const uint8_t* p = Take(4);
    return p ? (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                   (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3])
             : 0;
  }

  // Returns a pointer to the next nCount bytes and moves past them, or null (with the failure
  // flag set and the position at the end) when fewer remain.
  const uint8_t* Take(size_t nCount) {
    if (nCount > Remaining()) return Fail(), nullptr;
    const uint8_t* p = m_pData + m_nPos;
    m_nPos += nCount;
    return p;
  }
  // Copies the next nCount bytes into pDest; on a shortfall pDest is zero-filled.
  bool Read(void* pDest, size_t nCount) {
    const uint8_t* p = Take(nCount);
    if (p)
      std::memcpy(pDest, p, nCount);
    else
      std::memset(pDest, 0, nCount);
    return p != nullptr;
  }
  bool Skip(size_t nCount) { return Take(nCount) != nullptr; }
  // Moves to an absolute position; a position past the end fails.
  bool Seek(size_t nPos) {
    if (nPos > m_nSize) return Fail(), false;
    m_nPos = nPos;
    return true;
  }

 private:
  void Fail() {
    m_bFailed = true;
    m_nPos = m_nSize;
  }

  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPos = 0;
  bool m_bFailed = false;
};

}  // namespace d3dx_tex
