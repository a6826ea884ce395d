// bit_mask_channel.h - one colour channel of a texel described by a bit mask, as BMP bit fields
// and DDS pixel formats describe them, scaled to 8 bits.
//
// A mask may be of any width (1 to 32 bits) but must be one run of set bits: the channel's value
// is the texel's bits under the mask, shifted down, scaled from 0..max to 0..255 with rounding.
#pragma once

#include <bit>
#include <cstdint>

namespace d3dx_tex {

class MaskChannel {
 public:
  MaskChannel() = default;
  explicit MaskChannel(uint32_t nMask) : m_nMask(nMask) {
    if (!nMask) return;
    m_nShift = static_cast<uint32_t>(std::countr_zero(nMask));
    m_nMax = nMask >> m_nShift;
  }

  bool Present() const { return m_nMask != 0; }
  // One run of set bits (an empty mask counts as one: the channel is simply absent).
  bool Contiguous() const { return (m_nMax & (m_nMax + 1)) == 0; }
  // True when every bit of the mask lies within the low nBits bits of a texel.
  bool FitsIn(uint32_t nBits) const { return nBits >= 32 || (m_nMask >> nBits) == 0; }

  // The channel of nTexel scaled to 0..255; nMissing when the mask is empty.
  uint32_t Get(uint32_t nTexel, uint32_t nMissing) const {
    if (!m_nMask) return nMissing;
    const uint64_t v = (nTexel & m_nMask) >> m_nShift;
    return static_cast<uint32_t>((v * 255 + m_nMax / 2) / m_nMax);
  }

 private:
  uint32_t m_nMask = 0, m_nShift = 0, m_nMax = 0;
};

}  // namespace d3dx_tex
