// shader_vm.cpp - runs decoded shader programs over vertex and pixel batches.
#include "shader_program.h"

namespace d3d9sw {

void RunVertexShader(const ShaderProgram&, const ShaderConstants&, VertexBatch&) {}
void RunPixelShader(const ShaderProgram&, const ShaderConstants&, ShaderSampler&, PixelBatch&) {}

}  // namespace d3d9sw
