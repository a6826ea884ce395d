// d3dx9shader.h - the D3DX shader assembler: Direct3D 9 shader assembly text in, a shader token
// stream (for CreateVertexShader / CreatePixelShader) and the assembler's messages out.
//
// Sources go through a C-like preprocessor first (#define, #undef, #ifdef, #ifndef, #if, #elif,
// #else, #endif, #include, #error), with macros from the caller and files from an include
// handler. Messages have the form "file(line): error Xnnnn: text" or "... warning Xnnnn: ...",
// one per line; a source assembled from memory is called "memory" in them.
#pragma once

#include "d3dx9core.h"
#include "win32_types.h"

// Assembler flags. Documented values; the assembler accepts all of them and acts on
// D3DXSHADER_SKIPVALIDATION: the finished token stream is not put through the device's own
// validation (declarations before use, instruction slots, read ports ...). The assembler's checks
// of instructions, registers and modifiers against the version hold with or without it.
#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1 << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1 << 4)
#define D3DXSHADER_PARTIALPRECISION (1 << 5)
#define D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT (1 << 6)
#define D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT (1 << 7)
#define D3DXSHADER_NO_PRESHADER (1 << 8)
#define D3DXSHADER_AVOID_FLOW_CONTROL (1 << 9)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)
#define D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY (1 << 12)
#define D3DXSHADER_IEEE_STRICTNESS (1 << 13)
#define D3DXSHADER_OPTIMIZATION_LEVEL0 (1 << 14)
#define D3DXSHADER_OPTIMIZATION_LEVEL1 0
#define D3DXSHADER_OPTIMIZATION_LEVEL2 ((1 << 14) | (1 << 15))
#define D3DXSHADER_OPTIMIZATION_LEVEL3 (1 << 15)
#define D3DXSHADER_USE_LEGACY_D3DX9_31_DLL (1 << 16)

// D3DX result codes (facility 0x876, codes from 2900). Documented values.
#ifndef _FACD3D
#define _FACD3D 0x876
#endif
#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, _FACD3D, 2905)
#endif

// A preprocessor definition: Name, and Definition (null means empty). Arrays of them end with
// an entry whose Name is null.
struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};
typedef D3DXMACRO* LPD3DXMACRO;

// Which form an #include took: "file" is local, <file> is system.
enum D3DXINCLUDE_TYPE {
  D3DXINC_LOCAL = 0,
  D3DXINC_SYSTEM = 1,
};

// Supplies the text of #include files. Open returns S_OK and the file's bytes in *ppData and
// *pBytes (which stay valid until the matching Close), or a failure code when the file cannot be
// had; pParentData is the data of the including file (null for the top-level source). Close is
// called once for every successful Open. Not reference-counted.
DECLARE_INTERFACE(ID3DXInclude) {
  STDMETHOD(Open)(THIS_ D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, LPCVOID pParentData,
                  LPCVOID* ppData, UINT* pBytes) PURE;
  STDMETHOD(Close)(THIS_ LPCVOID pData) PURE;
  virtual ~ID3DXInclude() = default;
};
typedef ID3DXInclude* LPD3DXINCLUDE;

// Assembles SrcDataLen bytes of shader assembly at pSrcData.
//   pDefines: macros, ending with a null Name (may be null). pInclude: include handler (may be
//   null: #include files are then read from disk, relative to the working directory).
//   ppShader: receives the token stream (may be null). ppErrorMsgs: receives the messages as
//   zero-terminated text (may be null; set to null when there is nothing to say).
// Returns S_OK, with warnings (if any) in *ppErrorMsgs; D3DXERR_INVALIDDATA when the source has
// errors, with every error found in *ppErrorMsgs and *ppShader set to null, and when pSrcData is
// null; E_OUTOFMEMORY. The caller owns and releases both buffers.
HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs);

// As D3DXAssembleShader, with the source read from the file pSrcFile: through the include handler
// (as a local include with no parent) when there is one, otherwise from disk. Messages name the
// file as given; without an include handler, #include files are read relative to the including
// file's folder. A file that cannot be read gives D3DXERR_INVALIDDATA and a message saying so;
// a null name D3DERR_INVALIDCALL.
HRESULT WINAPI D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                           LPD3DXINCLUDE pInclude, DWORD Flags,
                                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs);

// The wide form: the name is converted to UTF-8 and passed to the ANSI form.
HRESULT WINAPI D3DXAssembleShaderFromFileW(LPCWSTR pSrcFile, const D3DXMACRO* pDefines,
                                           LPD3DXINCLUDE pInclude, DWORD Flags,
                                           LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs);
