// token_stream.h - builds shader token streams by hand for the tests, benchmarks and fuzz seeds.
//
// In: opcodes and operands spelled with the token-format constants. Out: a vector of DWORDs laid
// out as the documented format says (version, instruction tokens with their length from version
// 2.0 on, parameter tokens, end token), independent of the assembler.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "shader_tokens.h"

namespace shader_test {

using namespace d3d9sw::tok;

constexpr DWORD Reg(unsigned type, unsigned num) {
  return kParamBit | ((type & 7u) << 28) | ((type & 0x18u) << 8) | num;
}
// Destination: register, write mask, result modifier (kResultSaturate ...), 1.x shift (-3..3).
constexpr DWORD D(unsigned type, unsigned num, unsigned mask = 0xF, unsigned resultMod = 0,
                  int shift = 0) {
  return Reg(type, num) | (mask << kWriteMaskShift) | (resultMod << kResultModShift) |
         ((static_cast<unsigned>(shift) & 0xFu) << kShiftShift);
}
constexpr DWORD Swz(unsigned x, unsigned y, unsigned z, unsigned w) {
  return x | (y << 2) | (z << 4) | (w << 6);
}
constexpr DWORD kXYZW = 0xE4;
constexpr DWORD Rep(unsigned c) { return Swz(c, c, c, c); }
// Source: register, swizzle, modifier.
constexpr DWORD S(unsigned type, unsigned num, DWORD swizzle = kXYZW, unsigned mod = MOD_NONE) {
  return Reg(type, num) | (swizzle << kSwizzleShift) | (mod << kSrcModShift);
}
constexpr DWORD DclUsage(unsigned usage, unsigned index = 0) {
  return kParamBit | usage | (index << kDclUsageIndexShift);
}
constexpr DWORD DclSampler(unsigned textureType) {
  return kParamBit | (textureType << kDclTextureTypeShift);
}
inline DWORD F(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

class Stream {
 public:
  Stream(bool vertex, int major, int minor) : major_(major) {
    tokens_.push_back((vertex ? kVertexVersionPrefix : kPixelVersionPrefix) |
                      static_cast<DWORD>(major << 8) | static_cast<DWORD>(minor));
  }
  // One instruction; `flags` adds control bits, kPredicatedBit or kCoissueBit.
  Stream& Op(unsigned opcode, std::initializer_list<DWORD> operands, DWORD flags = 0) {
    return Op(opcode, std::vector<DWORD>(operands), flags);
  }
  Stream& Op(unsigned opcode, const std::vector<DWORD>& operands, DWORD flags = 0) {
    DWORD t = opcode | flags;
    if (major_ >= 2) t |= static_cast<DWORD>(operands.size()) << kLengthShift;
    tokens_.push_back(t);
    tokens_.insert(tokens_.end(), operands.begin(), operands.end());
    return *this;
  }
  Stream& Def(unsigned c, float x, float y, float z, float w) {
    return Op(DEF, {D(R_CONST, c), F(x), F(y), F(z), F(w)});
  }
  Stream& Comment(std::initializer_list<DWORD> words) {
    tokens_.push_back(COMMENT | (static_cast<DWORD>(words.size()) << kCommentLengthShift));
    tokens_.insert(tokens_.end(), words);
    return *this;
  }
  Stream& Raw(DWORD t) {
    tokens_.push_back(t);
    return *this;
  }
  std::vector<DWORD> End() const {
    std::vector<DWORD> out = tokens_;
    out.push_back(kEndToken);
    return out;
  }
  std::vector<DWORD> NoEnd() const { return tokens_; }

 private:
  int major_;
  std::vector<DWORD> tokens_;
};

}  // namespace shader_test
