; tessaloon_shader.vsh - vertex shader of the globe, used in every display mode.
;
; Inputs (SMeshVertex): position, the mesh's own normal, uv, and the tangent frame the program
; builds: tangent (direction of growing u), binormal (growing v) and the smoothed normal.
; Constants set by the program every frame:
;   c0-c3  world matrix, transposed (one column per register)
;   c4-c7  view x projection, transposed
;   c8     the eye point the reflections are computed for
; Outputs:
;   oPos   clip position, p x World x View x Projection
;   oT0    uv, for the normal map or the diffuse texture on stage 0
;   oT1-3  rows of the tangent-to-world 3x3 matrix for texm3x3pad/texm3x3vspec, with the vector
;          from the surface to the eye in their w components
;   oD0    white: the second pass of mode 3 shows the diffuse texture as it is, and the first
;          pass (2 x first x second) decides how bright it ends
;   oD1    the light direction in tangent space, packed into 0..1, for the pixel shader's DOT3

vs_1_1

dcl_position  v0
dcl_normal    v1
dcl_texcoord0 v2
dcl_texcoord1 v3        ; tangent
dcl_texcoord2 v4        ; binormal
dcl_texcoord3 v5        ; smoothed normal

; Direction towards the light in world space: on the left, a little above and in front of the
; globe, so that the terminator runs across its right-hand side. Unit length.
def c10, -0.7986, 0.4494, -0.3994, 0.0
def c11, 0.5, 0.5, 0.5, 0.5
def c12, 1.0, 1.0, 1.0, 1.0

; Object to world, then world to clip.
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
dp4 oPos.x, r0, c4
dp4 oPos.y, r0, c5
dp4 oPos.z, r0, c6
dp4 oPos.w, r0, c7

; The tangent frame in world space. World is a rotation, so c0-c2 turn directions without
; changing their length.
m3x3 r1.xyz, v3, c0     ; T
m3x3 r2.xyz, v4, c0     ; B
m3x3 r3.xyz, v5, c0     ; N

; Vector from the surface point to the eye; texm3x3vspec reflects it about the bumped normal.
add r4.xyz, c8, -r0

; Row k of the tangent-to-world matrix is (T.k, B.k, N.k): the pixel shader's dot products of
; these rows with the normal-map texel give the bumped normal in world space.
mov oT1.x, r1.x
mov oT1.y, r2.x
mov oT1.z, r3.x
mov oT1.w, r4.x
mov oT2.x, r1.y
mov oT2.y, r2.y
mov oT2.z, r3.y
mov oT2.w, r4.y
mov oT3.x, r1.z
mov oT3.y, r2.z
mov oT3.z, r3.z
mov oT3.w, r4.z

; The light in tangent space: its components along T, B and N.
dp3 r5.x, r1, c10
dp3 r5.y, r2, c10
dp3 r5.z, r3, c10
mad oD1.xyz, r5, c11, c11      ; -1..1 packed into 0..1; the pixel shader unpacks with _bx2
mov oD1.w, c12.w

mov oT0, v2
mov oD0, c12
