#define XFORM(d, v, m) m4x4 d, v, m
#define LIGHT 1
#ifndef LIGHT
#error no light
#elif LIGHT > 0 && (2 << 1) == 4
vs_2_x
#else
vs_1_1
#endif
dcl_position v0
dcl_normal v1
XFORM(oPos, v0, c0)
/* lighting
   term */ dp3 r0.x, v1, c4 \
  ; continued
max oD0, r0.x, c5.x // clamp
rep i0
if_lt r0.x, c6.y
break
endif
endrep
