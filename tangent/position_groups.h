// Internal to the builder: finding the vertices that stand at exactly the same position.
//
// In: a vertex list, visited in ascending order. Out: for each vertex, the first (lowest-numbered)
// vertex at its position, which is the vertex itself when no earlier one stands there. Equality is
// IEEE equality per coordinate: -0 and +0 are one value; a position with a NaN coordinate equals
// nothing, not even itself, and gets no match at all.
//
// A hash table over the coordinates' bit patterns, with -0 written as +0, does this in expected
// linear time, where comparing every pair of vertices would take n^2 compares. For a large mesh
// nearly every look-up misses the cache, so callers prefetch slots a few vertices ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "tangent/tangent_space.h"

class CPositionGroups
{
public:
    // FirstVertexAt's answer for a position with a NaN coordinate.
    static constexpr uint32_t g_nNoMatch = UINT32_MAX;

    // How many vertices ahead callers prefetch: enough look-ups in flight to hide a memory
    // access, few enough that the prefetched slots are still cached when they are used.
    static constexpr size_t g_nPrefetchDistance = 16;

    // Sizes the table for every vertex of vVertices, whose positions must not change while this
    // object is in use (it compares against them).
    explicit CPositionGroups(const std::vector<SVertexFix>& vVertices);

    // The first vertex whose position equals that of vertex nVertex: nVertex itself when none of
    // the vertices asked about before does; g_nNoMatch for a NaN coordinate. Ask about every
    // vertex once, in ascending order (0, 1, 2, ...), so that "first" means lowest-numbered.
    uint32_t FirstVertexAt(uint32_t nVertex);

    // Starts loading the table slot where FirstVertexAt(nVertex) will look first; changes no
    // result.
    void Prefetch(uint32_t nVertex) const;

private:
    static uint64_t HashOf(const SVector3f& vPosition);

    const std::vector<SVertexFix>& m_vVertices;
    // Each slot: the position's hash in the high 32 bits, vertex number + 1 in the low 32; 0
    // marks an empty slot. The hash lets a probe skip other positions without reading them.
    std::vector<uint64_t> m_vSlots;
    size_t m_nSlotMask;
    int m_nSlotShift;
};
