vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord0 o1.xy
dcl_2d s0
defi i0, 4, 0, 1, 0
defb b0, true
mov r0, c0
loop aL, i0
add r0, r0, c[aL + 4]
endloop
setp_gt p0, v0, c1
(p0.x) mov r0, v0
if b0
call l1
endif
texldl r1, v0, s0
mov o0, r0
mov o1.xy, r1
ret
label l1
sincos r2.xy, r0.x
ret
