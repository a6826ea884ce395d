// shader_version.h - the shader version named by a source's first statement.
//
// In: "vs_1_1", "vs.1.1", "ps_2_x", "vs_3_sw" and so on. Out: the kind, the version token, and a
// level number (11, 12, 13, 14, 20, 21 for 2_x, 30) that the instruction and register tables use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace d3dxasm {

struct ShaderVersion {
  bool pixel = false;
  int major = 0;
  int minor = 0;  // 1 for 2_x, 0xFF for the software versions 2_sw and 3_sw

  // The software versions accept what their hardware counterparts accept.
  int Level() const {
    if (major == 1) return 10 + minor;
    if (major == 2) return minor == 0 ? 20 : 21;
    return 30;
  }
  uint32_t Token() const {
    return (pixel ? 0xFFFF0000u : 0xFFFE0000u) | (uint32_t(major) << 8) | uint32_t(minor);
  }
  std::string Name() const {
    std::string n = pixel ? "ps_" : "vs_";
    n += std::to_string(major) + "_";
    n += minor == 0xFF ? "sw" : (major == 2 && minor == 1) ? "x" : std::to_string(minor);
    return n;
  }
};

// Parses a version statement (lower case, trimmed); nullopt when `text` is not one or names a
// version that does not exist.
inline std::optional<ShaderVersion> ParseVersion(std::string_view text) {
  if (text.size() != 6 || (text[0] != 'v' && text[0] != 'p') || text[1] != 's') return std::nullopt;
  char sep = text[2];
  if ((sep != '_' && sep != '.') || text[4] != sep) return std::nullopt;
  ShaderVersion v;
  v.pixel = text[0] == 'p';
  char maj = text[3], min = text[5];
  if (maj < '1' || maj > '3') return std::nullopt;
  v.major = maj - '0';
  if (min == 'x') {
    if (v.major != 2) return std::nullopt;
    v.minor = 1;
  } else if (min >= '0' && min <= '9') {
    v.minor = min - '0';
  } else {
    return std::nullopt;
  }
  bool known = v.pixel ? (v.major == 1 ? (v.minor >= 1 && v.minor <= 4) : v.minor == 0 || min == 'x')
                       : (v.major == 1 ? v.minor == 1 : v.minor == 0 || min == 'x');
  if (!known) return std::nullopt;
  return v;
}

// "vs_2_sw" and "ps_3_sw": two letters longer than the rest, so parsed apart.
inline std::optional<ShaderVersion> ParseSoftwareVersion(std::string_view text) {
  if (text.size() != 7 || text.substr(5) != "sw" || text[2] != text[4]) return std::nullopt;
  if (text[2] != '_' && text[2] != '.') return std::nullopt;
  if ((text[0] != 'v' && text[0] != 'p') || text[1] != 's') return std::nullopt;
  if (text[3] != '2' && text[3] != '3') return std::nullopt;
  ShaderVersion v;
  v.pixel = text[0] == 'p';
  v.major = text[3] - '0';
  v.minor = 0xFF;
  return v;
}

}  // namespace d3dxasm
