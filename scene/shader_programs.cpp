// shader_programs.cpp - LoadVertexShader and LoadPixelShader: assemble a shader file and create
// its shader object; on failure the assembler's messages go to "error.txt".
//
// In: "Media/tessaloon_shader.vsh" / ".psh". Out: g_lpVertexShader / g_lpPixelShader, and
// "error.txt" replaced with the messages of a failed assembly that produced any (every line feed
// written as CR LF, as a text-mode write on Windows stores it). A successful load neither writes
// nor deletes the file.
#include <cstdio>
#include <vector>

#include "renderer/renderer.h"
#include "scene/scene.h"

IDirect3DVertexShader9* g_lpVertexShader = NULL;
IDirect3DPixelShader9* g_lpPixelShader = NULL;

namespace {

void WriteShaderErrors(ID3DXBuffer* lpMessages) {
  const char* pText = static_cast<const char*>(lpMessages->GetBufferPointer());
  DWORD dwSize = lpMessages->GetBufferSize();
  std::vector<char> vFileBytes;
  vFileBytes.reserve(dwSize + dwSize / 16);
  for (DWORD i = 0; i < dwSize; ++i) {
    if (pText[i] == '\n') vFileBytes.push_back('\r');
    vFileBytes.push_back(pText[i]);
  }
  FILE* pFile = std::fopen(kShaderErrorFile, "wb");
  if (pFile == NULL) return;  // not reported: the load fails all the same
  std::fwrite(vFileBytes.data(), 1, vFileBytes.size(), pFile);
  std::fclose(pFile);
}

// Assembles pszFile; on success hands the token stream to createShader and returns true.
template <typename CreateShader>
bool LoadShader(const char* pszFile, CreateShader createShader) {
  ID3DXBuffer* lpCode = NULL;
  ID3DXBuffer* lpMessages = NULL;
  if (D3DXAssembleShaderFromFileA(pszFile, NULL, NULL, 0, &lpCode, &lpMessages) != S_OK) {
    if (lpMessages != NULL) {
      WriteShaderErrors(lpMessages);
      lpMessages->Release();
    }
    if (lpCode != NULL) lpCode->Release();
    return false;
  }
  // A creation failure is not detected: the variable keeps what the device left in it.
  createShader(static_cast<const DWORD*>(lpCode->GetBufferPointer()));
  lpCode->Release();
  if (lpMessages != NULL) lpMessages->Release();  // warnings of a successful assembly are dropped
  return true;
}

}  // namespace

bool LoadVertexShader() {
  return LoadShader(kVertexShaderFile,
                    [](const DWORD* pTokens) { g_lpD3DDevice->CreateVertexShader(pTokens, &g_lpVertexShader); });
}

bool LoadPixelShader() {
  return LoadShader(kPixelShaderFile,
                    [](const DWORD* pTokens) { g_lpD3DDevice->CreatePixelShader(pTokens, &g_lpPixelShader); });
}
