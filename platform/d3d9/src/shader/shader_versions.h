// shader_versions.h - what each shader version offers: opcodes, operand counts, registers.
//
// In: an opcode or a register type, and the version as a Model bit. Out: whether the version has
// it, with how many operands or registers. The decoder checks every instruction against these
// tables; they follow the instruction and register references of the shader versions.
#pragma once

#include <cstdint>

namespace d3d9sw::versions {

// One bit per supported shader version, so an opcode names the versions that accept it.
enum Model : uint16_t {
  VS11 = 1 << 0, VS20 = 1 << 1, VS2X = 1 << 2, VS30 = 1 << 3,
  PS11 = 1 << 4, PS12 = 1 << 5, PS13 = 1 << 6, PS14 = 1 << 7,
  PS20 = 1 << 8, PS2X = 1 << 9, PS30 = 1 << 10,
};
constexpr uint16_t VS_ALL = VS11 | VS20 | VS2X | VS30;
constexpr uint16_t VS2UP = VS20 | VS2X | VS30;
constexpr uint16_t VS2XUP = VS2X | VS30;
constexpr uint16_t PS1TEX = PS11 | PS12 | PS13;  // the versions with t# texture results
constexpr uint16_t PS12_13 = PS12 | PS13;
constexpr uint16_t PS1X = PS1TEX | PS14;
constexpr uint16_t PS2UP = PS20 | PS2X | PS30;
constexpr uint16_t PS2XUP = PS2X | PS30;
constexpr uint16_t PS_ALL = PS1X | PS2UP;
constexpr uint16_t ALL = VS_ALL | PS_ALL;

struct OpInfo {
  uint16_t op;
  uint8_t dsts;
  uint8_t srcs;
  uint16_t models;
};

// The operand counts and versions of an ordinary instruction; null for opcodes no version has.
// dcl, def*, tex, texcoord and sincos, whose form depends on the version, are not listed.
const OpInfo* FindOp(unsigned op);

enum class Role { Src, Dst };

// How many registers of a type a version offers to a role; 0 when the type is not available.
// Constant counts are what the device stores (256 vertex, 224 pixel float constants).
int RegisterLimit(uint16_t model, unsigned type, Role role);

}  // namespace d3d9sw::versions
