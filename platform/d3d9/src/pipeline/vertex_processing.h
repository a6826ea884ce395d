// vertex_processing.h - from vertex buffers to clip-space vertices.
//
// In: a vertex layout (elements of a declaration or of an FVF), the streams' bytes, and either a
// vertex shader with its constants or the fixed-function transform and colour state. Out: one
// ClipVertex per vertex of the range, processed in batches of kVertexBatch in
// structure-of-arrays form. Reads outside a stream's bytes yield zeros, never a wild read.
#pragma once

#include <memory>
#include <vector>

#include <d3d9.h>

#include "../shader/shader_program.h"
#include "draw_state.h"
#include "fog.h"

namespace d3d9sw {

struct ClipVertex {
  float pos[4];  // clip space; for pre-transformed vertices: screen x, y, z and 1/w
  float attr[kMaxAttributes];
};

struct StreamInput {
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes readable from data
  UINT stride = 0;
};

// A light as vertex lighting uses it: in camera space, with its cone as cosines.
struct CameraLight {
  D3DLIGHTTYPE type;
  float diffuse[4], specular[4], ambient[4];
  float position[3];
  float direction[3];  // unit length, the way the light shines
  float range, falloff, attenuation[3];
  float cosHalfTheta, cosHalfPhi;
};

constexpr int kMaxActiveLights = 8;

struct FixedFunctionState {
  float worldViewProj[4][4];  // row-vector convention: clip = (x, y, z, 1) * M
  float worldView[4][4];      // to camera space, for lighting
  float normalMatrix[3][3];   // inverse transpose of worldView's 3 x 3 part
  bool lighting = false;
  D3DMATERIAL9 material = {};
  float ambient[4] = {};  // D3DRS_AMBIENT
  bool colorVertex = true;
  DWORD diffuseSource = D3DMCS_COLOR1, ambientSource = D3DMCS_MATERIAL,
        emissiveSource = D3DMCS_MATERIAL, specularSource = D3DMCS_COLOR2;
  bool specularEnable = false, localViewer = true, normalizeNormals = false;
  CameraLight lights[kMaxActiveLights];
  int lightCount = 0;
};

// Fog the vertices carry to the rasterizer, as a factor in the specular colour's alpha.
struct VertexFog {
  enum Kind : uint8_t {
    kNone,          // no fog, or per-pixel fog: specular alpha is left as it is
    kFromSpecular,  // the vertex's own specular alpha is the factor (1 when it has no specular)
    kCompute,       // fixed function: the formula over the camera-space depth or distance
    kFromShader,    // the vertex shader's fog output (1 when it writes none)
  } kind = kNone;
  DWORD formula = D3DFOG_NONE;
  bool range = false;  // D3DRS_RANGEFOGENABLE: distance from the eye rather than depth
  float start = 0.f, end = 1.f, density = 1.f;
};

// Fixed-function texture coordinates of one stage: generated in camera space (the high word of
// D3DTSS_TEXCOORDINDEX: D3DTSS_TCI_CAMERASPACENORMAL, ..POSITION, ..REFLECTIONVECTOR) or taken
// from the set its low bits name, then multiplied by the stage's texture matrix when
// D3DTSS_TEXTURETRANSFORMFLAGS gives a count (a set of n < 4 values enters as (.., 1, 0..)).
struct StageCoordinates {
  DWORD source = 0;  // D3DTSS_TEXCOORDINDEX
  int count = 0;     // D3DTTFF_COUNT1..4; 0: no matrix
  float matrix[4][4] = {};
};

struct VertexJob {
  std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
  StreamInput streams[16];
  std::shared_ptr<const ShaderProgram> shader;  // null: fixed function
  ShaderConstants constants = {};
  FixedFunctionState ff;
  VertexFog fog;
  // When a stage generates or transforms coordinates, the coordinates are made per stage: set s
  // of the output holds stage s's, for the first stageCount stages. 0: sets pass through.
  int stageCount = 0;
  StageCoordinates stages[8];
  // The attributes of each ClipVertex anything reads afterwards (the draw's
  // DrawState::attributeCount); the texture coordinate sets past them are left unset.
  int attributeCount = kMaxAttributes;
  // The draw plan's choice: fetch by gathers and run straight-line programs on vectors.
  bool fastPaths = false;
};

// True when the layout has a pre-transformed position (D3DFVF_XYZRHW / D3DDECLUSAGE_POSITIONT)
// and no shader will run.
bool IsPretransformed(const VertexJob& job);

// Processes vertices baseVertex + first .. baseVertex + first + count - 1 into out[0 .. count-1].
void ProcessVertices(const VertexJob& job, INT baseVertex, UINT first, UINT count,
                     ClipVertex* out);

// The elements an FVF code describes, all in stream 0, and the vertex size. Returns false for
// codes Direct3D rejects.
bool ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements, UINT* stride);

}  // namespace d3d9sw
