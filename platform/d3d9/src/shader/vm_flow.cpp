// vm_flow.cpp - flow control of the shader VM.
//
// In: if/else/endif, rep/loop, break variants, call/callnz/ret and label, with the lanes'
// conditions. Out: the next instruction index and the execution mask. Uniform branches (boolean
// constants) jump; per-lane ones narrow the mask and skip a block only when no lane enters it.
// Lanes that break or return stay masked off until their loop or subroutine ends.
#include <algorithm>
#include <cstring>

#include "vm_machine.h"

namespace d3d9sw::vm {

bool Machine::AnyActive() const {
  for (int i = 0; i < n_; ++i)
    if (w_.exec[i]) return true;
  return false;
}

void Machine::SetExecAll() {
  std::memset(w_.exec, 1, kLanes);
  full_ = true;
}

// Removes lanes that left the innermost loop (break) or the current subroutine (ret).
void Machine::DisableGone(uint8_t* mask) const {
  bool loopSeen = false;
  for (int f = depth_ - 1; f >= 0; --f) {
    const Frame& fr = w_.frames[f];
    if (fr.kind == FrameKind::Loop && !loopSeen) {
      loopSeen = true;
      for (int i = 0; i < n_; ++i) mask[i] &= !fr.gone[i];
    } else if (fr.kind == FrameKind::Call) {
      for (int i = 0; i < n_; ++i) mask[i] &= !fr.gone[i];
      return;
    }
  }
}


void Machine::LaneCondition(const DecodedInstr& in, int srcA, uint8_t* cond) {
  const DecodedSrc& s = in.src[srcA];
  if (s.type == R_PREDICATE) {
    const float* pc = w_.pred[s.swizzle[0]];
    const bool invert = s.mod == MOD_NOT;
    for (int i = 0; i < n_; ++i) cond[i] = (pc[i] != 0.0f) != invert;
    return;
  }
  CVec a = Fetch(in.src[srcA], 0);
  CVec b = Fetch(in.src[srcA + 1], 1);
  for (int i = 0; i < n_; ++i) cond[i] = Compare(in.control, a[0][i], b[0][i]);
}

// Runs one flow-control instruction and returns the next pc.
int Machine::Flow(const DecodedInstr& in, int pc) {
  const int n = n_;
  auto push = [&](FrameKind kind) -> Frame* {
    if (depth_ >= kMaxFrames) return nullptr;
    Frame& f = w_.frames[depth_++];
    f.kind = kind;
    std::memcpy(f.saved, w_.exec, kLanes);
    std::memset(f.gone, 0, kLanes);
    return &f;
  };
  auto refreshFull = [&]() {
    full_ = true;
    for (int i = 0; i < n; ++i) full_ = full_ && w_.exec[i];
  };
  auto innermost = [&](FrameKind kind) -> int {
    for (int f = depth_ - 1; f >= 0; --f)
      if (w_.frames[f].kind == kind) return f;
    return -1;
  };
  // After lanes left a loop or subroutine: when none of its lanes remain, unwind to its end.
  auto leaveIfEmpty = [&](int frameIndex, int endPc) -> int {
    Frame& f = w_.frames[frameIndex];
    for (int i = 0; i < n; ++i)
      if (f.saved[i] && !f.gone[i] && w_.exec[i]) return pc + 1;
    bool anyLeft = false;
    for (int i = 0; i < n; ++i) anyLeft = anyLeft || (f.saved[i] && !f.gone[i]);
    if (anyLeft) return pc + 1;  // other lanes wait behind an if; they come back at its end
    depth_ = frameIndex + 1;
    return endPc;
  };
  switch (in.op) {
    case IF: case IFC: {
      const bool uniform = in.op == IF && in.src[0].type == R_CONSTBOOL;
      const bool hasElse = p_.code[in.target].op == ELSE;
      if (uniform) {
        bool cond = BoolConst(in.src[0].num);
        if (in.src[0].mod == MOD_NOT) cond = !cond;
        if (cond || hasElse) {
          Frame* f = push(FrameKind::IfUniform);
          if (!f) return static_cast<int>(p_.code.size());
        }
        return cond ? pc + 1 : in.target + 1;
      }
      Frame* f = push(FrameKind::IfLanes);
      if (!f) return static_cast<int>(p_.code.size());
      LaneCondition(in, 0, f->taken);  // if p0.c, or if_comp of two sources
      for (int i = 0; i < n; ++i) {
        f->taken[i] = f->taken[i] && f->saved[i];
        w_.exec[i] = f->taken[i];
      }
      refreshFull();
      return AnyActive() ? pc + 1 : in.target;  // straight to else/endif when no lane goes in
    }
    case ELSE: {
      Frame& f = w_.frames[depth_ - 1];
      if (f.kind == FrameKind::IfUniform) {  // reached by running the if branch
        --depth_;
        return in.target + 1;
      }
      for (int i = 0; i < n; ++i) w_.exec[i] = f.saved[i] && !f.taken[i];
      DisableGone(w_.exec);
      refreshFull();
      return AnyActive() ? pc + 1 : in.target;
    }
    case ENDIF: {
      Frame& f = w_.frames[depth_ - 1];
      if (f.kind == FrameKind::IfLanes) {
        std::memcpy(w_.exec, f.saved, kLanes);
        --depth_;
        DisableGone(w_.exec);
        refreshFull();
      } else {
        --depth_;
      }
      return pc + 1;
    }
    case REP: case LOOP: {
      const int count = std::clamp(IntConst(in.src[in.op == REP ? 0 : 1].num, 0), 0, kMaxLoopCount);
      if (count == 0 || !AnyActive()) return in.target + 1;
      Frame* f = push(FrameKind::Loop);
      if (!f) return static_cast<int>(p_.code.size());
      f->pc = pc;
      f->count = count;
      f->savedLoopReg = loopReg_;
      f->step = 0;
      if (in.op == LOOP) {
        // The documented ranges of a loop's start and step.
        const int num = in.src[1].num;
        loopReg_ = std::clamp(IntConst(num, 1), 0, kMaxLoopCount);
        f->step = std::clamp(IntConst(num, 2), -128, 127);
      }
      return pc + 1;
    }
    case ENDREP: case ENDLOOP: {
      Frame& f = w_.frames[depth_ - 1];
      --f.count;
      loopReg_ += f.step;
      if (f.count > 0 && AnyActive()) return f.pc + 1;
      loopReg_ = f.savedLoopReg;
      std::memcpy(w_.exec, f.saved, kLanes);
      --depth_;
      DisableGone(w_.exec);
      refreshFull();
      return pc + 1;
    }
    case BREAK: case BREAKC: case BREAKP: {
      const int loop = innermost(FrameKind::Loop);
      if (loop < 0) return pc + 1;
      uint8_t cond[kLanes];
      if (in.op == BREAK)
        std::memset(cond, 1, kLanes);
      else
        LaneCondition(in, 0, cond);  // break_comp of two sources, or breakp p0.c
      Frame& f = w_.frames[loop];
      for (int i = 0; i < n; ++i) {
        if (w_.exec[i] && cond[i]) {
          f.gone[i] = 1;
          w_.exec[i] = 0;
        }
      }
      refreshFull();
      return leaveIfEmpty(loop, p_.code[f.pc].target);
    }
    case CALL: case CALLNZ: {
      int calls = 0;
      for (int f = 0; f < depth_; ++f) calls += w_.frames[f].kind == FrameKind::Call;
      if (calls >= kMaxCallDepth) return pc + 1;
      uint8_t cond[kLanes];
      std::memset(cond, 1, kLanes);
      if (in.op == CALLNZ) {
        if (in.src[1].type == R_CONSTBOOL) {
          bool b = BoolConst(in.src[1].num);
          if (in.src[1].mod == MOD_NOT) b = !b;
          if (!b) return pc + 1;
        } else {
          LaneCondition(in, 1, cond);
        }
      }
      Frame* f = push(FrameKind::Call);
      if (!f) return pc + 1;
      f->pc = pc + 1;
      for (int i = 0; i < n; ++i) w_.exec[i] = w_.exec[i] && cond[i];
      refreshFull();
      if (!AnyActive()) {
        --depth_;
        std::memcpy(w_.exec, f->saved, kLanes);
        refreshFull();
        return pc + 1;
      }
      return p_.labels[in.src[0].num] + 1;
    }
    case RET: case LABEL: {
      const int call = innermost(FrameKind::Call);
      if (call < 0) return static_cast<int>(p_.code.size());  // the main program ends here
      Frame& f = w_.frames[call];
      if (call == depth_ - 1 || in.op == LABEL) {
        const int back = f.pc;
        std::memcpy(w_.exec, f.saved, kLanes);
        depth_ = call;
        DisableGone(w_.exec);
        refreshFull();
        return back;
      }
      // A ret inside a branch: these lanes are done with the subroutine.
      for (int i = 0; i < n; ++i) {
        if (w_.exec[i]) f.gone[i] = 1;
        w_.exec[i] = 0;
      }
      refreshFull();
      for (int i = 0; i < n; ++i)
        if (f.saved[i] && !f.gone[i]) return pc + 1;
      const int back = f.pc;
      std::memcpy(w_.exec, f.saved, kLanes);
      depth_ = call;
      DisableGone(w_.exec);
      refreshFull();
      return back;
    }
    default:
      return pc + 1;
  }
}

}  // namespace d3d9sw::vm
