// texture_file_builders.h - small image files written byte by byte for the texture tests, the
// benchmark and the fuzz seeds: DDS files of any layout, mip count and face count, TGA files
// of every type, depth, origin and coding, and BMP and DIB files of every header and depth. Each
// builder takes the texels top-down as 32-bit ARGB and stores them the way the format wants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace texture_files {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void PutU16(Bytes& b, uint32_t v) { PutU8(b, v & 0xFF), PutU8(b, (v >> 8) & 0xFF); }
inline void PutU32(Bytes& b, uint32_t v) { PutU16(b, v & 0xFFFF), PutU16(b, v >> 16); }

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

// ---- DDS ----------------------------------------------------------------------------------

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// The DDS pixel-format block.
struct DdsLayout {
  uint32_t flags;  // 0x4 FourCC, 0x40 RGB, 0x1 alpha pixels, 0x2 alpha only, 0x20000 luminance
  uint32_t fourCC;
  uint32_t bitCount, rMask, gMask, bMask, aMask;
};
constexpr DdsLayout kDdsA8R8G8B8{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr DdsLayout kDdsX8R8G8B8{0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr DdsLayout kDdsR8G8B8{0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr DdsLayout kDdsA8B8G8R8{0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
constexpr DdsLayout kDdsR5G6B5{0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
constexpr DdsLayout kDdsA1R5G5B5{0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
constexpr DdsLayout kDdsX1R5G5B5{0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0};
constexpr DdsLayout kDdsA4R4G4B4{0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
constexpr DdsLayout kDdsX4R4G4B4{0x40, 0, 16, 0xF00, 0xF0, 0xF, 0};
constexpr DdsLayout kDdsL8{0x20000, 0, 8, 0xFF, 0, 0, 0};
constexpr DdsLayout kDdsA8L8{0x20001, 0, 16, 0xFF, 0, 0, 0xFF00};
constexpr DdsLayout kDdsL16{0x20000, 0, 16, 0xFFFF, 0, 0, 0};
constexpr DdsLayout kDdsA8{0x2, 0, 8, 0, 0, 0, 0xFF};
inline DdsLayout DdsFourCC(uint32_t code) { return {0x4, code, 0, 0, 0, 0, 0}; }

constexpr uint32_t kDdsCaps2Cube = 0xFE00;  // cube map with all six faces

// Header only; the caller appends the level data.
inline Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mipCount, const DdsLayout& pf,
                       uint32_t caps2 = 0, uint32_t headerSize = 124) {
  Bytes b;
  PutU32(b, FourCC('D', 'D', 'S', ' '));
  PutU32(b, headerSize);
  PutU32(b, 0x1007 | (mipCount > 1 ? 0x20000u : 0u));  // caps, height, width, pixel format
  PutU32(b, height);
  PutU32(b, width);
  PutU32(b, 0);  // pitch
  PutU32(b, 0);  // depth
  PutU32(b, mipCount);
  for (int i = 0; i < 11; ++i) PutU32(b, 0);
  PutU32(b, 32);
  PutU32(b, pf.flags);
  PutU32(b, pf.fourCC);
  PutU32(b, pf.bitCount);
  PutU32(b, pf.rMask);
  PutU32(b, pf.gMask);
  PutU32(b, pf.bMask);
  PutU32(b, pf.aMask);
  PutU32(b, 0x1000 | (mipCount > 1 ? 0x400008u : 0u) | (caps2 ? 0x8u : 0u));
  PutU32(b, caps2);
  PutU32(b, 0);
  PutU32(b, 0);
  PutU32(b, 0);
  return b;
}

// A DDS header with the DX10 extension: the DXGI format code, the resource dimension (3: 2-D),
// the cube flag and the array size.
inline Bytes DdsDx10Header(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t dxgiFormat,
                           bool cube = false, uint32_t dimension = 3, uint32_t arraySize = 1) {
  Bytes b = DdsHeader(width, height, mipCount, DdsFourCC(FourCC('D', 'X', '1', '0')),
                      cube ? kDdsCaps2Cube : 0);
  PutU32(b, dxgiFormat);
  PutU32(b, dimension);
  PutU32(b, cube ? 0x4 : 0);
  PutU32(b, arraySize);
  PutU32(b, 0);
  return b;
}

// Stores one ARGB texel with the layout's masks (each channel scaled from 8 bits, rounded).
inline void PutMasked(Bytes& b, const DdsLayout& pf, uint32_t argb) {
  const auto scale = [](uint32_t v8, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    uint32_t shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t max = mask >> shift;
    return ((v8 * max + 127) / 255) << shift;
  };
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, bl = argb & 0xFF;
  const uint32_t t = scale(r, pf.rMask) | scale(g, pf.gMask) | scale(bl, pf.bMask) |
                     scale(a, pf.aMask);
  for (uint32_t k = 0; k < pf.bitCount / 8; ++k) PutU8(b, (t >> (8 * k)) & 0xFF);
}

// A complete uncompressed DDS: levels[face * mipCount + level], each top-down ARGB.
inline Bytes MakeDds(uint32_t width, uint32_t height, const DdsLayout& pf,
                     const std::vector<std::vector<uint32_t>>& levels, uint32_t mipCount = 1,
                     uint32_t caps2 = 0) {
  Bytes b = DdsHeader(width, height, mipCount, pf, caps2);
  for (const auto& level : levels)
    for (uint32_t texel : level) PutMasked(b, pf, texel);
  return b;
}

// ---- TGA ----------------------------------------------------------------------------------

struct TgaOptions {
  uint8_t imageType = 2;     // 1 colour-mapped, 2 true-colour, 3 grey; +8 run-length encoded
  uint8_t pixelBits = 32;    // 8/16 for types 1 and 3; 15/16/24/32 for type 2
  uint8_t mapEntryBits = 24; // colour-mapped only
  uint16_t mapFirst = 0;     // colour-mapped only: index of the first map entry
  bool topDown = false;
  bool rightToLeft = false;
  uint8_t alphaBits = 8;     // descriptor bits 0-3
  std::string id = "";       // identification field
};

inline void PutTgaColour(Bytes& b, uint32_t argb, uint32_t bits) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, bl = argb & 0xFF;
  if (bits == 32) PutU8(b, bl), PutU8(b, g), PutU8(b, r), PutU8(b, a);
  else if (bits == 24) PutU8(b, bl), PutU8(b, g), PutU8(b, r);
  else PutU16(b, ((a >= 128 ? 1u : 0u) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3));
}

// Encodes `argb` (width x height, top-down). For colour-mapped images the map is every distinct
// colour in order of appearance; for grey images the blue channel is the grey value and alpha is
// kept in 16-bit grey.
inline Bytes MakeTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                     const TgaOptions& o) {
  const uint32_t base = o.imageType & 7;
  std::vector<uint32_t> map;
  std::vector<uint32_t> values(argb.size());  // what each texel stores: index, colour or grey
  for (size_t i = 0; i < argb.size(); ++i) {
    if (base == 1) {
      size_t k = 0;
      while (k < map.size() && map[k] != argb[i]) ++k;
      if (k == map.size()) map.push_back(argb[i]);
      values[i] = static_cast<uint32_t>(k) + o.mapFirst;
    } else {
      values[i] = argb[i];
    }
  }
  Bytes b;
  PutU8(b, static_cast<uint32_t>(o.id.size()));
  PutU8(b, base == 1 ? 1 : 0);
  PutU8(b, o.imageType);
  PutU16(b, base == 1 ? o.mapFirst : 0);
  PutU16(b, base == 1 ? static_cast<uint32_t>(map.size()) : 0);
  PutU8(b, base == 1 ? o.mapEntryBits : 0);
  PutU16(b, 0), PutU16(b, 0);
  PutU16(b, width), PutU16(b, height);
  PutU8(b, o.pixelBits);
  PutU8(b, (o.alphaBits & 15) | (o.rightToLeft ? 0x10 : 0) | (o.topDown ? 0x20 : 0));
  b.insert(b.end(), o.id.begin(), o.id.end());
  for (uint32_t c : map) PutTgaColour(b, c, o.mapEntryBits);

  // Texels in file order.
  std::vector<Bytes> stored;
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t y = o.topDown ? row : height - 1 - row;
    for (uint32_t col = 0; col < width; ++col) {
      const uint32_t x = o.rightToLeft ? width - 1 - col : col;
      const uint32_t v = values[size_t{y} * width + x];
      Bytes t;
      if (base == 1) (o.pixelBits == 8 ? PutU8(t, v) : PutU16(t, v));
      else if (base == 3) (o.pixelBits == 8 ? PutU8(t, v & 0xFF) : PutU16(t, (v & 0xFF) | ((v >> 24) << 8)));
      else PutTgaColour(t, v, o.pixelBits);
      stored.push_back(t);
    }
  }
  if (!(o.imageType & 8)) {
    for (const Bytes& t : stored) b.insert(b.end(), t.begin(), t.end());
    return b;
  }
  // Run-length coding: runs of equal texels become run packets, the rest raw packets; packets
  // run on across rows, as the format allows.
  size_t i = 0;
  while (i < stored.size()) {
    size_t run = 1;
    while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
    if (run > 1) {
      PutU8(b, 0x80 | (run - 1));
      b.insert(b.end(), stored[i].begin(), stored[i].end());
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < stored.size() && raw < 128 &&
           !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1]))
      ++raw;
    PutU8(b, raw - 1);
    for (size_t k = 0; k < raw; ++k) b.insert(b.end(), stored[i + k].begin(), stored[i + k].end());
    i += raw;
  }
  return b;
}

// ---- BMP and DIB --------------------------------------------------------------------------

struct BmpOptions {
  uint32_t infoSize = 40;    // 12 (OS/2 1.x), 16 or 64 (OS/2 2.x), 40, 52, 56, 108, 124
  uint32_t bits = 24;        // 1, 2, 4, 8 (palette); 16, 24, 32
  uint32_t compression = 0;  // 0 none, 3 bit fields, 6 bit fields with alpha (RLE: see tests)
  uint32_t masks[4] = {0, 0, 0, 0};  // bit fields: red, green, blue, alpha
  bool topDown = false;
  uint32_t coloursUsed = 0;      // written into the header; 0: the palette's length
  uint32_t paletteEntries = 0;   // palette written: 0 gives every distinct colour (paletted)
  uint32_t gapBeforePixels = 0;  // bytes of zeros between the palette and the pixels
  uint32_t pixelOffsetShort = 0;  // the file header's pixel offset this many bytes too small
  bool dib = false;              // leave out the 14-byte file header
};

// Encodes `argb` (width x height, top-down) as a Windows bitmap. Paletted images index a palette
// of every distinct colour in order of appearance (a longer palette is padded with grey, a
// shorter one leaves the later colours' indices past its end); deeper images store each channel
// under its mask (the fixed layouts X1R5G5B5 and X8R8G8B8 without bit fields).
inline Bytes MakeBmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                     const BmpOptions& o) {
  const bool paletted = o.bits <= 8;
  std::vector<uint32_t> colours;
  std::vector<uint32_t> values(argb.size());
  for (size_t i = 0; i < argb.size(); ++i) {
    if (!paletted) {
      values[i] = argb[i];
      continue;
    }
    size_t k = 0;
    while (k < colours.size() && colours[k] != (argb[i] | 0xFF000000)) ++k;
    if (k == colours.size()) colours.push_back(argb[i] | 0xFF000000);
    values[i] = static_cast<uint32_t>(k);
  }
  std::vector<uint32_t> palette = colours;
  if (o.paletteEntries) palette.resize(o.paletteEntries, 0xFF808080);
  // Headers without a colour count (OS/2 1.x, short OS/2 2.x) have a full palette.
  if (paletted && o.infoSize < 36) palette.resize(size_t{1} << o.bits, 0xFF808080);
  uint32_t masks[4] = {o.masks[0], o.masks[1], o.masks[2], o.masks[3]};
  if (o.compression == 0 && o.bits == 16) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
  if (o.compression == 0 && o.bits >= 24) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

  const bool core = o.infoSize == 12;
  Bytes info;
  PutU32(info, o.infoSize);
  if (core) {
    PutU16(info, width), PutU16(info, height), PutU16(info, 1), PutU16(info, o.bits);
  } else {
    PutU32(info, width);
    PutU32(info, o.topDown ? uint32_t(-int32_t(height)) : height);
    PutU16(info, 1), PutU16(info, o.bits);
    PutU32(info, o.compression);
    PutU32(info, 0), PutU32(info, 2835), PutU32(info, 2835);
    PutU32(info, o.coloursUsed ? o.coloursUsed : static_cast<uint32_t>(palette.size()));
    PutU32(info, 0);
    for (uint32_t k = 0; k < 4; ++k) PutU32(info, o.infoSize >= 56 || k < 3 ? masks[k] : 0);
    info.resize(o.infoSize, 0);
  }
  // A 40-byte header carries its bit-field masks after it.
  if (o.infoSize == 40 && (o.compression == 3 || o.compression == 6))
    for (uint32_t k = 0; k < (o.compression == 6 ? 4u : 3u); ++k) PutU32(info, masks[k]);
  for (uint32_t c : palette) {
    PutU8(info, c & 0xFF), PutU8(info, (c >> 8) & 0xFF), PutU8(info, (c >> 16) & 0xFF);
    if (!core) PutU8(info, 0);
  }
  info.resize(info.size() + o.gapBeforePixels, 0);

  Bytes pixels;
  const auto scale = [](uint32_t v8, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    uint32_t shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint64_t max = mask >> shift;
    return static_cast<uint32_t>((v8 * max + 127) / 255) << shift;
  };
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t y = o.topDown ? row : height - 1 - row;
    Bytes line;
    uint32_t bitPos = 0;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = values[size_t{y} * width + x];
      if (paletted) {
        if (bitPos % 8 == 0) line.push_back(0);
        line.back() |= static_cast<uint8_t>(v << (8 - o.bits - bitPos % 8));
        bitPos += o.bits;
        continue;
      }
      const uint32_t t = scale((v >> 16) & 0xFF, masks[0]) | scale((v >> 8) & 0xFF, masks[1]) |
                         scale(v & 0xFF, masks[2]) | scale(v >> 24, masks[3]);
      for (uint32_t k = 0; k < o.bits / 8; ++k) PutU8(line, (t >> (8 * k)) & 0xFF);
    }
    while (line.size() % 4) line.push_back(0);
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  Bytes b;
  if (!o.dib) {
    b = {'B', 'M'};
    PutU32(b, static_cast<uint32_t>(14 + info.size() + pixels.size()));
    PutU32(b, 0);
    PutU32(b, static_cast<uint32_t>(14 + info.size() - o.pixelOffsetShort));
  }
  b.insert(b.end(), info.begin(), info.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace texture_files
