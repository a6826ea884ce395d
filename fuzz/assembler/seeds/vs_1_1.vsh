vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
m4x4 oPos, v0, c0
m3x3 r1.xyz, v1, c4
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
mov a0.x, c9.x
mad oD0, r1, c[a0.x + 2], r1
sub r2, c8, v0
expp r3, r2.w
mov oT0.xy, v2
