// frame.h - one frame of the demo: camera, transforms, shader constants and the render pass.
//
// SetupMatrices turns the globe by the system clock and loads the fixed-function transforms and
// vertex-shader constants c0-c8; RenderFrame clears, draws the globe in the display mode of
// g_nShowPhase with the fill mode of g_bWireframe, the tangent-frame overlay when
// g_bShowTangentSpace is set, and presents. No result of a device call is examined.
#pragma once

// The fixed camera and projection, and the vector every frame loads into c8.
constexpr float kEyeX = 0.0f, kEyeY = 2.0f, kEyeZ = -6.0f;
constexpr float kFieldOfViewY = 0.785398185f;  // pi / 4 in single precision
constexpr float kNearPlane = 1.0f, kFarPlane = 100.0f;
constexpr float kMillisecondsPerRadian = 1500.0f;  // one turn in about 9.42 seconds
constexpr float kShaderEyeVector[4] = {0.0f, 0.0f, -6.0f, 0.0f};

// World rotation from timeGetTime, view, projection: SetTransform for each, then c0-c3 = World
// transposed, c4-c7 = (View x Projection) transposed, c8 = kShaderEyeVector.
void SetupMatrices();

// Draws and presents one frame. Objects the scene lacks (after a failed rebuild) are skipped or
// bound as null; the frame never calls through a null pointer.
void RenderFrame();
