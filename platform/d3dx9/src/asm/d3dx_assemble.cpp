// d3dx_assemble.cpp - D3DXAssembleShader and D3DXAssembleShaderFromFile: the COM-style surface
// of the assembler.
//
// In: source text (in memory or a file), macros, an optional ID3DXInclude, flags. Out: two
// ID3DXBuffers, the token stream and the zero-terminated message text, owned by the caller.
// The main file (for the FromFile forms) and #include files come from the caller's ID3DXInclude
// when there is one, otherwise from disk.
#include <d3dx9shader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "assembler.h"
#include "read_file.h"

namespace {

// D3DERR_INVALIDCALL, which d3d9.h declares; spelled out so this file needs only D3DX headers.
constexpr HRESULT kInvalidCall = MAKE_HRESULT(1, 0x876, 2156);

// A shader source is a few kilobytes of text; anything near this is not one.
constexpr uint64_t kMaxSourceBytes = uint64_t{16} << 20;

d3dx_file::ReadError ReadSource(const std::string& path, std::string* pText) {
  return d3dx_file::ReadRegularFile(path.c_str(), kMaxSourceBytes, pText);
}

// #include from disk. A file included from a file on disk is looked up in that file's folder
// first; anything else relative to the working directory.
class DiskIncludes final : public d3dxasm::IncludeOpener {
 public:
  explicit DiskIncludes(bool topLevelIsFile) : topLevelIsFile_(topLevelIsFile) {}

  bool Open(bool, const std::string& name, const std::string& parentName, const void* parentData,
            std::string* pText, std::string* pDisplayName, const void** pData) override {
    namespace fs = std::filesystem;
    fs::path path(name);
    // Included files get a non-null marker so that their own includes are resolved beside them.
    bool parentOnDisk = parentData != nullptr || topLevelIsFile_;
    if (path.is_relative() && parentOnDisk) {
      fs::path beside = fs::path(parentName).parent_path() / path;
      if (ReadSource(beside.string(), pText) == d3dx_file::ReadError::None) {
        *pDisplayName = beside.generic_string();
        *pData = this;
        return true;
      }
    }
    if (ReadSource(name, pText) != d3dx_file::ReadError::None) return false;
    *pDisplayName = name;
    *pData = this;
    return true;
  }

 private:
  bool topLevelIsFile_;
};

// #include through the caller's ID3DXInclude. Every opened file stays open until the whole
// source is assembled (a child's Open receives its parent's data), then each is closed once.
class HandlerIncludes final : public d3dxasm::IncludeOpener {
 public:
  explicit HandlerIncludes(ID3DXInclude* handler) : handler_(handler) {}
  ~HandlerIncludes() {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) handler_->Close(*it);
  }

  bool Open(bool isSystem, const std::string& name, const std::string&, const void* parentData,
            std::string* pText, std::string* pDisplayName, const void** pData) override {
    LPCVOID data = nullptr;
    UINT bytes = 0;
    HRESULT hr = handler_->Open(isSystem ? D3DXINC_SYSTEM : D3DXINC_LOCAL, name.c_str(),
                                parentData, &data, &bytes);
    if (FAILED(hr)) return false;
    open_.push_back(data);
    if (data == nullptr && bytes != 0) return false;
    pText->assign(static_cast<const char*>(data), bytes);
    *pDisplayName = name;
    *pData = data;
    return true;
  }

 private:
  ID3DXInclude* handler_;
  std::vector<LPCVOID> open_;
};

// Reads the main source file through the caller's handler, closing it again at once (the text
// is copied).
bool OpenThroughHandler(ID3DXInclude* handler, const char* pFileName, std::string* pText) {
  LPCVOID data = nullptr;
  UINT bytes = 0;
  if (FAILED(handler->Open(D3DXINC_LOCAL, pFileName, nullptr, &data, &bytes))) return false;
  const bool ok = data != nullptr || bytes == 0;
  if (ok) pText->assign(static_cast<const char*>(data), data ? bytes : 0);
  handler->Close(data);
  return ok;
}

HRESULT CopyToBuffer(const void* data, size_t size, LPD3DXBUFFER* ppBuffer) {
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), ppBuffer);
  if (FAILED(hr)) return hr;
  if (size) std::memcpy((*ppBuffer)->GetBufferPointer(), data, size);
  return S_OK;
}

