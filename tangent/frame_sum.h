// Internal to the builder: the three sums that give a vertex its frame, and their normalisation.
#pragma once

#include "tangent/vector.h"

// A vertex's normal, tangent and binormal, or the running sums of them.
struct SFrameSum
{
    SVector3f vNormal;
    SVector3f vTangent;
    SVector3f vBinormal;
};

// Normalises vSum in place when its length is non-zero; a sum of length zero (nothing was added,
// or the vectors cancelled, or the components are too small to square) is left as it is. A NaN
// length is not zero, so a NaN sum stays NaN.
inline void NormalizeSum(SVector3f& vSum)
{
    if (Length(vSum) != 0.0f)
        Normalize(vSum);
}

inline void NormalizeSums(SFrameSum& sum)
{
    NormalizeSum(sum.vNormal);
    NormalizeSum(sum.vTangent);
    NormalizeSum(sum.vBinormal);
}
