// Internal to the builder: finding the vertices that stand at exactly the same position.
//
// In: the positions of a vertex list. Out: a group number per vertex, numbered 0, 1, 2, ... in the
// order in which each position first occurs, so a group's members visited in ascending vertex
// order are its members in ascending vertex order. Equality is IEEE equality per coordinate:
// -0 and +0 are one value; a position with a NaN coordinate equals nothing and gets no group.
//
// A hash table over the coordinates' bit patterns, with -0 written as +0, does this in expected
// linear time, where comparing every pair of vertices would take n^2 compares.
#pragma once

#include <cstdint>
#include <vector>

#include "tangent/vector.h"

class CPositionGroups
{
public:
    static constexpr uint32_t g_nNoGroup = UINT32_MAX;

    // Sizes the table for up to nPositions calls of GroupOf (more would overfill it).
    explicit CPositionGroups(size_t nPositions);

    // The group of vPosition: an existing one when an equal position was seen before, otherwise
    // the next new number; g_nNoGroup for a position with a NaN coordinate.
    uint32_t GroupOf(const SVector3f& vPosition);

    uint32_t GroupCount() const { return static_cast<uint32_t>(m_vGroupKeys.size()); }

private:
    struct SKey
    {
        uint32_t x, y, z;
    };
    static SKey KeyOf(const SVector3f& vPosition);
    size_t SlotOf(const SKey& key) const;

    std::vector<uint32_t> m_vSlots;  // group number + 1; 0 marks an empty slot
    std::vector<SKey> m_vGroupKeys;  // key of each group, by group number
    size_t m_nSlotMask;
    int m_nSlotShift;
};