// Where the program cannot keep the messages of a failed assembly (its launcher found the run
// folder not writable and set TESSALOON_SHADER_MESSAGES=stderr), they are printed as well.
HRESULT EchoFailure(HRESULT hr, const std::string& messages) {
  const char* where = std::getenv("TESSALOON_SHADER_MESSAGES");
  if (FAILED(hr) && !messages.empty() && where && std::strcmp(where, "stderr") == 0) {
    std::fputs(messages.c_str(), stderr);
    if (messages.back() != '\n') std::fputc('\n', stderr);
  }
  return hr;
}

HRESULT Assemble(std::string_view text, const std::string& name, bool fromFile,
                 const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD flags,
                 LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  d3dxasm::AssemblyResult result;
  // No exception leaves the call: running out of memory on a monstrous source is a result.
  try {
    d3dxasm::MacroList macros;
    for (const D3DXMACRO* m = pDefines; m && m->Name; ++m)
      macros.emplace_back(m->Name, m->Definition ? m->Definition : "");
    if (pInclude) {
      HandlerIncludes includes(pInclude);
      result = d3dxasm::AssembleSource(text, name, macros, &includes, flags);
    } else {
      DiskIncludes includes(fromFile);
      result = d3dxasm::AssembleSource(text, name, macros, &includes, flags);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return D3DXERR_INVALIDDATA;
  }
  if (ppErrorMsgs && !result.messages.empty()) {
    // The message text keeps its terminating zero, so that it can be used as a C string.
    HRESULT hr = CopyToBuffer(result.messages.c_str(), result.messages.size() + 1, ppErrorMsgs);
    if (FAILED(hr)) return hr;
  }
  if (!result.succeeded) return EchoFailure(D3DXERR_INVALIDDATA, result.messages);
  if (ppShader) {
    HRESULT hr = CopyToBuffer(result.tokens.data(), result.tokens.size() * sizeof(DWORD),
                              ppShader);
    if (FAILED(hr)) {
      if (ppErrorMsgs && *ppErrorMsgs) {
        (*ppErrorMsgs)->Release();
        *ppErrorMsgs = nullptr;
      }
      return hr;
    }
  }
  return S_OK;
}

void ClearOutputs(LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  if (ppShader) *ppShader = nullptr;
  if (ppErrorMsgs) *ppErrorMsgs = nullptr;
}

}  // namespace

HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs) {
  ClearOutputs(ppShader, ppErrorMsgs);
  if (!pSrcData) return D3DXERR_INVALIDDATA;  // no source is no shader, as D3DX answers
  return Assemble(std::string_view(pSrcData, SrcDataLen), "memory", false, pDefines, pInclude,
                  Flags, ppShader, ppErrorMsgs);
}

HRESULT WINAPI D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                           LPD3DXINCLUDE pInclude, DWORD Flags,
                                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  ClearOutputs(ppShader, ppErrorMsgs);
  if (!pSrcFile) return kInvalidCall;
  std::string text;
  // With an include handler the main file, like every file it includes, comes from the handler.
  const d3dx_file::ReadError error = pInclude ? (OpenThroughHandler(pInclude, pSrcFile, &text)
                                                     ? d3dx_file::ReadError::None
                                                     : d3dx_file::ReadError::CannotOpen)
                                              : ReadSource(pSrcFile, &text);
  if (error != d3dx_file::ReadError::None) {
    std::string message = std::string(pSrcFile) + "(1): error X" +
                          std::to_string(d3dxasm::kErrIncludeFailed) +
                          ": cannot open source file: " + d3dx_file::Describe(error) + "\n";
    if (ppErrorMsgs) {
      HRESULT hr = CopyToBuffer(message.c_str(), message.size() + 1, ppErrorMsgs);
      if (FAILED(hr)) return hr;
    }
    return EchoFailure(D3DXERR_INVALIDDATA, message);
  }
  return Assemble(text, pSrcFile, true, pDefines, pInclude, Flags, ppShader, ppErrorMsgs);
}

HRESULT WINAPI D3DXAssembleShaderFromFileW(LPCWSTR pSrcFile, const D3DXMACRO* pDefines,
                                           LPD3DXINCLUDE pInclude, DWORD Flags,
                                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  ClearOutputs(ppShader, ppErrorMsgs);
  if (!pSrcFile) return kInvalidCall;
  // UTF-8 from the wide name (wchar_t holds whole code points here).
  std::string name;
  for (const WCHAR* p = pSrcFile; *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else if (c < 0x800) {
      name += static_cast<char>(0xC0 | (c >> 6));
      name += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      name += static_cast<char>(0xE0 | (c >> 12));
      name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      name += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      name += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      name += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      name += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return D3DXAssembleShaderFromFileA(name.c_str(), pDefines, pInclude, Flags, ppShader,
                                     ppErrorMsgs);
}
