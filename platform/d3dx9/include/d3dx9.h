// d3dx9.h - the D3DX utility library: buffers, vectors and matrices, meshes and X files, texture
// files and the shader assembler. Programs include this one header.
#pragma once

#include <d3d9.h>

#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"

#if __has_include("d3dx9tex.h")
#include "d3dx9tex.h"
#endif
#if __has_include("d3dx9shader.h")
#include "d3dx9shader.h"
#endif
