// shader_vm.cpp - runs decoded shader programs over vertex and pixel batches.
//
// In: a ShaderProgram, the device's constants, a batch in structure-of-arrays form (and the
// device's texture sampler). Out: the batch's output arrays, written where the program writes
// them. Each instruction runs over the whole batch in plain loops over the lanes, which the
// compiler vectorises; vm_machine.h describes the machine and the files that implement it.
#include <algorithm>
#include <cstring>

#include "vm_machine.h"

namespace d3d9sw {
namespace vm {

void Machine::Execute() {
  // Broadcast the constants read directly. Batches of one draw share program and constants,
  // so the lanes of the previous run on this thread are reused when the values are the same.
  const size_t slots = p_.constNumbers.size();
  w_.constValues.resize(slots * 4);
  for (size_t s = 0; s < slots; ++s)
    for (int c = 0; c < 4; ++c) w_.constValues[s * 4 + c] = ConstValue(p_.constNumbers[s], c);
  if (w_.lanesValues != w_.constValues) {
    w_.constLanes.resize(slots * 4 * kLanes);
    for (size_t v = 0; v < slots * 4; ++v)
      std::fill_n(w_.constLanes.data() + v * kLanes, kLanes, w_.constValues[v]);
    w_.lanesValues = w_.constValues;
  }
  std::memset(w_.zero, 0, sizeof w_.zero);
  std::memset(w_.addr, 0, sizeof w_.addr);
  std::memset(w_.pred, 0, sizeof w_.pred);
  // Temporaries start at zero so that results never depend on an earlier batch.
  // (r0 of a 1.x shader is its colour, so it counts as used.)
  const int temps = std::max(p_.tempsUsed, p_.isPs1x() ? 1 : 0);
  const int quadLanes = (n_ + 3) & ~3;  // what a sampler may read
  for (int t = 0; t < temps && t < kMaxTemps; ++t) {
    Vec r = Reg(R_TEMP, t);
    for (int c = 0; c < 4; ++c) std::memset(r[c], 0, sizeof(float) * quadLanes);
  }
  SetExecAll();
  if (n_ < kLanes) std::memset(w_.exec + n_, 0, kLanes - n_);
  depth_ = 0;
  loopReg_ = 0;

  const int size = static_cast<int>(p_.code.size());
  int pc = 0;
  long budget = kMaxExecutedInstructions;
  while (pc < size && --budget > 0) {
    if (pc == p_.mainEnd && depth_ == 0) break;
    const DecodedInstr& in = p_.code[pc];
    switch (in.op) {
      case NOP: case PHASE:
        ++pc;
        continue;
      case IF: case IFC: case ELSE: case ENDIF: case REP: case ENDREP: case LOOP: case ENDLOOP:
      case BREAK: case BREAKC: case BREAKP: case CALL: case CALLNZ: case RET: case LABEL:
        pc = Flow(in, pc);
        continue;
      case TEXKILL:
        Kill(in);
        break;
      case TEXDEPTH: {
        Vec rr = Reg(in.dst.type, in.dst.num);
        for (int i = 0; i < n_; ++i)
          if (w_.exec[i]) pb_->outDepth[i] = rr[1][i] == 0.0f ? 1.0f : Sat(rr[0][i] / rr[1][i]);
        break;
      }
      case TEX:
        if (p_.major == 1 && p_.minor <= 3)
          Texture1x(in);
        else
          TextureLoad(in);
        break;
      case TEXLDL: case TEXLDD:
        TextureLoad(in);
        break;
      case TEXCOORD:
        if (p_.minor <= 3) {
          Texture1x(in);
        } else {  // texcrd: the coordinates themselves
          CVec s = Fetch(in.src[0], 0);
          for (int c = 0; c < 4; ++c) std::memcpy(w_.result[c], s[c], sizeof(float) * n_);
          Write(in);
        }
        break;
      case TEXBEM: case TEXBEML: case TEXREG2AR: case TEXREG2GB: case TEXREG2RGB:
      case TEXM3x2PAD: case TEXM3x2TEX: case TEXM3x3PAD: case TEXM3x3TEX: case TEXM3x3SPEC:
      case TEXM3x3VSPEC: case TEXDP3TEX: case TEXM3x2DEPTH: case TEXDP3: case TEXM3x3:
        Texture1x(in);
        break;
      default:
        Arithmetic(in);
        break;
    }
    ++pc;
  }
}

void Machine::FinishPixel() {
  // A 1.x shader's colour is already in place: its r0 lives in the first colour output.
  pb_->depthWritten = p_.writesDepth;
}

}  // namespace vm

using vm::Machine;

void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     VertexBatch& batch) {
  RunVertexShader(program, constants, nullptr, batch);
}

void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     ShaderSampler* vertexSampler, VertexBatch& batch) {
  if (program.kind != ShaderKind::Vertex || batch.count <= 0) return;
  Machine m(program, constants, std::min(batch.count, kVertexBatch));
  m.BindVertex(batch, vertexSampler);
  m.Execute();
}

void RunPixelShader(const ShaderProgram& program, const ShaderConstants& constants,
                    ShaderSampler& sampler, PixelBatch& batch) {
  if (program.kind != ShaderKind::Pixel || batch.count <= 0) return;
  Machine m(program, constants, std::min(batch.count, kPixelBatch));
  m.BindPixel(batch, sampler);
  m.Execute();
  m.FinishPixel();
}

}  // namespace d3d9sw
