// shader_source.h - shaders for device tests, written as assembly text and assembled with the
// project's D3DX assembler.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <d3d9.h>
#include <d3dx9shader.h>

// Assembles `source`; a source with errors fails the test and gives an empty stream.
inline std::vector<DWORD> AssembleShader(const std::string& source) {
  ID3DXBuffer* tokens = nullptr;
  ID3DXBuffer* messages = nullptr;
  HRESULT hr = D3DXAssembleShader(source.c_str(), (UINT)source.size(), nullptr, nullptr, 0, &tokens,
                                  &messages);
  std::string text = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
  if (messages) messages->Release();
  EXPECT_EQ(hr, S_OK) << source << "\n" << text;
  if (FAILED(hr) || !tokens) return {};
  std::vector<DWORD> out(tokens->GetBufferSize() / sizeof(DWORD));
  std::memcpy(out.data(), tokens->GetBufferPointer(), out.size() * sizeof(DWORD));
  tokens->Release();
  return out;
}

inline IDirect3DVertexShader9* MakeVertexShader(IDirect3DDevice9* device, const std::string& source) {
  std::vector<DWORD> tokens = AssembleShader(source);
  IDirect3DVertexShader9* shader = nullptr;
  if (!tokens.empty()) {
    EXPECT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK) << source;
  }
  return shader;
}

inline IDirect3DPixelShader9* MakePixelShader(IDirect3DDevice9* device, const std::string& source) {
  std::vector<DWORD> tokens = AssembleShader(source);
  IDirect3DPixelShader9* shader = nullptr;
  if (!tokens.empty()) {
    EXPECT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK) << source;
  }
  return shader;
}
