// The builder's small vector vocabulary: SVector3f, a point or direction in model space, with the
// operations the tangent-space builder uses, and SVector2f, a pair of texture coordinates.
//
// Every operation is 32-bit IEEE single precision, each product, sum, difference and quotient
// rounded in the order written here, with no fused multiply-add (the whole build compiles with
// -ffp-contract=off). The builder's results are defined by exactly this arithmetic, so do not
// "simplify" an expression: (a + b) + c is not a + (b + c) in floating point.
#pragma once

#include <cmath>

struct SVector3f
{
    float x;
    float y;
    float z;

    SVector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    SVector3f(float fX, float fY, float fZ) : x(fX), y(fY), z(fZ) {}
};

struct SVector2f
{
    float x;  // in a vertex record: the texture coordinate u
    float y;  // in a vertex record: the texture coordinate v

    SVector2f() : x(0.0f), y(0.0f) {}
    SVector2f(float fX, float fY) : x(fX), y(fY) {}
};

inline SVector3f operator+(const SVector3f& a, const SVector3f& b)
{
    return SVector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline SVector3f operator-(const SVector3f& a, const SVector3f& b)
{
    return SVector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline SVector3f operator*(const SVector3f& v, float s)
{
    return SVector3f(v.x * s, v.y * s, v.z * s);
}

inline SVector3f operator*(float s, const SVector3f& v)
{
    return SVector3f(v.x * s, v.y * s, v.z * s);
}

inline float DotProduct(const SVector3f& a, const SVector3f& b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// Right-handed: CrossProduct((1, 0, 0), (0, 1, 0)) is (0, 0, 1).
inline SVector3f CrossProduct(const SVector3f& a, const SVector3f& b)
{
    return SVector3f(a.y * b.z - a.z * b.y,
                     a.z * b.x - a.x * b.z,
                     a.x * b.y - a.y * b.x);
}

// The correctly rounded single-precision square root of the single-precision sum of squares.
inline float Length(const SVector3f& v)
{
    return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
}

// Divides v itself by its length and returns it. Each component is divided (not multiplied by a
// reciprocal, which rounds differently). No guard: a zero vector becomes NaN in all three
// components; callers that must not produce NaN test the length first.
inline SVector3f& Normalize(SVector3f& v)
{
    const float fLength = Length(v);
    v.x = v.x / fLength;
    v.y = v.y / fLength;
    v.z = v.z / fLength;
    return v;
}
