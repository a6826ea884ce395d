vs_2_0
def c0, - 1, -  0.5, + 2, 0
defi i0, - 3, 4, 0, 1
dcl_position v0
mova a0, v0
mov r0, c1[a0]
add r0, r0, c2[a0.xyww]
loop aL, i0
add r0, r0, c[aL + 4]
endloop
mov oPos, r0
