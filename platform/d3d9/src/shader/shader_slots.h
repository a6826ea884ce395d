// shader_slots.h - instruction-slot budgets of the shader versions with fixed limits.
//
// In: the version and each decoded instruction's opcode (and co-issue flag), in stream order.
// Out: a reason when the program uses more slots than its version allows, else nothing.
// Budgets: vs_1_1 128 slots; ps_1_1-1_3 8 arithmetic + 4 texture; ps_1_4 8 arithmetic + 6
// texture in each phase; ps_2_0 64 arithmetic + 32 texture. Versions whose limit is a device cap
// (vs_2_0 and later, ps_2_x, ps_3_0) are not limited here. Macro instructions cost the slots
// they expand to (m4x4 four, vs_1_1 exp and log ten, ...); texbeml takes a texture and an
// arithmetic slot; declarations, def, phase, comments and ps 1.x nop cost none; a ps 1.x
// co-issued instruction shares its partner's slot.
#pragma once

#include <string>

namespace d3d9sw {

class SlotBudget {
 public:
  // isVertex, major, minor: the program's version.
  SlotBudget(bool isVertex, int major, int minor);
  // Counts one instruction; returns a one-line reason once the budget is exceeded, else "".
  std::string Add(unsigned opcode, bool coissued);

 private:
  bool vertex_;
  int major_, minor_;
  int arithmetic_ = 0, texture_ = 0;
  int arithmeticLimit_ = 0, textureLimit_ = 0;  // 0: not limited
};

}  // namespace d3d9sw
