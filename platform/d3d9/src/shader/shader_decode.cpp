// shader_decode.cpp - validates a token stream and decodes it into a ShaderProgram.
#include "shader_program.h"

namespace d3d9sw {

struct ShaderProgram {
  std::vector<DWORD> tokens;
  DWORD version = 0;
};

std::shared_ptr<const ShaderProgram> DecodeShader(ShaderKind, const DWORD*, size_t,
                                                  std::string* pError) {
  if (pError) *pError = "not implemented yet";
  return nullptr;
}

const std::vector<DWORD>& ShaderTokens(const ShaderProgram& program) { return program.tokens; }
DWORD ShaderVersion(const ShaderProgram& program) { return program.version; }
std::vector<VertexInputBinding> VertexInputBindings(const ShaderProgram&) { return {}; }

}  // namespace d3d9sw
