// shader_slots.cpp - slot costs of the instructions and the per-version budgets.
#include "shader_slots.h"

#include "shader_tokens.h"

namespace d3d9sw {
namespace {

using namespace tok;

// Slots an arithmetic instruction takes; the matrix macros take one per row.
int ArithmeticCost(unsigned op, bool vertex, int major) {
  switch (op) {
    case M4x4: case M3x4: return 4;
    case M4x3: case M3x3: return 3;
    case M3x2: return 2;
    case EXP: case LOG: return vertex && major == 1 ? 10 : 1;
    case FRC: return vertex && major == 1 ? 3 : 1;
    case CRS: case LRP: return vertex || major >= 2 ? 2 : 1;
    case NRM: case POW: return 3;
    case SINCOS: return 8;
    case BEM: return 2;
    default: return 1;
  }
}

bool IsFree(unsigned op) {
  return op == DCL || op == DEF || op == DEFI || op == DEFB || op == PHASE || op == COMMENT ||
         op == END;
}

bool IsTexture(unsigned op, int major) {
  if (major >= 2) return op == TEX || op == TEXKILL || op == TEXLDD || op == TEXLDL;
  // ps 1.x: the tex* family (texcoord/texcrd through texdepth) and texkill.
  return op >= TEXCOORD && op <= TEXDEPTH && op != EXPP && op != LOGP && op != CND && op != DEF;
}

}  // namespace

SlotBudget::SlotBudget(bool isVertex, int major, int minor)
    : vertex_(isVertex), major_(major), minor_(minor) {
  if (vertex_) {
    if (major == 1) arithmeticLimit_ = 128;  // one budget for every instruction
  } else if (major == 1) {
    arithmeticLimit_ = 8;
    textureLimit_ = minor >= 4 ? 6 : 4;
  } else if (major == 2 && minor == 0) {
    arithmeticLimit_ = 64;
    textureLimit_ = 32;
  }
}

std::string SlotBudget::Add(unsigned op, bool coissued) {
  if (op == PHASE && !vertex_ && major_ == 1 && minor_ >= 4) {
    arithmetic_ = texture_ = 0;  // each ps 1.4 phase has its own budget
    return {};
  }
  if (IsFree(op) || coissued || arithmeticLimit_ == 0) return {};
  if (!vertex_ && major_ == 1 && op == NOP) return {};  // ps 1.x nop takes no slot
  const std::string version = std::string(vertex_ ? "vs_" : "ps_") + std::to_string(major_) +
                              "_" + std::to_string(minor_);
  if (!vertex_ && IsTexture(op, major_)) {
    if (op == TEXBEML) ++arithmetic_;  // the luminance step takes an arithmetic slot too
    if (++texture_ > textureLimit_)
      return "more than " + std::to_string(textureLimit_) + " texture instruction slots for " +
             version;
    if (arithmetic_ > arithmeticLimit_)
      return "more than " + std::to_string(arithmeticLimit_) +
             " arithmetic instruction slots for " + version;
    return {};
  }
  arithmetic_ += ArithmeticCost(op, vertex_, major_);
  if (arithmetic_ > arithmeticLimit_)
    return "more than " + std::to_string(arithmeticLimit_) +
           (vertex_ ? " instruction slots for " : " arithmetic instruction slots for ") + version;
  return {};
}

}  // namespace d3d9sw
