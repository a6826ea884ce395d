// Internal to the builder: normalising a sum of vectors without turning a zero sum into NaN.
#pragma once

#include "tangent/vector.h"

// Normalises vSum in place when its length is non-zero; a sum of length zero (nothing was added,
// or the vectors cancelled, or the components are too small to square) is left as it is. A NaN
// length is not zero, so a NaN sum stays NaN.
inline void NormalizeSum(SVector3f& vSum)
{
    if (Length(vSum) != 0.0f)
        Normalize(vSum);
}
