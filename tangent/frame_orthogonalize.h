// Internal to the builder: the orthogonalisation of one frame, shared by the OrthogonalizeFrames
// pass and the driver's combined vertex stage.
#pragma once

#include "tangent/vector.h"

// Makes vTangent and vBinormal perpendicular to vNormal and normalises them, or rebuilds them
// from vNormal when either collapses (see OrthogonalizeFrames). vNormal is only read; it must not
// alias the other two.
void OrthogonalizeFrame(const SVector3f& vNormal, SVector3f& vTangent, SVector3f& vBinormal);
